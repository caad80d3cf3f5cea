/*
 * Checks binding, cloning, skinning and chunk merging on single-triangle meshes whose results can
 * be worked out by hand. The fixture fills one definition as either a hardware-skinned or a
 * software-skinned mesh, and Bind then makes instances from it. Hardware tests compare slot
 * numbers, blend bytes and the addresses of bone matrices, while software tests compare vertex
 * positions and the records kept with each bone. The merging tests bring in a second mesh that
 * numbers its bones differently or has bones the first one lacks, and also check that a refusal
 * changes nothing.
 */
#include "media/mesh/dynamic_indexed_mesh_instance.h"

#include <cstring>

#include <gtest/gtest.h>

#include "media/mesh/mesh_instance_test_support.h"
#include "vex/gfx/programs.h"
#include "vex/scene/render_kernel.h"

namespace Vex {
namespace {

using instance_test::FixtureDefinition;
using instance_test::MakeChunk;
using instance_test::PositionOf;

// Chunks made with this hint have item 10, the blend bytes that hardware skinning reads. Chunks
// made without it do not.
StandardChunkHint HardwareHint() {
    StandardChunkHint hint;
    hint.flags = StandardChunkHint::kSkinned;
    return hint;
}

// Needs a chunk with item 10, since the array is used without a check.
void SetBlend(GeometryChunk* chunk, uint32_t v, std::array<uint8_t, 4> bytes) {
    GeometryChunk::ItemArray a = chunk->GetItemArray(10);
    std::memcpy(a.data + size_t{v} * a.stride, bytes.data(), 4);
}

std::array<uint8_t, 4> Blend(GeometryChunk* chunk, uint32_t v) {
    std::array<uint8_t, 4> out{};
    GeometryChunk::ItemArray a = chunk->GetItemArray(10);
    std::memcpy(out.data(), a.data + size_t{v} * a.stride, 4);
    return out;
}

InfluenceDefinition Bone(const std::string& name, const std::string& parent, Vector3 position,
                         std::vector<InfluenceGroup> groups = {}) {
    return {name, parent, position, Matrix3{}, std::move(groups)};
}

// The names must equal those of the bones in the definition, because records and skeleton
// particles are paired by name.
std::unique_ptr<ParticleBone> Skeleton() {
    auto root = std::make_unique<ParticleBone>("root");
    auto arm = std::make_unique<ParticleBone>("arm");
    arm->SetPosition({2, 0, 0});
    root->AddChild(std::move(arm));
    return root;
}

const std::vector<Vector3> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

class DynamicMeshInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { kernel.GetDisplay()->SetRecording(true); }

    // A hardware-skinned mesh: bones "root" and "arm", one chunk with slots for both.
    void MakeHardware() {
        GeometryChunk* chunk = MakeChunk("hw", kTriangle, {0, 1, 2}, kPrimitiveTriangleList, -1, HardwareHint());
        // Bone numbers 0 and 1 land in slots 0 and 1, so slot 1 is the arm's throughout the
        // hardware tests.
        chunk->AddInfluenceMatrix(0);
        chunk->AddInfluenceMatrix(1);
        def.AddChunk(chunk);
        def.AddBone(Bone("root", "", {}));
        def.AddBone(Bone("arm", "root", {2, 0, 0}));
        def.SetHardware(true);
        def.SetSkeletonRoot(Skeleton());
    }

    // A software-skinned mesh: vertex 0 on the arm with offset (1, 0, 0), vertex 1 on the root.
    void MakeSoftware() {
        def.AddChunk(MakeChunk("sw", kTriangle, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
        // A group names its chunk and then its records of vertex, weight and offset. Here vertex 1
        // of chunk 0 follows the root at full weight, 5 along z. Vertex 2 is left without any
        // record.
        def.AddBone(Bone("root", "", {}, {{0, {{1, 1.0f, {0, 0, 5}}}}}));
        def.AddBone(Bone("arm", "root", {2, 0, 0}, {{0, {{0, 1.0f, {1, 0, 0}}}}}));
        def.SetSkeletonRoot(Skeleton());
    }

    // One of the Make functions must have filled `def` first. The null resource is simply skipped.
    // Each call gives a separate instance of the same definition.
    std::unique_ptr<KorvalDynamicIndexedMeshInstance> Bind() {
        auto instance = std::make_unique<KorvalDynamicIndexedMeshInstance>(&kernel);
        instance->InitFromResource(nullptr, &def);
        return instance;
    }

    RenderKernel kernel{nullptr, 8.0f};
    FixtureDefinition def;
};

TEST_F(DynamicMeshInstanceTest, BindingGivesTheInstanceItsOwnSkeletonAndChunks) {
    MakeHardware();
    auto instance = Bind();
    EXPECT_EQ(instance->GetID(), 18);
    // Both bases are given the skeleton, so the call names the one it asks.
    Particle* skeleton = instance->KorvalInfluenceMesh::GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetParent(), instance.get());
    EXPECT_NE(skeleton, def.GetSkeletonRoot());
    EXPECT_EQ(instance->GetBone(1)->particle, instance->FindByName("arm"));
    EXPECT_TRUE(instance->GetChunkBones().IsEmpty());

    // The bone matrices reach the instance's own chunk; the definition's stays unbound.
    GeometryChunk* own = instance->GetChunk(0);
    ASSERT_NE(own, def.GetChunk(0));
    // Comparing addresses shows that the slot refers to this instance's bone, which equal matrix
    // values could not.
    EXPECT_EQ(own->GetInfluenceMatrix(1), &instance->GetBone(1)->skinning);
    EXPECT_EQ(def.GetChunk(0)->GetInfluenceMatrix(1), nullptr);
}

TEST_F(DynamicMeshInstanceTest, AClonesBonesFollowOnlyTheClonesSkeleton) {
    MakeHardware();
    auto instance = Bind();
    auto clone = instance->CreateInstance();
    auto* copy = static_cast<KorvalDynamicIndexedMeshInstance*>(clone.get());
    EXPECT_EQ(copy->GetID(), 18);
    ASSERT_NE(copy->GetChunk(0), instance->GetChunk(0));
    EXPECT_EQ(copy->GetChunk(0)->GetInfluenceMatrix(1), &copy->GetBone(1)->skinning);
    EXPECT_EQ(instance->GetChunk(0)->GetInfluenceMatrix(1), &instance->GetBone(1)->skinning);
    EXPECT_EQ(copy->GetBone(1)->particle, copy->FindByName("arm"));

    // Only the clone's arm moves, by 1 along z. If the clone's bones still followed the first
    // skeleton, its matrix would not change.
    copy->FindByName("arm")->SetPosition({2, 0, 1});
    Display* display = kernel.GetDisplay();
    display->SetFrameNumber(1);
    DisplayMatrix m = kIdentityMatrix;
    instance->Render(display, nullptr, m);
    // Render takes the matrix by non-const reference, so the second call starts from a fresh one.
    m = kIdentityMatrix;
    copy->Render(display, nullptr, m);
    // Element 14 is the z translation: 1 for the clone's moved arm and 0 for the arm left at (2,
    // 0, 0).
    EXPECT_FLOAT_EQ(copy->GetChunk(0)->GetInfluenceMatrix(1)->m[14], 1.0f);
    EXPECT_FLOAT_EQ(instance->GetChunk(0)->GetInfluenceMatrix(1)->m[14], 0.0f);
}

TEST_F(DynamicMeshInstanceTest, SkinsOncePerFrameBeforeDrawing) {
    MakeSoftware();
    auto instance = Bind();
    Display* display = kernel.GetDisplay();
    display->SetFrameNumber(5);
    DisplayMatrix m = kIdentityMatrix;
    instance->Render(display, nullptr, m);
    // Vertex 0 is the arm's (2, 0, 0) plus its offset (1, 0, 0), and vertex 1 is the root's origin
    // plus (0, 0, 5). Vertex 2 has no record, so it ends at the origin and not at its source
    // position (0, 1, 0).
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 0), (Vector3{3, 0, 0}));
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 1), (Vector3{0, 0, 5}));
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 2), (Vector3{0, 0, 0}));

    // The arm moves within frame 5, so the next draw must still show the old position.
    instance->FindByName("arm")->SetPosition({4, 0, 0});
    instance->RenderChunks(display, nullptr, kIdentityMatrix, false);
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 0), (Vector3{3, 0, 0}));  // frame 5 was skinned already
    display->SetFrameNumber(6);
    instance->RenderChunks(display, nullptr, kIdentityMatrix, false);
    // A new frame number lets the move through: 4 for the arm plus 1 for the offset.
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 0), (Vector3{5, 0, 0}));
}

TEST_F(DynamicMeshInstanceTest, ASoftwareSkinnedCloneWritesOnlyItsOwnPositions) {
    MakeSoftware();
    auto instance = Bind();
    auto clone = instance->CreateInstance();
    auto* copy = static_cast<KorvalDynamicIndexedMeshInstance*>(clone.get());
    // Item 1 holds the positions that software skinning writes.
    ASSERT_NE(copy->GetChunk(0)->GetItemArray(1).data, instance->GetChunk(0)->GetItemArray(1).data);
    copy->FindByName("arm")->SetPosition({7, 0, 0});
    // The clone is skinned first on purpose: with a shared array the instance's pass would
    // overwrite the clone's 8 with 3.
    copy->Skin(copy->GetChunkCount(), copy->GetChunkArray()->Data(), 1, 0);
    instance->Skin(instance->GetChunkCount(), instance->GetChunkArray()->Data(), 1, 0);
    EXPECT_EQ(PositionOf(copy->GetChunk(0), 0), (Vector3{8, 0, 0}));
    EXPECT_EQ(PositionOf(instance->GetChunk(0), 0), (Vector3{3, 0, 0}));
    EXPECT_EQ(PositionOf(def.GetChunk(0), 0), (Vector3{0, 0, 0}));  // the definition's are kept
}

TEST(DynamicMeshBlendIndices, RemapStopsAtTheFirstByteOutOfRange) {
    RefPtr<GeometryChunk> chunk =
        RefPtr<GeometryChunk>::Adopting(MakeChunk("hw", kTriangle, {}, kPrimitiveTriangleList, -1, HardwareHint()));
    chunk->AddInfluenceMatrix(4);
    chunk->AddInfluenceMatrix(9);
    // Bytes 0, 3, 6 and 9 stand for slots 0 to 3, but the chunk has only two matrices. The bone
    // numbers 4 and 9 above play no part in the remapping.
    for (uint32_t v = 0; v < 3; ++v) SetBlend(chunk.Get(), v, {0, 3, 6, 9});
    // With map {2, 0}, byte 0 is slot 0 and becomes 2 * 3 = 6, and byte 3 is slot 1 and becomes 0.
    // Byte 6 is slot 2, which is out of range, so it and the 9 after it stay.
    ASSERT_TRUE(KorvalDynamicIndexedMeshInstance::RemapBlendIndices(1, *chunk, {2, 0}));
    EXPECT_EQ(Blend(chunk.Get(), 0), (std::array<uint8_t, 4>{0, 3, 6, 9}));  // before the first vertex
    EXPECT_EQ(Blend(chunk.Get(), 1), (std::array<uint8_t, 4>{6, 0, 6, 9}));
    EXPECT_EQ(Blend(chunk.Get(), 2), (std::array<uint8_t, 4>{6, 0, 6, 9}));
    // Vertex 3 is one past the last of three, so there is nothing to remap and the call refuses.
    EXPECT_FALSE(KorvalDynamicIndexedMeshInstance::RemapBlendIndices(3, *chunk, {2, 0}));
    RefPtr<GeometryChunk> plain = RefPtr<GeometryChunk>::Adopting(MakeChunk("p", kTriangle, {}, kPrimitiveTriangleList));
    // This chunk was made without the skinning hint and has no blend bytes.
    EXPECT_FALSE(KorvalDynamicIndexedMeshInstance::RemapBlendIndices(0, *plain, {0}));
}

// The other mesh: bones in another order ("arm" is its bone 0), one hardware chunk whose
// slot 0 stands for its bone 0.
struct OtherHardwareMesh {
    OtherHardwareMesh() {
        // The arm is bone 0 here but bone 1 in the fixture, so matching by number would pick the
        // root. The fixture has no "tail", which serves the refusal check.
        std::vector<InfluenceDefinition> bones{Bone("arm", "root", {}), Bone("root", "", {}), Bone("tail", "root", {})};
        // No chunks are passed, so only the bone records are filled and the chunk below stays
        // unbound.
        mesh.InitFromDefinition(3, bones, true, 0, nullptr);
        chunk = RefPtr<GeometryChunk>::Adopting(
            MakeChunk("other", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 1, 2}, kPrimitiveTriangleList, -1, HardwareHint()));
        chunk->AddInfluenceMatrix(0);
        for (uint32_t v = 0; v < 3; ++v) SetBlend(chunk.Get(), v, {0, 0, 0, 0});
    }
    KorvalInfluenceMesh mesh;
    RefPtr<GeometryChunk> chunk;
};

TEST_F(DynamicMeshInstanceTest, AddSkinnedChunkRebindsHardwareBonesByName) {
    MakeHardware();
    auto instance = Bind();
    OtherHardwareMesh other;
    auto* material = new Material("other", "onetex");
    ASSERT_TRUE(instance->AddSkinnedChunk(other.chunk.Get(), material, &other.mesh, 0));
    ASSERT_EQ(instance->GetChunkCount(), 2u);
    GeometryChunk* added = instance->GetChunk(1);
    EXPECT_NE(added, other.chunk.Get());
    EXPECT_EQ(added->GetInfluenceMatrices(), (std::vector<uint32_t>{1}));  // this mesh's "arm"
    EXPECT_EQ(added->GetInfluenceMatrix(0), &instance->GetBone(1)->skinning);
    // Slot 0 led to the source's bone 0, "arm", which is bone 1 here. The slots were rebuilt, so
    // it is again the only one, slot 0, and the bytes stay 0.
    EXPECT_EQ(Blend(added, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Blend(other.chunk.Get(), 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(instance->GetMaterial(1), material);
    EXPECT_TRUE(added->IsVertexDataDirty());

    // A bone this mesh lacks ("tail"), a chunk of the other kind and a missing source refuse.
    RefPtr<GeometryChunk> tail = RefPtr<GeometryChunk>::Adopting(other.chunk->CreateInstance());
    // Leaves the copy with a single slot that names source bone 2, "tail".
    tail->ResetMatrixArray();
    tail->AddInfluenceMatrix(2);
    EXPECT_FALSE(instance->AddSkinnedChunk(tail.Get(), material, &other.mesh, 0));
    // The instance's first chunk is hardware-skinned, so a chunk with the software flag does not
    // match it.
    RefPtr<GeometryChunk> software = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("sw", kTriangle, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
    EXPECT_FALSE(instance->AddSkinnedChunk(software.Get(), material, &other.mesh, 0));
    EXPECT_FALSE(instance->AddSkinnedChunk(other.chunk.Get(), material, nullptr, 0));
    EXPECT_EQ(instance->GetChunkCount(), 2u);
    // Gives up the test's own reference. The instance took another when the chunk was added.
    material->Release();
}

TEST_F(DynamicMeshInstanceTest, AddSkinnedChunkCopiesSoftwareGroupsAndRollsThemBackOnFailure) {
    MakeSoftware();
    auto instance = Bind();
    KorvalInfluenceMesh source;
    // The source group names chunk 3, the index passed as `sourceChunk`. The added chunk is number
    // 1 in this instance, so the group must be renumbered from 3 to 1.
    std::vector<InfluenceDefinition> bones{Bone("arm", "", {}, {{3, {{0, 1.0f, {0, 1, 0}}}}})};
    source.InitFromDefinition(1, bones, false, 0, nullptr);
    RefPtr<GeometryChunk> chunk = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("sw2", kTriangle, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
    ASSERT_TRUE(instance->AddSkinnedChunk(chunk.Get(), nullptr, &source, 3));
    const auto& groups = instance->GetBone(1)->sets[0].groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].chunk, 1u);
    EXPECT_EQ(groups[1].records[0].extra[1], 1.0f);

    // The new chunk is skinned with the rest: the arm's origin (2, 0, 0) plus (0, 1, 0).
    instance->Skin(instance->GetChunkCount(), instance->GetChunkArray()->Data(), 0, 0);
    EXPECT_EQ(PositionOf(instance->GetChunk(1), 0), (Vector3{2, 1, 0}));

    KorvalInfluenceMesh unknown;
    // The order matters: "arm" exists here and its group is taken first, then "wing" is not found.
    // Only then is there something to put back.
    std::vector<InfluenceDefinition> more{Bone("arm", "", {}, {{3, {{0, 1.0f, {}}}}}), Bone("wing", "arm", {}, {{3, {{1, 1.0f, {}}}}})};
    unknown.InitFromDefinition(2, more, false, 0, nullptr);
    EXPECT_FALSE(instance->AddSkinnedChunk(chunk.Get(), nullptr, &unknown, 3));
    EXPECT_EQ(instance->GetChunkCount(), 2u);
    EXPECT_EQ(instance->GetBone(1)->sets[0].groups.size(), 2u);  // the arm's group was taken back
}

TEST_F(DynamicMeshInstanceTest, AppendSkinnedToChunkHonoursTheVertexProgramsMatrixCapacity) {
    MakeHardware();
    auto instance = Bind();
    OtherHardwareMesh other;
    // Room for two matrices (registers 10 to 16): the chunk's two bones fit, nothing more.
    auto* program = new GpuProgram("skin", "");
    program->SetMatrixRange(10, 16);
    def.GetChunk(0)->SetVertexProgram(0, program);
    // Bound after the program was set, so its chunk carries the program. `instance` was bound
    // earlier and its chunk has none, which a later check relies on.
    auto refreshed = Bind();
    // "arm" is bound already, so the append fits; its vertices' blend bytes are remapped.
    ASSERT_TRUE(refreshed->AppendSkinnedToChunk(other.chunk.Get(), 0, &other.mesh, 0));
    GeometryChunk* grown = refreshed->GetChunk(0);
    EXPECT_EQ(grown->GetVertexCount(), 6u);
    // The count stays at 2 because the arm already had slot 1 and no new slot was needed.
    EXPECT_EQ(grown->GetInfluenceMatrixCount(), 2u);
    // The source bytes were 0, slot 0 for the arm. That maps to slot 1 here, and 1 * 3 = 3.
    EXPECT_EQ(Blend(grown, 3), (std::array<uint8_t, 4>{3, 3, 3, 3}));  // slot 1 = "arm"
    EXPECT_EQ(Blend(grown, 0), Blend(def.GetChunk(0), 0));             // the old vertices keep theirs
    EXPECT_EQ(grown->GetInfluenceMatrix(1), &refreshed->GetBone(1)->skinning);
    EXPECT_EQ(def.GetChunk(0)->GetVertexCount(), 3u);

    // (13 - 10) / 3 = 1, fewer than the two matrices the merged chunk needs. The chunk shares this
    // program, so the new range applies to it at once.
    program->SetMatrixRange(10, 13);  // one matrix only
    EXPECT_FALSE(refreshed->AppendSkinnedToChunk(other.chunk.Get(), 0, &other.mesh, 0));
    // The refused append worked on a copy, so the chunk from the first append is still in place.
    EXPECT_EQ(refreshed->GetChunk(0), grown);
    def.GetChunk(0)->SetVertexProgram(0, nullptr);
    EXPECT_FALSE(instance->AppendSkinnedToChunk(other.chunk.Get(), 0, &other.mesh, 0));  // no program
    EXPECT_FALSE(instance->AppendSkinnedToChunk(other.chunk.Get(), 1, &other.mesh, 0));  // no chunk 1
    program->Release();
}

TEST_F(DynamicMeshInstanceTest, AppendSkinnedToChunkMergesSoftwareRecordsBehindTheOldVertices) {
    MakeSoftware();
    auto instance = Bind();
    KorvalInfluenceMesh source;
    // The source lists "arm" before "root", the reverse of the fixture, so the records reach the
    // right bones only by name.
    std::vector<InfluenceDefinition> bones{Bone("arm", "", {}, {{0, {{2, 0.5f, {}}}}}), Bone("root", "arm", {}, {{0, {{1, 1.0f, {}}}}})};
    source.InitFromDefinition(2, bones, false, 0, nullptr);
    RefPtr<GeometryChunk> chunk = RefPtr<GeometryChunk>::Adopting(
        MakeChunk("more", kTriangle, {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned));
    ASSERT_TRUE(instance->AppendSkinnedToChunk(chunk.Get(), 0, &source, 0));
    EXPECT_EQ(instance->GetChunk(0)->GetVertexCount(), 6u);
    const auto& arm = instance->GetBone(1)->sets[0].groups;
    // The arm already had a group for chunk 0, so the new record joins it and no second group
    // appears.
    ASSERT_EQ(arm.size(), 1u);
    ASSERT_EQ(arm[0].records.size(), 2u);
    // Three old vertices come first, so the source's vertex 2 becomes 5, and the root's vertex 1
    // becomes 4.
    EXPECT_EQ(arm[0].records[1].vertex, 5u);
    EXPECT_EQ(instance->GetBone(0)->sets[0].groups[0].records[1].vertex, 4u);
}

} // namespace
} // namespace Vex
