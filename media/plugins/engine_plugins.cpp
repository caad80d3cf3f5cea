/*
 * Registers the material plug-ins and five named resource types with the engine, once per process,
 * when the exported entry point is called.
 */
#include "media/plugins/engine_plugins.h"

#include <mutex>

#include "media/material/material_kinds.h"
#include "media/mesh/mesh_resources.h"
#include "media/texture/compress_ascii_resource.h"
#include "vex/assets/resource_type.h"

namespace Vex {
namespace {

// Fixed ids, stable across runs; the two level-of-detail types share one.
constexpr const char* kKindId = "{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D10}";
constexpr const char* kIndexedMeshId = "{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D11}";
constexpr const char* kProgressiveMeshId = "{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D12}";
constexpr const char* kLodMeshId = "{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D13}";
constexpr const char* kConvertTextureId = "{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D14}";

template <class T>
void MakeType(const char* name, const char* typeId) {
    // The constructor alone has to enter the object in the plug-in system, since the pointer is
    // not kept.
    new ResourceType<T>(name, UId(typeId), KorvalResourceTypeKind());
}

} // namespace

const UId& KorvalResourceTypeKind() {
    // Built on first use, so the id is ready however early a caller asks.
    static const UId kind(kKindId);
    return kind;
}

void CreateEnginePlugins() {
    static std::once_flag once;
    // A second caller, even on another thread, waits for the first and then adds nothing.
    std::call_once(once, [] {
        CreateMaterialPlugins();
        MakeType<KorvalIndexedMeshResource>("korval.im", kIndexedMeshId);
        MakeType<KorvalProgressiveMeshResource>("korval.pm", kProgressiveMeshId);
        MakeType<KorvalIndexedMeshLODResource>("korval.lm.txt", kLodMeshId);
        MakeType<KorvalIndexedMeshLODResource>("korval.lm", kLodMeshId);
        MakeType<CompressAsciiResource>("convert-tex.txt", kConvertTextureId);
    });
}

} // namespace Vex

// C linkage keeps the name unmangled for lookup.
extern "C" __attribute__((visibility("default"))) void VexGetPlugins() { Vex::CreateEnginePlugins(); }
