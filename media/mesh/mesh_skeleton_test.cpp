/*
 * Exercises two jobs of a mesh definition: turning per-bone influence records into per-vertex
 * blend indices and weights, and linking influence definitions into a bone tree by name. SkinRig
 * sets up chunks and influences in memory. The skinning tests then run PrepareSkinning or ask for
 * a chunk's influence maximum, and read the vertex streams back as raw bytes or floats. The
 * skeleton tests run BuildSkeleton and compare names in the resulting tree. Chunks and bones have
 * to be in place before those calls, which work on what the rig holds at that moment.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/gfx/material.h"
#include "vex/testing/qofr_fixture.h"

namespace Vex {
namespace {

// A definition whose chunks and influences a test sets directly.
class SkinRig : public KorvalIndexedMeshDefinition {
public:
    // A hardware-skinned chunk of n vertices: packed weights (floats 0) or 1 to 4 float weights.
    GeometryChunk* AddChunk(uint32_t vertices, uint32_t floats) {
        StandardChunkHint hint;
        // A float count of 0 leaves kFloatWeights off, which is how a test asks for packed byte
        // weights.
        hint.flags = StandardChunkHint::kSkinned | (floats ? StandardChunkHint::kFloatWeights : 0);
        hint.words[0] = floats;
        hint.words[2] = 1;
        Material material("m", "onetex");
        GeometryChunk* chunk = material.CreateGeometryChunk(vertices, 1, 3, 0, 0, hint);
        // Chunks are numbered in the order they are added, from 0, and influence groups refer to
        // them by that number.
        SetChunk(chunkCount_++, chunk);
        return chunk;
    }
    // The order of the calls matters: a bone's place in influences_ decides the blend index its
    // vertices receive. An empty parent name marks a root.
    void AddBone(const std::string& name, const std::string& parent, std::vector<InfluenceGroup> groups = {}) {
        InfluenceDefinition def;
        def.name = name;
        def.parentName = parent;
        def.groups = std::move(groups);
        influences_.push_back(std::move(def));
    }
};

InfluenceGroup Group(uint32_t chunk, std::vector<std::pair<uint32_t, float>> records) {
    InfluenceGroup g;
    g.chunk = chunk;
    for (auto [v, w] : records) {
        InfluenceRecord r;
        r.vertex = v;
        r.weight = w;
        g.records.push_back(r);
    }
    return g;
}

// Copies four bytes of one vertex out of a stream whose elements lie stride bytes apart. The item
// has to exist in the chunk, as the array is used without a check.
std::array<uint8_t, 4> Bytes4(GeometryChunk* chunk, uint32_t item, uint32_t v) {
    std::array<uint8_t, 4> out{};
    GeometryChunk::ItemArray a = chunk->GetItemArray(item);
    std::memcpy(out.data(), a.data + size_t{v} * a.stride, 4);
    return out;
}

std::vector<float> Floats(GeometryChunk* chunk, uint32_t count, uint32_t v) {
    std::vector<float> out(count);
    // Float weight streams are told apart by item number: one to four floats live in items 5 to 8,
    // so a count of 3 reads item 7.
    GeometryChunk::ItemArray a = chunk->GetItemArray(4 + count);
    std::memcpy(out.data(), a.data + size_t{v} * a.stride, 4 * count);
    return out;
}

TEST(MeshSkinning, BlendIndicesAndWeightsPerStreamKind) {
    // Ends the index list when a vertex uses fewer slots than it has. The rows with all four slots
    // used, and the one-float rows, carry no such mark.
    constexpr uint8_t F = 0xFE;
    struct Case {
        uint32_t floats;  // 0: packed bytes
        uint32_t influences;
        std::array<uint8_t, 4> index;
        std::array<uint8_t, 4> packed;  // packed case
        std::vector<float> weights;     // float cases
    };
    // Bone b appears as index 3 * b, and a packed weight is the weight times 255, so 0.4 gives
    // 102. When a vertex has more influences than its stream has room for, filling starts again at
    // slot 0 with the rest cleared: three floats and five influences first hold bones 0 to 2, then
    // restart and end as {9, 12, F, 0} with weights 0.8, 1.0 and 0.
    const Case cases[] = {
        {0, 1, {0, F, 0, 0}, {51, 0, 0, 0}, {}},
        {0, 2, {0, 3, F, 0}, {51, 102, 0, 0}, {}},
        {0, 3, {0, 3, 6, F}, {51, 102, 153, 0}, {}},
        {0, 4, {0, 3, 6, 9}, {51, 102, 153, 204}, {}},
        {0, 5, {12, F, 0, 0}, {255, 0, 0, 0}, {}},
        {1, 1, {0, 0, 0, 0}, {}, {0.2f}},
        {1, 3, {6, 0, 0, 0}, {}, {0.6f}},
        {1, 5, {12, 0, 0, 0}, {}, {1.0f}},
        {2, 2, {0, 3, F, 0}, {}, {0.2f, 0.4f}},
        {2, 3, {6, F, 0, 0}, {}, {0.6f, 0.0f}},
        {2, 4, {6, 9, F, 0}, {}, {0.6f, 0.8f}},
        {3, 3, {0, 3, 6, F}, {}, {0.2f, 0.4f, 0.6f}},
        {3, 4, {9, F, 0, 0}, {}, {0.8f, 0.0f, 0.0f}},
        {3, 5, {9, 12, F, 0}, {}, {0.8f, 1.0f, 0.0f}},
        {4, 1, {0, F, 0, 0}, {}, {0.2f, 0, 0, 0}},
        {4, 4, {0, 3, 6, 9}, {}, {0.2f, 0.4f, 0.6f, 0.8f}},
        {4, 5, {12, F, 0, 0}, {}, {1.0f, 0, 0, 0}},
    };
    const float w[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.floats << " floats, " << c.influences << " influences");
        SkinRig rig;
        GeometryChunk* chunk = rig.AddChunk(2, c.floats);
        // Each bone touches vertex 1 only, so vertex 0 can show that the streams start out zeroed
        // and that writes land on the right element.
        for (uint32_t b = 0; b < c.influences; ++b) rig.AddBone("b" + std::to_string(b), b ? "b0" : "", {Group(0, {{1, w[b]}})});
        ASSERT_EQ(rig.PrepareSkinning(), RES_OK);
        EXPECT_EQ(Bytes4(chunk, 10, 1), c.index);
        if (c.floats == 0) {
            EXPECT_EQ(Bytes4(chunk, 9, 1), c.packed);
        } else {
            EXPECT_EQ(Floats(chunk, c.floats, 1), c.weights);
        }
        EXPECT_EQ(Bytes4(chunk, 10, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // vertex 0 untouched
    }
}

TEST(MeshSkinning, WeightsClampedAndGroupsOutsideSkipped) {
    SkinRig rig;
    GeometryChunk* chunk = rig.AddChunk(3, 0);
    // The weights 1.5 and -2 lie outside 0 to 1 and are expected as bytes 255 and 0. Vertex 7 does
    // not exist in a chunk of three vertices, yet the call still has to succeed.
    rig.AddBone("r", "", {Group(0, {{0, 1.5f}, {1, -2.0f}, {7, 1.0f}}), Group(1, {{0, 0.5f}})});
    ASSERT_EQ(rig.PrepareSkinning(), RES_OK);
    EXPECT_EQ(Bytes4(chunk, 9, 0)[0], 255);
    EXPECT_EQ(Bytes4(chunk, 9, 1)[0], 0);
    EXPECT_EQ(chunk->GetInfluenceMatrices(), (std::vector<uint32_t>{0}));  // chunk 1 == count: skipped
    EXPECT_EQ(rig.GetChunkMaxInfluences(0), 1u);
}

TEST(MeshSkinning, MoreSlotsThanAnIndexByteHoldsIsADataError) {
    SkinRig rig;
    rig.AddChunk(1, 0);
    // All 86 bones act on one vertex. With three per bone, the last would need index 85 * 3 = 255,
    // which is above the 0xFE end mark.
    for (int b = 0; b < 86; ++b) rig.AddBone("b" + std::to_string(b), b ? "b0" : "", {Group(0, {{0, 0.1f}})});
    EXPECT_EQ(rig.PrepareSkinning(), RES_FILE_DATA_ERROR);
}

TEST(MeshSkinning, MaxInfluencesCountsRecordsPerVertex) {
    SkinRig rig;
    rig.AddChunk(4, 0);
    rig.AddBone("r", "", {Group(0, {{0, 1}, {1, 1}, {9, 1}})});
    // Vertex 1 gets one record from "r" and two from "a", whose groups both name chunk 0, which
    // makes 3. Vertex 9 is outside the chunk, and a chunk number that does not exist answers 0.
    rig.AddBone("a", "r", {Group(0, {{1, 1}}), Group(0, {{1, 1}})});
    EXPECT_EQ(rig.GetChunkMaxInfluences(0), 3u);
    EXPECT_EQ(rig.GetChunkMaxInfluences(1), 0u);
}

std::vector<std::string> ChildNames(const Particle* p) {
    std::vector<std::string> out;
    for (const auto& c : p->GetChildren()) out.push_back(c->GetName());
    return out;
}

TEST(MeshSkeletonBuild, ParentsByNameMissingParentsGoToTheRoot) {
    SkinRig rig;
    rig.AddBone("R", "");
    rig.AddBone("A", "R");
    // No influence is called "H", so "L" hangs from the root, and its stored parentName is
    // rewritten to match the tree.
    rig.AddBone("L", "H");
    rig.AddBone("S", "");  // a second root becomes a child of the first
    rig.BuildSkeleton();
    ParticleBone* root = rig.GetSkeletonRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "R");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "L", "S"}));
    EXPECT_EQ(rig.GetInfluences()[2].parentName, "R");
    EXPECT_EQ(rig.GetInfluences()[3].parentName, "R");
}

TEST(MeshSkeletonBuild, CyclesEndAtTheRootAndNoRootKeepsTheFileSkeleton) {
    SkinRig rig;
    rig.AddBone("R", "");
    // X and Y name each other. The loop is cut at X, which goes to the root and keeps Y as its
    // child, while Z, its own parent, goes straight to the root.
    rig.AddBone("X", "Y");
    rig.AddBone("Y", "X");
    rig.AddBone("Z", "Z");
    rig.BuildSkeleton();
    ParticleBone* root = rig.GetSkeletonRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"X", "Z"}));
    EXPECT_EQ(ChildNames(root->GetChildren()[0].get()), (std::vector<std::string>{"Y"}));

    // A SKEL skeleton stays when no influence definition is a root.
    testing::QofrFixture w;
    w.Begin("SKEL", 100);
    testing::WriteBone(w, {100, "file-root", {0, 0, 0}, {}});
    SkinRig fromFile;
    fromFile.GetFileData().Assign(w.Finish());
    // The file skeleton has to be read before BuildSkeleton runs, or there would be nothing to
    // keep.
    ASSERT_EQ(fromFile.ReadSkeleton(fromFile.GetFileData()), RES_OK);
    fromFile.AddBone("A", "B");
    fromFile.AddBone("B", "A");
    fromFile.BuildSkeleton();
    ASSERT_NE(fromFile.GetSkeletonRoot(), nullptr);
    EXPECT_EQ(fromFile.GetSkeletonRoot()->GetName(), "file-root");
}

} // namespace
} // namespace Vex
