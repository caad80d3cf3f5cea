#pragma once
// Bounded little-endian field reads over a mesh file in memory: a field is taken only when
// all its bytes remain; otherwise the value is zero and the position does not move. Also the
// name and copy helpers the mesh readers share.
#include <cstdint>
#include <cstring>
#include <string>

#include "vex/gfx/geometry_chunk.h"

#include "vex/base/buffer.h"
#include "vex/base/math.h"
#include "vex/scene/mesh_file_support.h"

namespace Vex::MeshReads {

inline uint32_t U32(MemoryFile& file) {
    uint8_t b[4] = {0, 0, 0, 0};
    if (!MeshFileSupport::ReadBlock(file, b, 4)) return 0;
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline float F32(MemoryFile& file) {
    const uint32_t bits = U32(file);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline Vector3 Vec3(MemoryFile& file) {
    Vector3 v;
    v.x = F32(file);
    v.y = F32(file);
    v.z = F32(file);
    return v;
}

inline Quaternion Quat(MemoryFile& file) {
    Quaternion q;
    q.x = F32(file);
    q.y = F32(file);
    q.z = F32(file);
    q.w = F32(file);
    return q;
}

inline Matrix3 Mat3(MemoryFile& file) {
    Matrix3 m;
    float raw[9];
    if (MeshFileSupport::ReadBlock(file, raw, sizeof raw)) std::memcpy(m.m, raw, sizeof raw);
    return m;
}

// Reads a four-byte tag; false when fewer than four bytes remain (nothing read).
inline bool Tag(MemoryFile& file, char tag[4]) { return MeshFileSupport::ReadBlock(file, tag, 4); }

inline bool TagIs(const char tag[4], const char* want) { return std::memcmp(tag, want, 4) == 0; }

// count * recordSize, in 64 bits, fits in the bytes left.
inline bool Fits(const MemoryFile& file, uint64_t count, uint64_t recordSize) {
    return count * recordSize <= MeshFileSupport::BytesLeft(file);
}

// The folder part of a resource name: without its last component and trailing separators;
// `separator` gets the separator that ended the folder. Empty for a bare name.
inline std::string FolderOf(const std::string& name, char& separator) {
    const size_t cut = name.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    separator = name[cut];
    size_t end = cut;
    while (end > 0 && (name[end - 1] == '\\' || name[end - 1] == '/')) --end;
    return name.substr(0, end);
}

// The last component of a path.
inline std::string FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Copies `count` elements of `width` bytes from a packed source into a strided stream.
inline void Spread(GeometryChunk::ItemArray dst, const uint8_t* src, uint32_t srcStride, uint32_t width, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(dst.data + size_t{i} * dst.stride, src + size_t{i} * srcStride, width);
}

} // namespace Vex::MeshReads
