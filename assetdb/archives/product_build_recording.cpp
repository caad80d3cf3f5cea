/*
 * Turns the product code and build version of a root into a recorded product build, with a
 * fallback for four numbered roots that have neither.
 */
#include "assetdb/archives/product_build_recording.h"

#include "vex/base/ascii.h"
#include "vex/base/file_system.h"

namespace {

// "builtin\1" to "builtin\4", ignoring case, with "/" equal to "\".
bool IsNumberedBuiltinRoot(std::string_view name) {
    static constexpr std::string_view kPrefix = "builtin";
    // The exact length of 7 + 2 = 9 keeps the indexing below in range and refuses "builtin\10",
    // which has 10 characters.
    if (name.size() != kPrefix.size() + 2) return false;
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        if (Vex::AsciiToLower(name[i]) != kPrefix[i]) return false;
    }
    const char separator = name[kPrefix.size()];
    const char digit = name[kPrefix.size() + 1];
    return (separator == '\\' || separator == '/') && digit >= '1' && digit <= '4';
}

} // namespace

void RecordArchiveProductBuild(std::string_view rootName) {
    const int32_t code = Vex::FileOps::GetSubstProductCode(rootName);
    const int32_t build = Vex::FileOps::GetSubstBuildVersion(rootName);
    if (code != 0)
        SetProductBuild(code, build);
    else if (build == 0 && IsNumberedBuiltinRoot(rootName))
        SetProductBuild(1, 0);
}
