#pragma once
// The background build of an indexed mesh definition's collision tree and, once built, the
// geometry the tree reads triangle corners back from. The build step runs on the background
// loader's worker and only reads the definition's finished chunk arrays; it copies their
// positions and indices into the plain arrays the tree's queries use.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/vector_helpers.h"
#include "media/collision/axis_box_tree.h"
#include "media/collision/collision_geometry.h"

namespace Vex {

class KorvalIndexedMeshDefinition;

class MeshCollisionBuild {
public:
    explicit MeshCollisionBuild(KorvalIndexedMeshDefinition& definition) : definition_(definition) {}

    // The two steps of the background job, over a MeshCollisionBuild.
    static bool BuildStep(void* user);
    static bool CompletionStep(void* user);

    const CollisionGeometrySharingInterface* Geometry() const { return geometry_.get(); }

private:
    KorvalIndexedMeshDefinition& definition_;
    std::vector<std::vector<::Vector3>> positions_;
    std::vector<std::vector<uint32_t>> indices_;
    std::unique_ptr<CollisionGeometrySharingInterface> geometry_;
    std::unique_ptr<QVAxisBoxTree> built_;  // handed to the definition by the completion step
};

} // namespace Vex
