/*
 * Supplies the 32-byte mask table: the first GetGseMask call takes it from the environment, or
 * falls back to the built-in bytes when the setting is absent or malformed.
 */
#include "script/source/gse_mask.h"

#include <cstdlib>
#include <cstring>

#include "core/log/korval_log.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

const GseMask& DefaultGseMask() {
    static const GseMask table = {0x4B, 0x6F, 0x72, 0x76, 0x61, 0x6C, 0x9D, 0x13, 0xE2, 0x5A, 0x37, 0xC8,
                                  0x01, 0xB4, 0x7E, 0x29, 0xD6, 0x58, 0x8F, 0x3C, 0xA1, 0x64, 0x0B, 0xF3,
                                  0x92, 0x2D, 0x75, 0xEE, 0x18, 0xC0, 0x47, 0xB9};
    return table;
}

bool ParseGseMask(const char* text, GseMask& out) {
    if (!text || std::strlen(text) != 64) return false;
    // Digits go into a local table, so a bad one leaves out unchanged.
    GseMask parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make a byte, the first one high: "1f" gives 1 << 4 | 15 = 31.
        parsed[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    out = parsed;
    return true;
}

const GseMask& GetGseMask() {
    // Initialised once, even with several threads calling; later changes of the environment
    // variable have no effect.
    static const GseMask table = [] {
        GseMask mask = DefaultGseMask();
        const char* setting = std::getenv("KORVALUTIL_GSE_MASK");
        if (setting && !ParseGseMask(setting, mask)) {
            LogMessage("KORVALUTIL_GSE_MASK is not 64 hex digits; the built-in table is used.");
            mask = DefaultGseMask();
        }
        return mask;
    }();
    return table;
}
