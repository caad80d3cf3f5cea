/*
 * Packs GUID text into 16 bytes in the order the digits are written; exactly 32 hex digits make
 * the id valid.
 */
#include "vex/core/uid.h"

namespace Vex {

UId::UId(std::string_view text) {
    if (!text.empty() && text.front() == '{') text.remove_prefix(1);
    if (!text.empty() && text.back() == '}') text.remove_suffix(1);
    int nibbles = 0;
    for (char c : text) {
        // Dashes are skipped wherever they stand, so their places are not checked.
        if (c == '-') continue;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return;
        // A 33rd digit would index byte 16, one past the array.
        if (nibbles >= 32) return;
        // The first digit of a pair ends up in the high half: "5D" gives 0x05 and then 0x5D.
        bytes_[static_cast<size_t>(nibbles / 2)] = static_cast<uint8_t>((bytes_[static_cast<size_t>(nibbles / 2)] << 4) | v);
        ++nibbles;
    }
    valid_ = nibbles == 32;
    if (!valid_) bytes_ = {};
}

} // namespace Vex
