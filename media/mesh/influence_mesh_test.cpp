/*
 * Checks skinning against positions and matrices worked out by hand on a small chain of two bones.
 * The fixtures build a skeleton whose root is turned a quarter about z with an arm two units out,
 * then a chunk with deliberately wrong starting positions and a mesh bound to both. A typical
 * software case poses the nodes, skins for a frame number and reads the vertices back, so the
 * choice of frame number decides whether a pass runs. Further cases cover hardware matrices, the
 * choice of root, levels, copying and the growth of the stamp table.
 */
#include "media/mesh/influence_mesh.h"

#include <cmath>

#include <gtest/gtest.h>

#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/mesh_instance_test_support.h"

namespace Vex {
namespace {

using instance_test::MakeChunk;
using instance_test::PositionOf;

// A quarter turn about z: x goes to y.
Matrix3 QuarterTurnZ() { return Matrix3{{0, 1, 0, -1, 0, 0, 0, 0, 1}}; }
// Nodes take the turn as a quaternion while definitions take the matrix; deriving one from the
// other keeps the two poses equal.
Quaternion QuarterTurnZQuaternion() {
    Quaternion q;
    q.Set(QuarterTurnZ());
    return q;
}

InfluenceDefinition Bone(const std::string& name, const std::string& parent, Vector3 position,
                         std::vector<InfluenceGroup> groups = {}, Matrix3 orientation = {}) {
    return {name, parent, position, orientation, std::move(groups)};
}

InfluenceGroup Group(uint32_t chunk, std::vector<InfluenceRecord> records) { return {chunk, std::move(records)}; }

// The offset is measured in the bone's own frame, not in mesh space.
InfluenceRecord Record(uint32_t vertex, float weight, Vector3 offset) { return {vertex, weight, {offset.x, offset.y, offset.z}}; }

void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// The skeleton of a two-bone chain: "root" turned a quarter about z at the origin, "arm" two
// units along the root's x axis.
struct Chain {
    Chain() {
        auto r = std::make_unique<ParticleBone>("root");
        r->SetOrientation(QuarterTurnZQuaternion());
        auto a = std::make_unique<ParticleBone>("arm");
        a->SetPosition({2, 0, 0});
        // The plain pointer is taken before ownership moves to the root, and it stays usable for
        // as long as the root lives.
        arm = a.get();
        r->AddChild(std::move(a));
        root = std::move(r);
    }
    std::unique_ptr<ParticleBone> root;
    ParticleBone* arm;
};

struct SoftwareChain : Chain {
    SoftwareChain() {
        // Starting at 9 makes a missed clear visible: vertex 2 has no weights, so it can reach 0
        // only by being zeroed.
        chunk = RefPtr<GeometryChunk>::Adopting(
            MakeChunk("skin", {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
        // Vertex 0 on the arm alone; vertex 1 half on each bone; vertex 2 on nothing. The
        // records past the vertices and of a chunk that does not exist are skipped.
        bones = {Bone("root", "", {0, 0, 0},
                      {Group(0, {Record(1, 0.5f, {1, 0, 0})}), Group(5, {Record(0, 1.0f, {1, 0, 0})})}, QuarterTurnZ()),
                 Bone("arm", "root", {2, 0, 0}, {Group(0, {Record(0, 1.0f, {1, 0, 0}), Record(1, 0.5f, {1, 0, 0}),
                                                           Record(3, 1.0f, {1, 0, 0})})})};
        GeometryChunk* chunks[] = {chunk.Get()};
        // The bones must exist before SetSkeleton, which looks up a node for each of them.
        mesh.InitFromDefinition(2, bones, false, 1, chunks);
        mesh.SetSkeleton(root.get());
    }
    void Skin(uint32_t frame) {
        GeometryChunk* chunks[] = {chunk.Get()};
        mesh.Skin(1, chunks, frame, 0);
    }
    RefPtr<GeometryChunk> chunk;
    std::vector<InfluenceDefinition> bones;
    KorvalInfluenceMesh mesh;
};

TEST(InfluenceMeshSoftware, TwoBoneChainGivesTheHandComputedPositions) {
    SoftwareChain s;
    s.Skin(1);
    // The arm's frame: origin R·(2, 0, 0) = (0, 2, 0), its x axis turned to y.
    ExpectNear(PositionOf(s.chunk.Get(), 0), {0, 3, 0});
    // Half of root's (0, 1, 0) plus half of the arm's (0, 3, 0).
    ExpectNear(PositionOf(s.chunk.Get(), 1), {0, 2, 0});
    ExpectNear(PositionOf(s.chunk.Get(), 2), {0, 0, 0});

    // Straighten the root: the arm now lies along x.
    s.root->SetOrientation(Quaternion{});
    // A new frame number is needed here, since skinning frame 1 again would return early and keep
    // the old positions.
    s.Skin(2);
    // Vertex 0 is the arm's origin (2, 0, 0) plus 1 along x; vertex 1 is half of (1, 0, 0) plus
    // half of (3, 0, 0).
    ExpectNear(PositionOf(s.chunk.Get(), 0), {3, 0, 0});
    ExpectNear(PositionOf(s.chunk.Get(), 1), {2, 0, 0});
}

TEST(InfluenceMeshSoftware, OneSkinPerFrameAndSetWhileFrameZeroAlwaysSkins) {
    SoftwareChain s;
    s.Skin(7);
    s.root->SetOrientation(Quaternion{});
    s.Skin(7);  // skinned in frame 7 already
    ExpectNear(PositionOf(s.chunk.Get(), 0), {0, 3, 0});
    EXPECT_EQ(s.mesh.GetLastSkinnedFrames()[0], 7);
    // Frame 0 bypasses the stamp, so the straightened root finally shows. The second call with 0
    // runs as well, although the stamp already holds 0 by then.
    s.Skin(0);
    ExpectNear(PositionOf(s.chunk.Get(), 0), {3, 0, 0});
    s.root->SetOrientation(QuarterTurnZQuaternion());
    s.Skin(0);
    ExpectNear(PositionOf(s.chunk.Get(), 0), {0, 3, 0});
}

TEST(InfluenceMeshSoftware, ScaledBoneScalesItsOffsetsUnlessLocked) {
    SoftwareChain s;
    // The offset is (1, 0, 0), so the 2 alone has an effect. The arm's origin stays at (0, 2, 0)
    // and the offset, turned to y, grows from 1 to 2.
    s.arm->SetScaleValues({2, 3, 4});
    s.Skin(1);
    ExpectNear(PositionOf(s.chunk.Get(), 0), {0, 4, 0});  // the offset doubled along the arm's x
    // The scale values remain set; the lock alone brings the offset back to 1.
    s.arm->SetScaleLock(1);
    s.Skin(2);
    ExpectNear(PositionOf(s.chunk.Get(), 0), {0, 3, 0});
}

TEST(InfluenceMeshHierarchy, RootIsTheLastParentlessBoneAndNoRootSkinsNothing) {
    KorvalInfluenceMesh two;
    // Both a and b lack a parent, and b comes later. c still hangs under a, but that branch lies
    // outside the tree that skinning walks from b.
    std::vector<InfluenceDefinition> bones{Bone("a", "", {}), Bone("b", "", {}), Bone("c", "a", {})};
    two.InitFromDefinition(3, bones, true, 0, nullptr);
    ASSERT_NE(two.GetRootBone(), nullptr);
    EXPECT_EQ(two.GetRootBone()->name, "b");
    EXPECT_EQ(two.GetBone(0)->children.Size(), 1);
    EXPECT_EQ(*two.GetBone(0)->children.At(0), two.GetBone(2));

    // Every bone names a parent: there is no root and a skin leaves the chunk alone.
    RefPtr<GeometryChunk> chunk = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("c", {{5, 5, 5}}, {}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
    std::vector<InfluenceDefinition> loop{Bone("x", "y", {}, {Group(0, {Record(0, 1, {1, 1, 1})})}), Bone("y", "x", {})};
    KorvalInfluenceMesh rootless;
    GeometryChunk* chunks[] = {chunk.Get()};
    rootless.InitFromDefinition(2, loop, false, 1, chunks);
    EXPECT_EQ(rootless.GetRootBone(), nullptr);
    rootless.SetSkeleton(nullptr);
    // Skin returns before it clears positions, so the vertex keeps its 5s; clearing first would
    // have left 0.
    rootless.Skin(1, chunks, 1, 0);
    EXPECT_EQ(PositionOf(chunk.Get(), 0), (Vector3{5, 5, 5}));
}

TEST(InfluenceMeshHardware, SkinningMatrixIsIdentityAtBindAndTheExactMoveAfter) {
    Chain chain;
    RefPtr<GeometryChunk> chunk = RefPtr<GeometryChunk>::Adopting(MakeChunk("hw", {{0, 0, 0}}, {}, kPrimitiveTriangleList));
    // The slots run in the reverse of bone order, so a mix-up of slot position and bone index
    // would fail the checks below.
    chunk->AddInfluenceMatrix(1);  // slot 0 holds bone 1 (the arm), slot 1 bone 0
    chunk->AddInfluenceMatrix(0);
    std::vector<InfluenceDefinition> bones{Bone("root", "", {}, {}, QuarterTurnZ()), Bone("arm", "root", {2, 0, 0})};
    KorvalInfluenceMesh mesh;
    GeometryChunk* chunks[] = {chunk.Get()};
    mesh.InitFromDefinition(2, bones, true, 1, chunks);
    EXPECT_EQ(chunk->GetInfluenceMatrix(0), &mesh.GetBone(1)->skinning);
    EXPECT_EQ(chunk->GetInfluenceMatrix(1), &mesh.GetBone(0)->skinning);
    mesh.SetSkeleton(chain.root.get());

    // Nothing has moved since SetSkeleton, so each bone's frame times its inverse bind cancels out
    // to identity.
    mesh.Skin(1, chunks, 1, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(chunk->GetInfluenceMatrix(0)->m[i], Matrix4::Identity().m[i], 1e-5f) << i;
        EXPECT_NEAR(chunk->GetInfluenceMatrix(1)->m[i], Matrix4::Identity().m[i], 1e-5f) << i;
    }

    // Moving the arm one unit further along the root's x: R·T(3,0,0)·(R·T(2,0,0))^-1, which is
    // a pure translation by R·(1, 0, 0) = (0, 1, 0).
    chain.arm->SetPosition({3, 0, 0});
    mesh.Skin(1, chunks, 2, 0);
    // Elements 12 to 14 hold the translation, here (0, 1, 0).
    const Matrix4 want{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(chunk->GetInfluenceMatrix(0)->m[i], want.m[i], 1e-5f) << i;
    // A vertex at the arm's bind position follows it.
    const Vector3 moved = chunk->GetInfluenceMatrix(0)->TransformPoint({0, 2, 0});
    ExpectNear(moved, {0, 3, 0});
    // The root did not move.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(chunk->GetInfluenceMatrix(1)->m[i], Matrix4::Identity().m[i], 1e-5f) << i;
}

TEST(InfluenceMeshLevels, EachLevelIsASetSkinnedTheWayItsLevelIs) {
    SoftwareChain reference;  // the same weights as one software definition
    reference.Skin(0);

    Chain chain;
    RefPtr<GeometryChunk> hard = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("hard", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, kPrimitiveTriangleList));
    hard->AddInfluenceMatrix(0);
    hard->AddInfluenceMatrix(1);
    RefPtr<GeometryChunk> soft = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("soft", {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
    std::vector<InfluenceDefinition> table = reference.bones;
    std::vector<std::vector<std::vector<InfluenceGroup>>> weights(2);
    for (size_t b = 0; b < 2; ++b) {
        // The 7s sit on a hardware level, whose weights are not stored. The table's own groups are
        // cleared afterwards, which leaves the weights argument as the one source of the software
        // weights.
        weights[b] = {{Group(0, {Record(0, 1.0f, {7, 7, 7})})}, table[b].groups};  // level 0's are never copied
        table[b].groups.clear();
    }
    GeometryChunk* hardChunks[] = {hard.Get()};
    GeometryChunk* softChunks[] = {soft.Get()};
    KorvalInfluenceMesh mesh;
    mesh.InitFromLevels(2, table, weights, {{true, 1, hardChunks}, {false, 1, softChunks}});
    ASSERT_EQ(mesh.GetBoneCount(), 2u);
    EXPECT_EQ(mesh.GetRootBone(), mesh.GetBone(0));
    EXPECT_EQ(mesh.GetLastSkinnedFrames().Size(), 4u);
    for (uint32_t b = 0; b < 2; ++b) {
        const KorvalInfluenceMesh::Bone* bone = mesh.GetBone(b);
        ASSERT_EQ(bone->sets.size(), 2u);
        EXPECT_TRUE(bone->sets[0].hardware);
        EXPECT_TRUE(bone->sets[0].groups.empty());
        EXPECT_FALSE(bone->sets[1].hardware);
        EXPECT_EQ(hard->GetInfluenceMatrix(b), &bone->skinning);
    }
    EXPECT_EQ(soft->GetInfluenceMatrixCount(), 0u);

    mesh.SetSkeleton(chain.root.get());
    // Set 1 is the software level, so it is paired with that level's chunks; frame 0 makes it run
    // whatever the stamp holds.
    mesh.Skin(1, softChunks, 0, 1);
    for (uint32_t v = 0; v < 3; ++v) ExpectNear(PositionOf(soft.Get(), v), PositionOf(reference.chunk.Get(), v));
}

TEST(InfluenceMeshCopies, CopyBonesIsDeepAndRestartsTheFrameStamps) {
    SoftwareChain s;
    s.Skin(3);
    KorvalInfluenceMesh copy;
    copy.CopyBones(s.mesh);
    ASSERT_EQ(copy.GetBoneCount(), 2u);
    EXPECT_EQ(copy.GetRootBone(), copy.GetBone(0));
    EXPECT_EQ(*copy.GetBone(0)->children.At(0), copy.GetBone(1));  // the copy's own tree
    EXPECT_EQ(copy.GetLastSkinnedFrames().Size(), s.mesh.GetLastSkinnedFrames().Size());
    // The source was skinned at frame 3, but the copy starts from 0, so its own first pass at
    // frame 3 would not be skipped.
    EXPECT_EQ(copy.GetLastSkinnedFrames()[0], 0);
    // A changed weight and an extra group in the copy would show up in the source if the two
    // shared their sets.
    copy.GetBone(1)->sets[0].groups[0].records[0].weight = 0.0f;
    KorvalInfluenceMesh::AppendGroup(copy.GetBone(1)->sets[0], Group(0, {}));
    EXPECT_EQ(s.mesh.GetBone(1)->sets[0].groups.size(), 1u);
    EXPECT_EQ(s.mesh.GetBone(1)->sets[0].groups[0].records[0].weight, 1.0f);
}

TEST(InfluenceMeshFrames, TheFrameStampArrayGrowsInStepsOf25) {
    std::vector<InfluenceDefinition> bones;
    // b0 is the root and the other 25 bones name it as parent. The first mesh takes 25 of the 26
    // definitions and exactly fills one step; the 26th stamp in the second forces another step,
    // giving 50.
    for (int i = 0; i < 26; ++i) bones.push_back(Bone("b" + std::to_string(i), i ? "b0" : "", {}));
    KorvalInfluenceMesh first;
    first.InitFromDefinition(25, bones, true, 0, nullptr);
    EXPECT_EQ(first.GetLastSkinnedFrames().Capacity(), 25);
    KorvalInfluenceMesh second;
    second.InitFromDefinition(26, bones, true, 0, nullptr);
    EXPECT_EQ(second.GetLastSkinnedFrames().Size(), 26);
    EXPECT_EQ(second.GetLastSkinnedFrames().Capacity(), 50);
}

} // namespace
} // namespace Vex
