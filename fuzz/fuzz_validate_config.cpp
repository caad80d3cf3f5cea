// Validates arbitrary bytes, read as a text config, against the default KexData schema, then
// exports the validated nodes and runs the top node's container conditions. Nothing may
// crash or hang, whatever the config holds.
#include <cstddef>
#include <cstdint>

#include "content/conditions/validation_conditions.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "core/soup/text_soup.h"

#ifndef KORVAL_SOURCE_DIR
#define KORVAL_SOURCE_DIR "."
#endif

namespace {

bool StartOnce() {
    static const bool started = [] {
        if (!KexLib::DataManager::CreateInstance(KORVAL_SOURCE_DIR "/KexData", "")) return false;
        if (!KexLib::ErrorHandler::Create()) return false;
        KexLib::DataManager::Instance()->BuildKindSchema();
        return true;
    }();
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!StartOnce()) __builtin_trap();
    ACSChunkRef config;
    ReadTextSoupBytes(config, data, size, false);
    if (config.IsEmpty()) config.MakeContainer();
    {
        KexLib::Container top;
        if (top.Validate(config)) {
            ACSChunkRef out;
            out.MakeContainer();
            top.Export(out);
            KexLib::RunContainerConditions(top);
        }
    }
    KexLib::ErrorHandler::Instance()->Clear();
    KexLib::DataManager::Instance()->SetAlias(false);
    KexLib::DataManager::Instance()->SetMeshProblem(false);
    return 0;
}
