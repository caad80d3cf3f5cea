#include "media/mesh/mesh_collision_build.h"

#include <gtest/gtest.h>

#include "media/loading/overlapped_resource_system.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_test_support.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/wait_until.h"

namespace Vex {
namespace {

using namespace testing;
using namespace mesh_test;

// Two chunks: a unit quad at z = 0 and the same quad at z = -5.
std::vector<uint8_t> TwoQuads() {
    GeomFixture a = GeomFixture::Triangle();
    a.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    a.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    a.indices = {0, 1, 2, 0, 2, 3};
    GeomFixture b = a;
    b.positions = {0, 0, -5, 1, 0, -5, 1, 1, -5, 0, 1, -5};
    return IndexedMeshFile({a, b});
}

TEST(MeshCollisionBuild, WithoutBackgroundSystemNoTreeIsBuilt) {
    ASSERT_EQ(OverlappedResourceSystem::Instance(), nullptr);
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(TwoQuads(), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_EQ(def->GetCollisionTree(), nullptr);
    EXPECT_EQ(def->GetCollisionTree(), nullptr);
}

TEST(MeshCollisionBuild, BuildsInTheBackgroundAndAnswersSegmentQueries) {
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(TwoQuads(), result);
    ASSERT_EQ(result, RES_OK);
    OverlappedResourceSystem system;
    const QVAxisBoxTree* tree = nullptr;
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return (tree = def->GetCollisionTree()) != nullptr; }));
    EXPECT_EQ(def->GetCollisionTree(), tree);  // built once

    // Down through (0.75, 0.25): the first quad's first triangle (index position 0).
    QVSegmentHit hit;
    ASSERT_TRUE(tree->QuerySegment(hit, {0.75f, 0.25f, 1}, {0.75f, 0.25f, -10}));
    EXPECT_EQ(hit.triangleId, 0);
    EXPECT_NEAR(hit.t, 1.0f / 11.0f, 1e-5f);
    // Up from below through (0.25, 0.75): the second quad's second triangle (position 3).
    ASSERT_TRUE(tree->QuerySegment(hit, {0.25f, 0.75f, -10}, {0.25f, 0.75f, -4}));
    EXPECT_EQ(hit.triangleId, (1 << 16) | 3);
    EXPECT_FALSE(tree->QuerySegment(hit, {3, 3, 1}, {3, 3, -10}));
}

TEST(MeshCollisionBuild, DefinitionDestroyedWhileBuildIsPending) {
    OverlappedResourceSystem system;
    for (int i = 0; i < 20; ++i) {
        MeshEnvironment env;
        int32_t result = -1;
        auto def = env.Load(TwoQuads(), result);
        ASSERT_EQ(result, RES_OK);
        def->GetCollisionTree();  // starts the job; the destructor finishes it first
    }
}

} // namespace
} // namespace Vex
