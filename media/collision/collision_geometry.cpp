/*
 * Validates mesh chunks, feeds their triangles to a collision tree and hands corners back by id
 * later. BuildCollisionTree walks the chunk list twice, first to check it and then to add
 * triangles. GetTriangle splits an id and rereads the same chunk arrays, so these must stay alive
 * and unchanged while the tree is queried.
 */
#include "media/collision/collision_geometry.h"

#include <cmath>

namespace {

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

bool CollisionGeometrySharingInterface::GetTriangle(int32_t id, Vector3 corners[3]) const {
    // Unsigned shifting turns a negative id into a large chunk number: -1 gives chunk 65535, which
    // the range check below normally turns away.
    const uint32_t chunk = static_cast<uint32_t>(id) >> 16;
    const uint64_t position = static_cast<uint32_t>(id) & 0xFFFFu;
    if (chunk >= chunks_.size()) return false;
    const CollisionMeshChunk& c = chunks_[chunk];
    if (position + 3 > c.indexCount) return false;
    for (int i = 0; i < 3; ++i) {
        const uint32_t index = c.indices[position + static_cast<uint64_t>(i)];
        if (index >= c.positionCount) return false;
        corners[i] = c.positions[index];
    }
    return true;
}

bool BuildCollisionTree(QVAxisBoxTree& tree, CollisionGeometrySharingInterface& geometry) {
    const std::vector<CollisionMeshChunk>& chunks = geometry.Chunks();
    // Check the whole mesh before building anything, so a bad mesh leaves no tree.
    for (const CollisionMeshChunk& c : chunks) {
        // The last triangle's start must fit in 16 bits: 65538 indices put it at 65535 and pass,
        // 65541 put it at 65538 and fail. Testing for 3 first keeps the unsigned subtraction from
        // wrapping.
        if (c.indexCount >= 3 && c.indexCount / 3 * 3 - 3 > 0xFFFFu) return false;
        // One or two leftover indices form no triangle and are not checked.
        const uint32_t used = c.indexCount / 3 * 3;
        for (uint32_t i = 0; i < used; ++i) {
            if (c.indices[i] >= c.positionCount) return false;
        }
        for (uint32_t i = 0; i < c.positionCount; ++i) {
            if (!IsFinite(c.positions[i])) return false;
        }
    }
    tree.BeginBuild(&geometry);
    for (size_t n = 0; n < chunks.size(); ++n) {
        const CollisionMeshChunk& c = chunks[n];
        for (uint32_t i = 0; i + 3 <= c.indexCount; i += 3) {
            // Chunks past 511 give ids the tree rejects and counts.
            const int64_t id = (static_cast<int64_t>(n) << 16) | i;
            if (id > INT32_MAX) break;
            Vector3 corners[3];
            corners[0] = c.positions[c.indices[i]];
            corners[1] = c.positions[c.indices[i + 1]];
            corners[2] = c.positions[c.indices[i + 2]];
            tree.AddTriangle(corners[0], corners[1], corners[2], static_cast<int32_t>(id));
        }
    }
    return tree.Build();
}
