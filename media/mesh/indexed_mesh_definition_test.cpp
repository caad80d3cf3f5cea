/*
 * Loads mesh files built in memory through MeshEnvironment and checks the definition that results,
 * or the error code when the bytes are refused. Quad and SkinnedFile supply small geometry whose
 * totals, bounds and weights can be worked out by hand. Each test presets the result to -1, so a
 * load that never wrote it would fail the comparison. A definition is inspected after its result
 * has been asserted as RES_OK, because the getters need a mesh that was read.
 */
#include "media/mesh/indexed_mesh_definition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/mesh/mesh_test_support.h"
#include "vex/testing/qofr_fixture.h"

namespace Vex {
namespace {

using namespace testing;
using namespace mesh_test;

// Two triangles sharing the edge 0-2. The corners run from x0 to x0 + 2 in x and from 0 to 1 in y,
// and the last one is pulled down to z = -3. The four points are therefore not coplanar and the
// box tests have depth to cover. Different x0 values let a test tell which quad a vertex came
// from.
GeomFixture Quad(float x0) {
    GeomFixture g = GeomFixture::Triangle();
    g.positions = {x0, 0, 0, x0 + 2, 0, 0, x0 + 2, 1, 0, x0, 1, -3};
    g.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

TEST(IndexedMeshFile, EmptyChunksAreDroppedWithTheirBoneNames) {
    GeomFixture a = Quad(0), empty = Quad(5), c = Quad(10);
    a.boneName = "first";
    empty.boneName = "middle";
    // The vertices stay and only the indices go, so the chunk is dropped for having no faces, not
    // for lacking vertices.
    empty.indices.clear();
    c.boneName = "third";
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(IndexedMeshFile({a, empty, c}), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_EQ(def->GetChunkCount(), 2u);
    // Names must be removed together with their chunks. If "middle" stayed, chunk 1 would be
    // paired with the wrong bone.
    EXPECT_EQ(def->GetChunkBoneNames(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(def->GetMaterials().size(), 2u);
    // The first vertex at x = 10 shows that slot 1 now holds the third quad, not the emptied one
    // at x = 5.
    EXPECT_EQ(Vec(def->GetChunk(1), 1, 0), (Vector3{10, 0, 0}));
    // Two kept quads give 2 * 4 = 8 vertices and 2 * 2 = 4 faces. The largest x is 10 + 2 = 12.
    EXPECT_EQ(def->GetVertexTotal(), 8u);
    EXPECT_EQ(def->GetFaceTotal(), 4u);
    EXPECT_EQ(def->GetBoundsMin(), (Vector3{0, 0, -3}));
    EXPECT_EQ(def->GetBoundsMax(), (Vector3{12, 1, 0}));
    EXPECT_EQ(def->GetFileData().Size(), 0);  // released after the read

    // The oriented box holds every vertex of both kept chunks.
    const OrientedBox& box = def->GetOrientedBox();
    ASSERT_FALSE(box.IsZero());
    const float e[3] = {box.halfExtent.x, box.halfExtent.y, box.halfExtent.z};
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t v = 0; v < 4; ++v) {
            const Vector3 d = Vec(def->GetChunk(c), 1, v) - box.centre;
            for (int k = 0; k < 3; ++k) {
                const Vector3& a = box.axes[k];
                // Projects the offset from the centre onto each box axis. The small allowance
                // absorbs float rounding for vertices that lie on a box face.
                EXPECT_LE(std::fabs(d.x * a.x + d.y * a.y + d.z * a.z), e[k] + 1e-3f);
            }
        }
    }
}

TEST(IndexedMeshFile, ContainerSizeMustMatchExactly) {
    const std::vector<uint8_t> good = IndexedMeshFile({Quad(0)});
    MeshEnvironment env;
    int32_t result = -1;
    env.Load(good, result);
    EXPECT_EQ(result, RES_OK);

    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The size at offset 4 is raised along with the buffer, so header and buffer agree about the
    // extra byte. The load must still fail, because the contents no longer fill the container.
    longer[4] += 1;
    env.Load(longer, result);
    EXPECT_EQ(result, RES_FILE_FORMAT_ERROR);

    std::vector<uint8_t> shortSize = good;
    // Here the buffer is intact and only the declared size is one too small.
    shortSize[4] -= 1;
    env.Load(shortSize, result);
    EXPECT_EQ(result, RES_FILE_FORMAT_ERROR);

    env.Load({}, result);
    EXPECT_EQ(result, RES_FILE_OPEN_ERROR);
    KorvalIndexedMeshDefinition def;
    // The bytes are put in place by hand because ReadIndexedMesh is called directly, without the
    // environment's Load. The null argument is then what decides the result.
    def.GetFileData().Assign(good);
    EXPECT_EQ(def.ReadIndexedMesh(&env.display, nullptr, &env.resource, "x", 0), RES_NO_MATERIAL_MANAGER);
}

// Builds a one-chunk file with three weights per vertex. Vertex 0 is shared by three bones with
// 0.5 + 0.25 + 0.25 = 1, and vertex 1 belongs wholly to "R". The two flags leave out the bone
// influences or the attachment point, so a test can load the same geometry without a skeleton.
std::vector<uint8_t> SkinnedFile(uint32_t infoVersion, bool withInfl, bool withPoints) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, infoVersion, 1, 3, 3);
    GeomFixture g = Quad(0);
    g.weights = 3;
    WriteChunk(w, MatlFixture{}, g);
    if (withInfl) {
        WriteInfl(w, {{"R", "", {0, 0, 0}, {{0, {{0, 0.5f}, {1, 1.0f}}}}},
                      {"A", "R", {0, 1, 0}, {{0, {{0, 0.25f}}}}},
                      {"L", "H", {0, 2, 0}, {{0, {{0, 0.25f}}}}}});
    }
    if (withPoints) w.Begin("ATCH", 100).U32(1).Str("a.front").Identity3x3().Vec3(1, 2, 3).End();
    return w.Finish();
}

TEST(IndexedMeshFile, InfoVersionsDecideHardwareSkinning) {
    MeshEnvironment env;
    int32_t result = -1;
    auto v101 = env.Load(SkinnedFile(101, true, true), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_FALSE(v101->GetHardwareSkinning());
    // The file itself asks for three weights, yet a version 101 mesh falls back to software
    // skinning and reports none.
    EXPECT_EQ(v101->GetMaxWeightsPerVertex(), 0u);
    EXPECT_TRUE(v101->GetChunk(0)->GetHint().flags & StandardChunkHint::kSoftwareSkinning);

    for (uint32_t version : {103u, 104u}) {
        auto def = env.Load(SkinnedFile(version, true, true), result);
        ASSERT_EQ(result, RES_OK) << version;
        EXPECT_TRUE(def->GetHardwareSkinning());
        EXPECT_EQ(def->GetBoneLimit(), 24u);
        EXPECT_EQ(def->GetChunk(0)->GetHint().words[1], 24u);
        ASSERT_EQ(def->GetPoints().size(), 1u);
        EXPECT_EQ(def->GetPoints()[0].position, (Vector3{1, 2, 3}));
    }

    MeshLoadOptions software;
    // The same version that skins in hardware above is forced into software by the load options
    // alone.
    software.softwareAnimation = {1, 1};
    auto soft = env.Load(SkinnedFile(103, false, false), result, software);
    ASSERT_EQ(result, RES_OK);
    EXPECT_FALSE(soft->GetHardwareSkinning());
    EXPECT_EQ(soft->GetSkeletonRoot(), nullptr);  // no SKEL, INFL or ATCH is valid

    // This changes the display shared by all loads in the test, so it has to come after those that
    // expect hardware skinning.
    env.display.SetCapability(26, false);
    auto noCap = env.Load(SkinnedFile(103, false, false), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_FALSE(noCap->GetHardwareSkinning());
    EXPECT_EQ(noCap->GetBoneLimit(), 25u);
}

TEST(IndexedMeshFile, BoundsAndStretchOfDegenerateMeshes) {
    GeomFixture noVertices;
    MeshEnvironment env;
    int32_t result = -1;
    auto none = env.Load(IndexedMeshFile({noVertices}), result);
    ASSERT_EQ(result, RES_OK);
    // The fixture has no geometry at all. The load succeeds with zero chunks, and the bounds come
    // out as zero instead of the extreme start values of a min/max search.
    EXPECT_EQ(none->GetChunkCount(), 0u);
    EXPECT_EQ(none->GetBoundsMin(), (Vector3{0, 0, 0}));
    EXPECT_EQ(none->GetBoundsMax(), (Vector3{0, 0, 0}));
    EXPECT_EQ(none->GetTextureStretch(), 0.0f);
    EXPECT_TRUE(none->GetOrientedBox().IsZero());
    EXPECT_EQ(none->GetCollisionTree(), nullptr);

    GeomFixture flat = Quad(0);
    // All corners share one texture coordinate, so every edge has length 0 in texture space. The
    // stretch must be 0 and not the outcome of a division by zero.
    flat.uvs = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    auto same = env.Load(IndexedMeshFile({flat}), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_EQ(same->GetTextureStretch(), 0.0f);
}

TEST(IndexedMeshFile, TextureStretchOfAKnownQuad) {
    // Quad 2 x 1 in model space mapped onto the unit square, plus a stray index pair that is
    // not a whole triangle.
    GeomFixture g = Quad(0);
    g.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    // Eight indices make two triangles with two left over, and the leftover pair must not enter
    // the average.
    g.indices = {0, 1, 2, 0, 2, 3, 1, 2};
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(IndexedMeshFile({g}), result);
    ASSERT_EQ(result, RES_OK);
    // Triangle 1: e1 = 2, e2 = sqrt5, L1 = 1, L2 = sqrt2; triangle 2: e1 = sqrt5, e2 = 1,
    // L1 = sqrt2, L2 = 1.
    const double s5 = std::sqrt(5.0), s2 = std::sqrt(2.0);
    // Each weight is half the product of the triangle's two edge lengths: w1 is about 2.236 and w2
    // about 1.118.
    const double w1 = 2 * s5 * 0.5, w2 = s5 * 1 * 0.5;
    const double r[4] = {2.0, s5 / s2, s5 / s2, 1.0};
    const double sum = w1 * r[0] + w1 * r[1] + w2 * r[2] + w2 * r[3];
    const double average = sum / (2 * w1 + 2 * w2);
    // The average is about 10.893 / 6.708 = 1.624. Eight times that is near 13, so the smaller
    // value, 2, is the one compared.
    EXPECT_NEAR(def->GetTextureStretch(), std::min(2.0, 8 * average), 1e-5);
}

TEST(IndexedMeshFile, ChunkVersionsAndWrongTags) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    // Wraps a body in an "IDXM" container. The "LODM" case builds its own container because this
    // helper fixes the tag.
    auto file = [](auto body) {
        QofrFixture w;
        w.BeginContainer("IDXM");
        body(w);
        return w.Finish();
    };
    // Unknown info and CHNK versions give a version error, while a wrong tag, a wrong container or
    // a bad INFL version gives a format error. The huge count announces chunks that the file does
    // not contain.
    const Case cases[] = {
        {"info 99", file([](QofrFixture& w) { WriteInfo(w, 99, 0); }), RES_FILE_VERSION_ERROR},
        {"info 105", file([](QofrFixture& w) { WriteInfo(w, 105, 0); }), RES_FILE_VERSION_ERROR},
        {"chnk 101", file([](QofrFixture& w) { WriteInfo(w, 100, 1); w.Begin("CHNK", 101).Zeros(20).End(); }), RES_FILE_VERSION_ERROR},
        {"no chnk", file([](QofrFixture& w) { WriteInfo(w, 100, 1); w.Begin("CHNX", 100).Zeros(20).End(); }), RES_FILE_FORMAT_ERROR},
        {"lodm form", [] { QofrFixture w; w.BeginContainer("LODM"); return w.Finish(); }(), RES_FILE_FORMAT_ERROR},
        {"huge count", file([](QofrFixture& w) { WriteInfo(w, 100, 0x7FFFFFFF); }), RES_FILE_FORMAT_ERROR},
        {"infl 101", file([](QofrFixture& w) { WriteInfo(w, 100, 0); WriteInfl(w, {}, 101); }), RES_FILE_FORMAT_ERROR},
    };
    MeshEnvironment env;
    for (const Case& c : cases) {
        int32_t result = -1;
        env.Load(c.bytes, result);
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST(IndexedMeshFile, FaceNeighboursFollowTheirGeometry) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 100, 1);
    w.Begin("CHNK", 100).U32(0);
    WriteMatl(w, MatlFixture{});
    WriteGeom(w, Quad(0));
    // Three values per face: face 0 has face 1 across its first edge, face 1 has face 0 there, and
    // ~0 marks an edge without a neighbour. The block must be written before the End that closes
    // CHNK.
    w.Begin("NINF", 100).U32(1).U32(~0u).U32(~0u).U32(0).U32(~0u).U32(~0u).End();
    w.End();
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(w.Finish(), result);
    ASSERT_EQ(result, RES_OK);
    const auto& n = def->GetChunk(0)->GetFaceNeighborArray();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].face[0], 1u);
    EXPECT_EQ(n[1].face[0], 0u);
}

} // namespace
} // namespace Vex

#include "vex/scene/points.h"

namespace Vex {
namespace {

TEST(IndexedMeshFile, AttachmentPointsGoBelowTheSkeletonInItsFrame) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 103, 1);
    WriteChunk(w, MatlFixture{}, Quad(0));
    // Both "a.door" and "A.roof" are expected as children, so the prefix is matched without regard
    // to case.
    w.Begin("ATCH", 100).U32(3).Str("a.door").Identity3x3().Vec3(1, 2, 3);
    w.Str("A.roof").Identity3x3().Vec3(0, 5, 0).Str("light").Identity3x3().Vec3(4, 5, 6).End();
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(w.Finish(), result);
    ASSERT_EQ(result, RES_OK);

    ParticleStructure loose("instance");
    def->AttachPoints(loose);
    ASSERT_EQ(loose.GetChildren().size(), 2u);  // "light" is left to the instance
    EXPECT_EQ(loose.GetChildren()[0]->GetName(), "a.door");
    EXPECT_EQ(loose.GetChildren()[0]->GetPosition(), (Vector3{1, 2, 3}));

    // With a skeleton the points hang below it, converted into its frame: a root at (0, 1, 0)
    // turned a quarter about z.
    QofrFixture s;
    s.BeginContainer("IDXM");
    WriteInfo(s, 103, 0);
    s.Begin("SKEL", 100).Tag("BONE").U32(0).U32(100).Str("root").Vec3(0, 1, 0);
    const float h = std::sqrt(0.5f);
    s.Quat(0, 0, h, h).U32(0).End();
    s.Begin("ATCH", 100).U32(1).Str("a.door").Identity3x3().Vec3(1, 2, 3).End();
    std::vector<uint8_t> bytes = s.Finish();
    // The hand-written BONE's size was left 0; the reader does not use it.
    auto skinned = env.Load(bytes, result);
    ASSERT_EQ(result, RES_OK);
    ParticleStructure structure("instance");
    // The skeleton belongs to the definition, so the attached point is looked for below the
    // definition's own root afterwards.
    structure.SetSkeleton(skinned->GetSkeletonRoot());
    skinned->AttachPoints(structure);
    EXPECT_TRUE(structure.GetChildren().empty());
    ASSERT_EQ(skinned->GetSkeletonRoot()->GetChildren().size(), 1u);
    const Vector3 local = skinned->GetSkeletonRoot()->GetChildren()[0]->GetPosition();
    EXPECT_NEAR(local.x, 1.0f, 1e-5);   // (1, 1, 3) turned back a quarter: (1, -1, 3)
    EXPECT_NEAR(local.y, -1.0f, 1e-5);
    EXPECT_NEAR(local.z, 3.0f, 1e-5);
}

} // namespace
} // namespace Vex
