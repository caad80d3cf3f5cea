// Texts re-coded between UTF-8 and the ANSI code page come from old configs: any bytes must
// convert without crashing, ANSI -> UTF-8 -> ANSI must give the bytes back, and the in-place
// helpers must stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/text_helpers.h"
#include "vex/base/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = Vex::AnsiToUtf8(bytes);
    std::string back;
    if (!Vex::Utf8ToAnsi(utf8, back) || back != bytes) std::abort();
    std::string ansi;
    if (Vex::Utf8ToAnsi(bytes, ansi) != Vex::IsValidUtf8(bytes)) std::abort();

    // The in-place forms on an exact-size buffer (no terminator when the input holds none).
    for (int direction = 0; direction < 2; ++direction) {
        std::vector<char> buffer(bytes.begin(), bytes.end());
        if (buffer.empty()) buffer.push_back('\0');
        const int32_t capacity = static_cast<int32_t>(buffer.size());
        const int32_t r = direction ? ConvertANSIToUTF8(buffer.data(), capacity)
                                    : ConvertUTF8ToANSI(buffer.data(), capacity);
        if (r == 0 && std::memchr(buffer.data(), 0, buffer.size()) == nullptr) std::abort();
    }
    return 0;
}
