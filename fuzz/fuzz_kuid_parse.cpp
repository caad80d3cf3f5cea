// KUID texts come from configs and packages: parsing any bytes must never crash, and a
// parsed KUID must print and parse back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/kuid/kuid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool strict : {true, false}) {
        KUID k = KUID::Parse(text.c_str(), strict);
        if (k.IsNull()) continue;
        KUID back = KUID::Parse(k.ToTagText().c_str(), false);
        if (back != k) std::abort();
        if (KUID::Unpack(k.Pack(), k.contentId) != k) std::abort();
    }
    return 0;
}
