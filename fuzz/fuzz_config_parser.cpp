// Configuration texts come from content: parsing any bytes must never crash, and a parsed
// tree must answer its getters for every item.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vex/base/config.h"

namespace {

void Walk(const Vex::ConfigData& item, uint32_t depth) {
    if (depth > Vex::ConfigParser::kMaxDepth + 1) __builtin_trap();
    (void)item.GetInt();
    (void)item.GetFloat();
    (void)item.GetVector();
    (void)item.GetNextSibling();
    for (const auto& child : item.GetChildren()) Walk(*child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Vex::ConfigParser parser;
    if (parser.ParseText(std::string_view(reinterpret_cast<const char*>(data), size)) == Vex::ConfigParser::kOk)
        Walk(parser.GetRoot(), 0);
    return 0;
}
