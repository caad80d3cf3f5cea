#pragma once
// Fixtures of the mesh instance tests: a definition filled by hand (chunks of given
// positions, indices and flags, one engine material each, a box, points and bones) and
// readers of chunk positions.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/scene/particle.h"

namespace Vex::instance_test {

inline void WritePositions(GeometryChunk& chunk, const std::vector<Vector3>& positions) {
    GeometryChunk::ItemArray a = chunk.GetItemArray(1);
    for (size_t v = 0; v < positions.size() && v < chunk.GetVertexCount(); ++v) std::memcpy(a.data + v * a.stride, &positions[v], 12);
}

inline Vector3 PositionOf(GeometryChunk* chunk, uint32_t v) {
    Vector3 p;
    GeometryChunk::ItemArray a = chunk->GetItemArray(1);
    std::memcpy(&p, a.data + size_t{v} * a.stride, 12);
    return p;
}

// A chunk with the given positions, indices and flag word; the face count follows the
// primitive in the low 5 bits unless given. `hint` makes hardware-skinned layouts.
inline GeometryChunk* MakeChunk(const std::string& name, const std::vector<Vector3>& positions,
                                const std::vector<uint16_t>& indices, uint32_t flags, int64_t faces = -1,
                                const StandardChunkHint& hint = {}) {
    const uint32_t primitive = flags & 0x1F;
    if (faces < 0) {
        faces = primitive == 4 ? static_cast<int64_t>(indices.size() / 3)
                               : indices.size() >= 2 ? static_cast<int64_t>(indices.size() - 2) : 0;
    }
    auto* chunk = new GeometryChunk(name, {static_cast<uint32_t>(positions.size()), static_cast<uint32_t>(faces),
                                           static_cast<uint32_t>(indices.size()), 0},
                                    static_cast<int32_t>(primitive), hint);
    chunk->SetFlags(flags);
    WritePositions(*chunk, positions);
    *chunk->GetIndexArray() = indices;
    return chunk;
}

template <class Base>
class FixtureDefinitionOf : public Base {
public:
    using Base::chunkCount_;
    using Base::orientedBox_;
    using Base::boundsMin_;
    using Base::boundsMax_;
    using Base::textureStretch_;
    using Base::points_;
    using Base::skeletonRoot_;
    using Base::chunkBoneNames_;
    using Base::influences_;
    using Base::hardwareSkinning_;

    // Takes over the chunk's reference and the material's (a new engine material "m<i>"
    // when none is given).
    GeometryChunk* AddChunk(GeometryChunk* chunk, uint32_t materialFlags = 0, Material* material = nullptr) {
        const uint32_t i = chunkCount_;
        this->SetChunk(i, chunk);
        if (!material) material = new Material("m" + std::to_string(i), "onetex");
        material->SetFlags(materialFlags);
        this->SetMaterial(i, material);
        ++chunkCount_;
        return chunk;
    }
    void FitBox(const std::vector<Vector3>& points) { orientedBox_.Fit(points.data(), points.size()); }
    void SetBounds(const Vector3& lo, const Vector3& hi) {
        boundsMin_ = lo;
        boundsMax_ = hi;
    }
    void SetStretch(float stretch) { textureStretch_ = stretch; }
    void AddPoint(const std::string& name, const Vector3& position) { points_.push_back({Matrix3{}, position, name}); }
    void SetSkeletonRoot(std::unique_ptr<ParticleBone> root) { skeletonRoot_ = std::move(root); }
    void SetChunkBoneNames(std::vector<std::string> names) { chunkBoneNames_ = std::move(names); }
    void AddBone(const InfluenceDefinition& bone) { influences_.push_back(bone); }
    void SetHardware(bool on) { hardwareSkinning_ = on; }
};
using FixtureDefinition = FixtureDefinitionOf<KorvalIndexedMeshDefinition>;

} // namespace Vex::instance_test
