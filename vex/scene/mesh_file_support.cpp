/*
 * Reads and writes the padded strings and sized blocks of mesh files. The readers compare with
 * BytesLeft before they move the position. When writing, MarkSizePos comes before a block's bytes
 * and WriteSizeAtMark after them, with the mark it returned.
 */
#include "vex/scene/mesh_file_support.h"

#include <cstring>

namespace Vex {

bool MeshFileSupport::ReadPaddedString(MemoryFile& file, std::string& text) {
    text.clear();
    const int64_t start = file.Tell();
    const uint8_t* data = file.Data() + start;
    const uint64_t left = BytesLeft(file);
    const void* nul = left ? std::memchr(data, 0, left) : nullptr;
    if (!nul) return false;
    const uint64_t length = static_cast<const uint8_t*>(nul) - data;
    // Counts the NUL, then rounds up to 4: length 3 gives 4, length 4 gives 8.
    const uint64_t padded = (length + 1 + 3) & ~uint64_t{3};
    if (padded > left) return false;
    text.assign(reinterpret_cast<const char*>(data), length);
    file.Seek(start + static_cast<int64_t>(padded), 0);
    return true;
}

void MeshFileSupport::WritePaddedString(DynamicBuffer& out, std::string_view text) {
    out.Write(text.data(), static_cast<int32_t>(text.size()));
    const uint8_t zeros[4] = {0, 0, 0, 0};
    const size_t padded = (text.size() + 1 + 3) & ~size_t{3};
    // NUL and padding together take 1 to 4 bytes, so four zeros are enough.
    out.Write(zeros, static_cast<int32_t>(padded - text.size()));
}

bool MeshFileSupport::ReadBlock(MemoryFile& file, void* dst, uint64_t n) {
    if (n > BytesLeft(file)) return false;
    if (n) file.Read(dst, static_cast<int32_t>(n));
    return true;
}

uint32_t MeshFileSupport::MarkSizePos(DynamicBuffer& out) {
    const uint32_t mark = out.Position();
    const uint32_t zero = 0;
    out.Write(&zero, 4);
    return mark;
}

void MeshFileSupport::WriteSizeAtMark(DynamicBuffer& out, uint32_t mark) {
    const uint32_t end = out.Length();
    // Leaves out the placeholder itself: mark 8 and end 20 give 8.
    const uint32_t size = end - (mark + 4);
    const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    std::memcpy(out.Data() + mark, bytes, 4);
    out.Seek(end);
}

} // namespace Vex
