#pragma once
// Fixture of the LOD instance tests: a level-of-detail definition filled by hand, level by
// level (one triangle chunk per named part, its material named after the part), with its
// entries, cut-offs, points, skeleton and bone table.
#include <memory>
#include <string>
#include <vector>

#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/mesh_instance_test_support.h"

namespace Vex::instance_test {

class FixtureLodDefinition : public FixtureDefinitionOf<KorvalIndexedMeshLODDefinition> {
public:
    using KorvalIndexedMeshLODDefinition::attachmentCutOff_;
    using KorvalIndexedMeshLODDefinition::animationCutOff_;
    using KorvalIndexedMeshLODDefinition::boneWeights_;
    using KorvalIndexedMeshLODDefinition::calcPoint_;
    using KorvalIndexedMeshLODDefinition::culledNames_;
    using KorvalIndexedMeshLODDefinition::multiplier_;
    using KorvalIndexedMeshLODDefinition::offset_;
    using KorvalIndexedMeshLODDefinition::renderCutOff_;

    FixtureLodDefinition() {
        entries_ = std::make_shared<std::vector<LODEntry>>();
        levels_ = std::make_shared<std::vector<LODLevel>>();
    }

    // A level of one triangle chunk per part, each with its own material of the part's name;
    // `distance` < 0 makes a level reached through entries only. Flags are added to the
    // triangle-list code of every chunk of the level.
    LODLevel& AddLevel(float distance, const std::vector<std::string>& parts, uint32_t flags = 0,
                       const std::vector<std::string>& boneNames = {}) {
        if (distance >= 0.0f) distances_.push_back(distance);
        LODLevel level;
        std::vector<GeometryChunk*> chunks;
        std::vector<Material*> materials;
        for (const std::string& part : parts) {
            chunks.push_back(MakeChunk(part, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 4 | flags));
            materials.push_back(new Material(part, "onetex"));
        }
        level.chunks = ChunkArray::Sharing(chunks.data(), static_cast<uint32_t>(chunks.size()));
        level.materials = MaterialArray::Sharing(materials.data(), static_cast<uint32_t>(materials.size()));
        for (GeometryChunk* c : chunks) c->Release();
        for (Material* m : materials) m->Release();
        level.chunkCount = static_cast<uint32_t>(parts.size());
        level.vertexTotal = 3 * level.chunkCount;
        level.faceTotal = level.chunkCount;
        level.chunkBoneNames = boneNames;
        level.chunkBoneNames.resize(parts.size());
        levels_->push_back(std::move(level));
        levelCount_ = static_cast<uint32_t>(levels_->size());
        return levels_->back();
    }
    void AddEntry(const std::string& name, uint32_t level, bool animated = false) {
        entries_->push_back({name, level, animated});
    }
    // The last distance level becomes the current chunk set, as after a load.
    void Finish() { MakeLastDistanceLevelCurrent(); }

    LODLevel& Level(uint32_t n) { return (*levels_)[n]; }
};

} // namespace Vex::instance_test
