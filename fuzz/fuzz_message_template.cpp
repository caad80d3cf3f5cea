// Message templates come from the data folder's message tables: expanding any template with
// any arguments must never crash or read past an argument, and text without a "%" must come
// out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks up to four argument kinds, two bits each (3 = no argument).
    std::vector<Vex::FormatArg> args;
    const std::string text = "an argument";
    for (int i = 0; i < 4; ++i) {
        switch ((data[0] >> (2 * i)) & 3) {
        case 0: args.emplace_back(text.c_str()); break;
        case 1: args.emplace_back(-123456789); break;
        case 2: args.emplace_back(2.5e300); break;
        default: break;
        }
    }
    const std::string_view templ(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Vex::String out = Vex::FormatChecked(templ, args.data(), args.size());
    if (templ.find('%') == std::string_view::npos && out != templ) std::abort();
    return 0;
}
