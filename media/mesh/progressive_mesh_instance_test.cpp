/*
 * Checks the detail arithmetic on a definition filled in memory, without reading a file. SetUp
 * builds one chunk of four faces with four levels and attaches an instance at full detail. The
 * tests then move the instance or its clone up and down and compare level, face total and chunk
 * counts, which must agree after each move.
 */
#include "media/mesh/progressive_mesh_instance.h"

#include <gtest/gtest.h>

#include "media/mesh/mesh_instance_test_support.h"
#include "vex/scene/render_kernel.h"

namespace Vex {
namespace {

using instance_test::MakeChunk;

using ProgressiveFixture = instance_test::FixtureDefinitionOf<KorvalProgressiveMeshDefinition>;
using Change = KorvalProgressiveMeshDefinition::Change;
using ChunkStep = KorvalProgressiveMeshDefinition::ChunkStep;
using Step = KorvalProgressiveMeshDefinition::Step;

// Four faces at full detail. Level 1 adds a face; level 2 adds two faces and moves index
// position 1 up by one; level 3 names a chunk that does not exist and an index position past
// the array, and changes nothing.
class ProgressiveMeshInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        def.AddChunk(MakeChunk("pm", std::vector<Vector3>(6), {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}, kPrimitiveTriangleList));
        // The arrays run from the innermost out: index positions, changes, chunk steps as chunk
        // and change count, then chunk steps per level. Level 0 owns none, and level 3 owns two,
        // one on chunk 9 and one on position 999.
        def.SetSteps({1, 999},
                     {{1, 1, 0, 0}, {2, 2, 1, 1}, {0, 5, 0, 0}, {0, 0, 1, 1}},
                     {{0, 1}, {0, 1}, {9, 1}, {0, 1}},
                     {{0}, {1}, {1}, {2}}, 4);
        instance.InitFromResource(nullptr, &def);
    }
    GeometryChunk* Chunk() { return instance.GetChunk(0); }

    // The instance keeps a plain pointer to the definition, so it is declared last and destroyed
    // first.
    RenderKernel kernel{nullptr, 8.0f};
    ProgressiveFixture def;
    KorvalProgressiveMeshInstance instance{&kernel};
};

TEST_F(ProgressiveMeshInstanceTest, StartsAtFullDetailOnItsOwnChunks) {
    EXPECT_EQ(instance.GetCurrentLevel(), 3);
    EXPECT_EQ(instance.GetFaceTotal(), 4u);
    EXPECT_NE(Chunk(), def.GetChunk(0));
    GeometryChunk* edge = MakeChunk("e", std::vector<Vector3>(3), {0, 1, 2}, kPrimitiveTriangleList);
    EXPECT_FALSE(instance.AddChunk(edge, nullptr));
    EXPECT_FALSE(instance.AppendToChunk(edge, 0));
    // A refused chunk stays with the test, which has to release it.
    edge->Release();
}

TEST_F(ProgressiveMeshInstanceTest, LoweringBelowTheBaseStopsAtLevelZeroAndRaisingStopsAtTheLast) {
    // Levels 3, 2 and 1 take off 0, 2 and 1 faces: 4 stays 4, then becomes 2, then 1, with three
    // indices gone per face.
    instance.LowerDetail(0);
    EXPECT_EQ(instance.GetCurrentLevel(), 0);
    EXPECT_EQ(instance.GetFaceTotal(), 1u);
    EXPECT_EQ(Chunk()->GetFaceCount(), 1u);
    EXPECT_EQ(Chunk()->GetIndexCount(), 3u);
    EXPECT_EQ(Chunk()->GetVertexCount(), 3u);
    EXPECT_EQ((*Chunk()->GetIndexArray())[1], 0);
    EXPECT_EQ((*def.GetChunk(0)->GetIndexArray())[1], 1);  // the definition keeps full detail

    instance.RaiseDetail(100);
    EXPECT_EQ(instance.GetCurrentLevel(), 3);
    EXPECT_EQ(instance.GetFaceTotal(), 4u);
    EXPECT_EQ(Chunk()->GetFaceCount(), 4u);
    EXPECT_EQ(Chunk()->GetIndexCount(), 12u);
    EXPECT_EQ(Chunk()->GetVertexCount(), 6u);
    EXPECT_EQ((*Chunk()->GetIndexArray())[1], 1);
}

TEST_F(ProgressiveMeshInstanceTest, LoweringKeepsALevelWhoseUndoWouldFallBelowTheTarget) {
    struct Case {
        uint32_t target;
        int32_t level;
        uint32_t faces;
    } cases[] = {{4, 3, 4}, {3, 2, 4}, {2, 1, 2}, {1, 0, 1}};
    for (const Case& c : cases) {
        // Puts each case back at full detail. Undoing level 3 costs no faces, so target 3 gets to
        // level 2 and stops there, since undoing that would leave 2.
        instance.RaiseDetail(100);
        instance.LowerDetail(c.target);
        EXPECT_EQ(instance.GetCurrentLevel(), c.level) << c.target;
        EXPECT_EQ(instance.GetFaceTotal(), c.faces) << c.target;
    }
    // Raising stops as soon as the target is reached.
    instance.LowerDetail(0);
    instance.RaiseDetail(2);
    EXPECT_EQ(instance.GetCurrentLevel(), 1);
    EXPECT_EQ(instance.GetFaceCount(), 2u);
}

TEST_F(ProgressiveMeshInstanceTest, AClonesDetailChangesOnlyItsOwnChunks) {
    instance.LowerDetail(2);
    auto clone = instance.CreateInstance();
    auto* copy = static_cast<KorvalProgressiveMeshInstance*>(clone.get());
    EXPECT_EQ(copy->GetID(), 19);
    EXPECT_EQ(copy->GetCurrentLevel(), 1);
    EXPECT_EQ(copy->GetFaceTotal(), 2u);
    ASSERT_NE(copy->GetChunk(0), Chunk());
    // The clone goes down one more level, to one face, while the original must stay at two.
    copy->LowerDetail(0);
    EXPECT_EQ(copy->GetChunk(0)->GetFaceCount(), 1u);
    EXPECT_EQ(Chunk()->GetFaceCount(), 2u);
}

} // namespace
} // namespace Vex
