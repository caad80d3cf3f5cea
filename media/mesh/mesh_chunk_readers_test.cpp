/*
 * Feeds hand-built chunk bytes to the readers of KorvalIndexedMeshDefinition and checks the result
 * code, the file position left behind and the decoded data. The geometry and material tests go
 * through ReadMatlGeom, which writes a MATL and a GEOM, reads them in that order and keeps the
 * definition for inspection. The skeleton and point tests put their bytes into the definition's
 * own memory file and call one reader directly. Positions matter as much as data, because each
 * reader starts where the previous one stopped.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_test_support.h"
#include "vex/gfx/material.h"
#include "vex/testing/qofr_fixture.h"

namespace Vex {
namespace {

using namespace testing;
using namespace mesh_test;

// One MATL and one GEOM read straight through the chunk readers.
struct ChunkRead {
    int32_t result = 0;
    int64_t end = 0;  // position after GEOM
    int64_t size = 0;
    // Held by pointer, so the result can be returned without moving the definition. The file bytes
    // live inside it too, which lets a test look at them after the read.
    std::unique_ptr<KorvalIndexedMeshDefinition> def = std::make_unique<KorvalIndexedMeshDefinition>();
};

// The tail is written behind the GEOM chunk, so a test can tell whether the reader stops at the
// chunk's end or runs on.
ChunkRead ReadMatlGeom(const MatlFixture& m, const GeomFixture& g, const std::vector<uint8_t>& tail = {}) {
    QofrFixture w;
    WriteMatl(w, m);
    WriteGeom(w, g);
    w.Raw(tail);
    MeshEnvironment env;
    ChunkRead r;
    MemoryFile& file = r.def->GetFileData();
    file.Assign(w.Finish());
    r.size = file.Size();
    r.result = r.def->ReadMaterial(&env.materials, &env.resource, file, 0);
    // Geometry is read only after a good material, from the position ReadMaterial left. The last
    // argument is the vertex colour expected when the file supplies none.
    if (r.result == 0) r.result = r.def->ReadGeometry(&env.display, &env.resource, file, 0, 0xFF112233u);
    r.end = file.Tell();
    return r;
}

TEST(MeshGeometryChunk, VersionsAndFieldPresence) {
    struct Case {
        uint32_t version;
        int32_t result;
        bool readsSets, readsColours, readsBoneName;
    };
    // 100 and 202 lie just outside the accepted range of 101 to 201. Within it, 150 and 199 read
    // texture sets and colours, 200 and 201 read a bone name instead, and 101 reads none of the
    // three.
    const Case cases[] = {
        {100, RES_FILE_VERSION_ERROR, false, false, false}, {202, RES_FILE_VERSION_ERROR, false, false, false},
        {101, RES_OK, false, false, false},                 {150, RES_OK, true, true, false},
        {199, RES_OK, true, true, false},                   {200, RES_OK, false, false, true},
        {201, RES_OK, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        GeomFixture g = GeomFixture::Triangle(c.version);
        g.texSets = 2;
        // Two sets interleaved per vertex: (0,0) (5,5), then (1,0) (6,5), then (0,1) (5,6). Vertex
        // 1 of the first set is therefore (1,0), and vertex 2 of the second is (5,6).
        g.uvs = {0, 0, 5, 5, 1, 0, 6, 5, 0, 1, 5, 6};
        g.colours = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
        g.boneName = "spine";
        g.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        ChunkRead r = ReadMatlGeom(MatlFixture{}, g);
        ASSERT_EQ(r.result, c.result);
        if (c.result) continue;
        // Ending exactly at the file size shows that no field was skipped or read twice for this
        // version.
        EXPECT_EQ(r.end, r.size);
        GeometryChunk* chunk = r.def->GetChunk(0);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->GetHint().words[2], c.readsSets ? 2u : 1u);
        EXPECT_EQ(chunk->HasItem(16), c.readsSets);
        EXPECT_EQ(Vec(chunk, 1, 1), (Vector3{1, 0, 0}));
        EXPECT_EQ(Uv(chunk, 15, 1), (Vector2{1, 0}));
        if (c.readsSets) {
            EXPECT_EQ(Uv(chunk, 16, 2), (Vector2{5, 6}));
        }
        EXPECT_EQ(Vec(chunk, 4, 2), (Vector3{0, 0, 1}));
        EXPECT_EQ(U32At(chunk, 2, 1), c.readsColours ? 0x05060708u : 0xFF112233u);
        EXPECT_EQ(r.def->GetChunkBoneName(0), c.readsBoneName ? "spine" : "");
        EXPECT_EQ(*chunk->GetIndexArray(), (std::vector<uint16_t>{0, 1, 2}));
    }
}

TEST(MeshGeometryChunk, PrimitiveCodes) {
    // 0x24 is 4 with the 0x20 bit added and gives the same primitive as 4. 3 combines codes 1 and
    // 2 and is refused; -1 is only this table's mark for that.
    const std::pair<uint32_t, int32_t> codes[] = {{0, 5}, {1, 3}, {2, 4}, {4, 0}, {8, 1}, {16, 2}, {0x24, 0}, {3, -1}};
    for (auto [code, primitive] : codes) {
        SCOPED_TRACE(code);
        GeomFixture g = GeomFixture::Triangle();
        g.flags = code;
        ChunkRead r = ReadMatlGeom(MatlFixture{}, g);
        if (primitive < 0) {
            EXPECT_EQ(r.result, RES_FILE_FORMAT_ERROR);
        } else {
            ASSERT_EQ(r.result, RES_OK);
            EXPECT_EQ(r.def->GetChunk(0)->GetType(), primitive);
        }
    }
}

TEST(MeshGeometryChunk, DamagedFieldsAreFormatErrors) {
    GeomFixture badIndex = GeomFixture::Triangle();
    badIndex.indices = {0, 1, 3};  // equal to the vertex count
    EXPECT_EQ(ReadMatlGeom(MatlFixture{}, badIndex).result, RES_FILE_FORMAT_ERROR);

    // Eight texture sets is the limit: nine is refused, and eight below is still accepted.
    GeomFixture nineSets = GeomFixture::Triangle(150);
    nineSets.texSets = 9;
    EXPECT_EQ(ReadMatlGeom(MatlFixture{}, nineSets).result, RES_FILE_FORMAT_ERROR);
    GeomFixture eightSets = GeomFixture::Triangle(150);
    eightSets.texSets = 8;
    EXPECT_EQ(ReadMatlGeom(MatlFixture{}, eightSets).result, RES_OK);
}

TEST(MeshGeometryChunk, OversizeChunkJumpsToItsDeclaredEnd) {
    GeomFixture g = GeomFixture::Triangle();
    // The chunk is 12 bytes longer than its fields need. The reader has to land behind those
    // bytes, or the next tag would be looked for in the padding.
    g.padding = 12;
    const std::vector<uint8_t> next = {'N', 'E', 'X', 'T'};
    ChunkRead r = ReadMatlGeom(MatlFixture{}, g, next);
    ASSERT_EQ(r.result, RES_OK);
    // The four bytes of NEXT are all that follows, so the chunk ends at size minus 4.
    EXPECT_EQ(r.end, r.size - 4);
    EXPECT_EQ(std::memcmp(r.def->GetFileData().Data() + r.end, "NEXT", 4), 0);
}

TEST(MeshGeometryChunk, ExtraVectorsAndFaceNormals) {
    GeomFixture g = GeomFixture::Triangle(201);
    g.extraStreams = 1;
    // One extra vector per vertex, so vertex 2 gets (7, 8, 9), found in item 27.
    g.extra = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    g.faceNormals = {0, 0, -1};
    ChunkRead r = ReadMatlGeom(MatlFixture{}, g);
    ASSERT_EQ(r.result, RES_OK);
    EXPECT_EQ(r.end, r.size);
    EXPECT_EQ(Vec(r.def->GetChunk(0), 27, 2), (Vector3{7, 8, 9}));
    EXPECT_EQ(r.def->GetChunk(0)->GetFaceNormalArray()->at(0), (Vector3{0, 0, -1}));
}

TEST(MeshMaterialChunk, ColourAndPowerRules) {
    struct Case {
        uint32_t version;
        float power, wantPower;
        bool colour3Zero;
    };
    // Version 102 gives a power of 10 even for a stored 40, and clears the third colour. Version
    // 103 keeps that colour, turns 4 into 10 and leaves 20 alone.
    const Case cases[] = {{102, 40.0f, 10.0f, true}, {103, 4.0f, 10.0f, false}, {103, 20.0f, 20.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MatlFixture m;
        m.version = c.version;
        m.power = c.power;
        // A stored 7 is expected back as 1, so callers see a plain on/off bit.
        m.flag = 7;
        m.value = 0.25f;
        m.colours[2][0] = 0.5f;
        m.colours[3][0] = 0.8f;
        m.colours[3][1] = 0.4f;
        m.properties = {{"RustAge", "3"}};
        ChunkRead r = ReadMatlGeom(m, GeomFixture::Triangle());
        ASSERT_EQ(r.result, RES_OK);
        const Material* mat = r.def->GetMaterial(0);
        const DisplayMaterial& d = mat->GetDisplayMaterial();
        EXPECT_EQ(d.power, c.wantPower);
        EXPECT_EQ(d.colours[2][0], c.colour3Zero ? 0.0f : 0.5f);
        // Clearing the third colour takes its alpha as well, not just red, green and blue.
        EXPECT_EQ(d.colours[2][3], c.colour3Zero ? 0.0f : 1.0f);
        // The fourth colour comes back at half its stored strength: 0.8 becomes 0.4 and 0.4
        // becomes 0.2. The third colour is not halved.
        EXPECT_FLOAT_EQ(d.colours[3][0], 0.4f);
        EXPECT_FLOAT_EQ(d.colours[3][1], 0.2f);
        EXPECT_FLOAT_EQ(d.colours[3][3], 0.5f);  // alpha halved too
        EXPECT_EQ(mat->GetFlags(), 1u);
        EXPECT_EQ(mat->GetValue(), 0.25f);
    }
    MatlFixture old;
    old.version = 101;
    EXPECT_EQ(ReadMatlGeom(old, GeomFixture::Triangle()).result, RES_FILE_VERSION_ERROR);
}

TEST(MeshMaterialChunk, NameDecoratedAndTexturesMovedToTheMeshFolder) {
    MatlFixture m;
    m.name = "paint";
    // The first path mixes both kinds of slash. Everything up to the last separator is dropped
    // before the mesh folder is put in front; a bare file name just gains the folder.
    m.textures = {{0, "C:\\elsewhere\\deep/body.texture", 1.5f}, {8, "bump.texture", 0.5f}};
    ChunkRead r = ReadMatlGeom(m, GeomFixture::Triangle());
    ASSERT_EQ(r.result, RES_OK);
    EXPECT_EQ(r.def->GetMaterial(0)->GetName(), "kuid:7:8*meshes\\loco*paint");
    const std::vector<MeshTextureEntry> textures = r.def->GetPendingTextures();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].name, "meshes\\loco\\body.texture");
    EXPECT_EQ(textures[0].value, 1.5f);
    EXPECT_EQ(textures[1].slot, 8u);
    EXPECT_EQ(textures[1].name, "meshes\\loco\\bump.texture");
}

TEST(MeshSkeletonChunks, InfluenceGroupsWithoutRecordsAreDropped) {
    QofrFixture w;
    // Three groups, for chunks 0, 1 and 2, with the middle one empty. Once it is dropped,
    // groups[1] belongs to chunk 2, so a group's place in the list must not be taken for its chunk
    // number.
    WriteInfl(w, {{"root", "", {0, 0, 0}, {{0, {{0, 1}, {1, 1}, {2, 1}}}, {1, {}}, {2, {{0, 0.5f}, {1, 0.5f}}}}}});
    KorvalIndexedMeshDefinition def;
    def.GetFileData().Assign(w.Finish());
    ASSERT_EQ(def.ReadSkeleton(def.GetFileData()), RES_OK);
    ASSERT_EQ(def.GetInfluences().size(), 1u);
    const auto& groups = def.GetInfluences()[0].groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].records.size(), 3u);
    EXPECT_EQ(groups[1].chunk, 2u);
    EXPECT_EQ(groups[1].records[1].weight, 0.5f);
}

TEST(MeshSkeletonChunks, OtherVersionsAndTags) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t result;
        int64_t position;
    };
    QofrFixture infl101;
    WriteInfl(infl101, {}, 101);
    QofrFixture skel;
    skel.Begin("SKEL", 100);
    // The chunk itself has the accepted version 100; the 101 that causes the error belongs to the
    // bone.
    WriteBone(skel, {101, "root", {0, 0, 0}, {}});
    QofrFixture other;
    other.Begin("ATCH", 100).U32(0);
    // A position of -1 means it is not checked. The 8 is the four-byte tag plus the four-byte
    // size.
    const Case cases[] = {
        {infl101.Finish(), RES_OK, 8},           // back to behind the size field
        {skel.Finish(), RES_FILE_VERSION_ERROR, -1},
        {other.Finish(), RES_OK, 0},             // left for the next reader
        {{'I', 'N'}, RES_OK, 0},                 // a short tag moves nothing
    };
    for (const Case& c : cases) {
        KorvalIndexedMeshDefinition def;
        def.GetFileData().Assign(c.bytes);
        EXPECT_EQ(def.ReadSkeleton(def.GetFileData()), c.result);
        if (c.position >= 0) {
            EXPECT_EQ(def.GetFileData().Tell(), c.position);
        }
    }
}

TEST(MeshSkeletonChunks, BoneTreeAndDepthCap) {
    // The root has children a and b, and a has the child a1, so the checks below cover both
    // sibling order and nesting.
    BoneFixture root{100, "root", {0, 1, 0}, {{1, "a", {}, {{20, "a1", {}, {}}}}, {50, "b", {}, {}}}};
    QofrFixture w;
    w.Begin("SKEL", 100);
    WriteBone(w, root);
    KorvalIndexedMeshDefinition def;
    def.GetFileData().Assign(w.Finish());
    ASSERT_EQ(def.ReadSkeleton(def.GetFileData()), RES_OK);
    ParticleBone* r = def.GetSkeletonRoot();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetPosition(), (Vector3{0, 1, 0}));
    ASSERT_EQ(r->GetChildren().size(), 2u);
    EXPECT_EQ(r->GetChildren()[0]->GetChildren()[0]->GetName(), "a1");
    // The fixture states no volume, yet the bone gets a small one.
    EXPECT_EQ(r->GetLocalVolume().maximum.x, 0.01f);

    // A chain of 300 nested bones is refused, never recursed through.
    BoneFixture deep{100, "b", {}, {}};
    // Each pass makes the chain so far the only child of a new bone, giving 301 bones one inside
    // another.
    for (int i = 0; i < 300; ++i) deep = BoneFixture{100, "b", {}, {deep}};
    QofrFixture d;
    d.Begin("SKEL", 100);
    WriteBone(d, deep);
    KorvalIndexedMeshDefinition deepDef;
    deepDef.GetFileData().Assign(d.Finish());
    EXPECT_EQ(deepDef.ReadSkeleton(deepDef.GetFileData()), RES_FILE_FORMAT_ERROR);
}

TEST(MeshPointsChunk, ReadsNamedPointsAndLeavesOtherTags) {
    QofrFixture w;
    // After the count, each point is a name, a 3x3 orientation and a position.
    w.Begin("ATCH", 100).U32(2).Str("a.door").Identity3x3().Vec3(1, 2, 3).Str("light").Identity3x3().Vec3(4, 5, 6);
    KorvalIndexedMeshDefinition def;
    def.GetFileData().Assign(w.Finish());
    ASSERT_EQ(def.ReadPoints(def.GetFileData()), RES_OK);
    ASSERT_EQ(def.GetPoints().size(), 2u);
    EXPECT_EQ(def.GetPoints()[1].name, "light");
    EXPECT_EQ(def.GetPoints()[1].position, (Vector3{4, 5, 6}));

    KorvalIndexedMeshDefinition none;
    // Points are optional: another tag is a success with nothing consumed.
    none.GetFileData().Assign({'S', 'K', 'E', 'L', 0, 0});
    EXPECT_EQ(none.ReadPoints(none.GetFileData()), RES_OK);
    EXPECT_EQ(none.GetFileData().Tell(), 0);
}

} // namespace
} // namespace Vex
