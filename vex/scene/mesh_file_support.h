#pragma once
// Helpers of the chunked mesh files.
//
// Padded string layout: the text bytes and a NUL, then zero bytes up to a multiple of 4
// counted from the start of the string (so "" takes 4 bytes and "abc" takes 4, "abcd" 8).
// The reader refuses a string whose NUL or padding lies beyond the end of the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "vex/base/buffer.h"

namespace Vex {

class MeshFileSupport {
public:
    // Reads one padded string; false (position unchanged, text empty) when it does not end
    // inside the file.
    static bool ReadPaddedString(MemoryFile& file, std::string& text);
    static void WritePaddedString(DynamicBuffer& out, std::string_view text);

    // Copies n bytes only when that many remain; otherwise nothing is copied and the position
    // does not move.
    static bool ReadBlock(MemoryFile& file, void* dst, uint64_t n);
    static uint64_t BytesLeft(const MemoryFile& file) { return static_cast<uint64_t>(file.Size() - file.Tell()); }

    // Writes a size placeholder and answers its place; WriteSizeAtMark patches it with the
    // number of bytes from behind the placeholder to the current end.
    static uint32_t MarkSizePos(DynamicBuffer& out);
    static void WriteSizeAtMark(DynamicBuffer& out, uint32_t mark);
};

} // namespace Vex
