/*
 * Checks what an indexed mesh definition answers about a loaded file, and how its textures wait
 * until they are resolved. The query tests write one mesh file in memory, load it through a
 * MeshEnvironment and compare the accessors with the numbers put into it, so changing that file
 * moves their expected values. The material tests read a one-chunk mesh through a resource whose
 * database sits on a temporary folder, because a texture there is found or missed by the files
 * present. Numbers past a count are asked too: they must give zero, empty, false or nullopt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_test_support.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/material.h"
#include "vex/gfx/texture.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using namespace testing;
using namespace mesh_test;

// One quad with two texture sets, colours and face normals, a bone table and two points.
std::vector<uint8_t> QueryFile() {
    GeomFixture g = GeomFixture::Triangle(104);
    g.texSets = 2;
    g.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    // Interleaved by vertex, set 0 before set 1: vertex 0 has (0, 0) and (9, 9), vertex 3 has (0,
    // 1) and (6, 6).
    g.uvs = {0, 0, 9, 9, 1, 0, 8, 8, 1, 1, 7, 7, 0, 1, 6, 6};
    g.colours = {0x11, 0x22, 0x33, 0x44};
    g.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    g.indices = {0, 1, 2, 0, 2, 3};
    // The second face points the other way, so a repeated or swapped face normal shows up in the
    // test.
    g.faceNormals = {0, 0, 1, 0, 0, -1};
    MatlFixture m;
    m.flag = 1;
    m.value = 0.5f;
    m.properties = {{"RustAge", "3"}, {"Shine", "0.5"}};
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 101, 1);
    WriteChunk(w, m, g);
    // The root moves vertex 0 of chunk 0 by half and vertex 3 fully; the arm has no groups at all.
    WriteInfl(w, {{"root", "", {1, 2, 3}, {{0, {{0, 0.5f}, {3, 1.0f}}}}}, {"arm", "root", {0, 1, 0}, {}}});
    w.Begin("ATCH", 100).U32(2).Str("a.door").Identity3x3().Vec3(4, 5, 6).Str("light").Identity3x3().Vec3(7, 8, 9).End();
    return w.Finish();
}

TEST(IndexedMeshQueries, ChunkStreamsCopyOut) {
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(QueryFile(), result);
    ASSERT_EQ(result, RES_OK);
    EXPECT_EQ(def->GetChunkVertexCount(0), 4u);
    EXPECT_EQ(def->GetChunkIndexCount(0), 6u);
    EXPECT_EQ(def->GetChunkTexCoordSetCount(0), 2u);

    float positions[4 * 4] = {};  // strided: four floats per vertex
    def->CopyChunkPositions(0, positions, 16);
    // At 16 bytes a vertex, vertex v starts at float 4v: entry 4 is x of vertex 1 and entry 9 is y
    // of vertex 2.
    EXPECT_EQ(positions[4], 2.0f);
    EXPECT_EQ(positions[9], 1.0f);
    EXPECT_EQ(positions[3], 0.0f);  // the gap is left alone

    float uv[8] = {};
    def->CopyChunkTexCoords(0, 1, uv);
    // Set 1 comes out packed, two floats a vertex, so entry 0 is u of vertex 0 and entry 7 is v of
    // vertex 3.
    EXPECT_EQ(uv[0], 9.0f);
    EXPECT_EQ(uv[7], 6.0f);
    float untouched[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    def->CopyChunkTexCoords(0, 2, untouched);  // fewer sets: nothing written
    EXPECT_EQ(untouched[0], -1.0f);

    uint16_t indices[6] = {};
    def->CopyChunkIndices(0, indices);
    EXPECT_EQ(indices[5], 3u);
    float normals[12] = {};
    def->CopyChunkNormals(0, normals);
    EXPECT_EQ(normals[11], 1.0f);

    uint32_t colours[4] = {};
    def->CopyChunkColours(0, colours, 0xABCDu, true);
    // The value handed in must not appear here, since the file stores a colour for vertex 3.
    EXPECT_EQ(colours[3], 0x44u);

    ASSERT_EQ(def->GetChunk(0)->GetFaceCount(), 2u);
    float faceNormals[6] = {};
    def->CopyChunkFaceNormals(0, faceNormals);
    EXPECT_EQ(faceNormals[2], 1.0f);
    EXPECT_EQ(faceNormals[5], -1.0f);

    float tri[9] = {};
    // The second argument is a position in the index array, not a triangle number. Position 3
    // picks indices 0, 2, 3, so the last two corners are vertices 2 and 3.
    ASSERT_TRUE(def->GetTriangle(0, 3, tri));
    EXPECT_EQ((Vector3{tri[3], tri[4], tri[5]}), (Vector3{2, 1, 0}));
    EXPECT_EQ((Vector3{tri[6], tri[7], tri[8]}), (Vector3{0, 1, 0}));
    EXPECT_FALSE(def->GetTriangle(0, 4, tri));  // runs past the index array
    (*def->GetChunk(0)->GetIndexArray())[0] = 4;  // an index past the vertices
    // The position is in range but the vertices end at 3, so index 4 is refused. The write above
    // alters the loaded chunk, which is why it follows the checks that read indices.
    EXPECT_FALSE(def->GetTriangle(0, 0, tri));

    // A chunk number past the count answers zero and copies nothing.
    EXPECT_EQ(def->GetChunkVertexCount(1), 0u);
    EXPECT_FALSE(def->GetTriangle(1, 0, tri));
    def->CopyChunkPositions(1, untouched);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(IndexedMeshQueries, MaterialsBonesAndPoints) {
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(QueryFile(), result);
    ASSERT_EQ(result, RES_OK);
    // Compared with the material's own name, not a literal, because names from a mesh file are
    // decorated with owner and folder.
    EXPECT_EQ(def->GetMaterialName(0), def->GetMaterial(0)->GetName());
    EXPECT_TRUE(def->GetMaterialFlag(0));
    EXPECT_EQ(def->GetMaterialValue(0), 0.5f);
    DisplayMaterial display;
    EXPECT_TRUE(def->GetDisplayMaterial(0, display));
    EXPECT_EQ(display.power, def->GetMaterial(0)->GetDisplayMaterial().power);
    EXPECT_FALSE(def->GetDisplayMaterial(3, display));
    EXPECT_EQ(def->GetMaterialName(3), "");
    ASSERT_EQ(def->GetMaterialPropertyCount(0), 2u);
    // The last argument picks the half of the pair: true gives the name, false the value.
    EXPECT_EQ(def->GetMaterialProperty(0, 1, true), "Shine");
    EXPECT_EQ(def->GetMaterialProperty(0, 1, false), "0.5");
    EXPECT_EQ(def->GetMaterialProperty(0, 0, false), "3");
    EXPECT_EQ(def->GetMaterialProperty(0, 2, true), std::nullopt);
    EXPECT_EQ(def->GetMaterialProperty(3, 0, true), std::nullopt);
    EXPECT_EQ(def->GetMaterialPropertyCount(3), 0u);
    EXPECT_TRUE(def->GetMaterialTextures(3).empty());

    ASSERT_EQ(def->GetBoneCount(), 2u);
    EXPECT_EQ(def->GetBoneName(1), "arm");
    EXPECT_EQ(def->GetBoneParentName(1), "root");
    EXPECT_EQ(def->GetBonePosition(0), (Vector3{1, 2, 3}));
    EXPECT_EQ(def->GetBoneOrientation(0), Quaternion{});
    ASSERT_EQ(def->GetBoneGroupCount(0), 1u);
    EXPECT_EQ(def->GetBoneGroupChunk(0, 0), 0u);
    ASSERT_EQ(def->GetBoneGroupRecordCount(0, 0), 2u);
    InfluenceRecord records[2];
    def->CopyBoneGroupRecords(0, 0, records);
    EXPECT_EQ(records[1].vertex, 3u);
    EXPECT_EQ(records[1].weight, 1.0f);
    // Bone 0 has one group, so group 1 is past its end; bone 2 does not exist either, and both
    // count as zero.
    EXPECT_EQ(def->GetBoneGroupRecordCount(0, 1), 0u);
    EXPECT_EQ(def->GetBoneGroupCount(2), 0u);
    EXPECT_EQ(def->GetBoneName(2), "");

    ASSERT_EQ(def->GetPointCount(), 2u);
    EXPECT_EQ(def->GetPointName(1), "light");
    EXPECT_EQ(def->GetPointPosition(0), (Vector3{4, 5, 6}));
    // The identity 3x3 matrix in the file comes back as a default quaternion.
    EXPECT_EQ(def->GetPointOrientation(1), Quaternion{});
    EXPECT_EQ(def->GetPointName(2), "");
}

TEST(IndexedMeshQueries, SizeEstimateCountsObjectBonesPointsAndChunkBytes) {
    MeshEnvironment env;
    int32_t result = -1;
    auto def = env.Load(QueryFile(), result);
    ASSERT_EQ(result, RES_OK);
    GeometryChunk* c = def->GetChunk(0);
    // The vertex size is asked of the chunk because its layout decides it; 2 * 6 is six indices of
    // two bytes.
    const uint64_t expected = sizeof(KorvalIndexedMeshDefinition) + 2 * sizeof(Particle) +
                              2 * sizeof(KorvalIndexedMeshDefinition::PointRecord) +
                              uint64_t{c->GetVertexBytes()} * 4 + 2 * 6;
    EXPECT_EQ(def->EstimateSize(), expected);
    EXPECT_GT(c->GetVertexBytes(), 12u + 2 * 8u);  // positions and both texture sets at least
}

// A mesh in "meshes/loco" of a database holding only the first and third of its textures.
struct TexturedMesh {
    // Runs after the members are built, so the database is constructed on a still empty folder.
    // Body gets a plain texture file and rust only a text description, so both forms of lookup are
    // used.
    TexturedMesh() {
        std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "meshes/loco");
        std::ofstream(std::filesystem::path(folder.Path()) / "meshes/loco/body.texture") << "x";
        std::ofstream(std::filesystem::path(folder.Path()) / "meshes/loco/rust.texture.txt") << "Primary=rust.tga\n";
    }
    // The resource name supplies the folder that the texture names are joined to, and its database
    // is where they are looked up.
    int32_t Load(const MatlFixture& m) {
        QofrFixture w;
        w.BeginContainer("IDXM");
        WriteInfo(w, 101, 1);
        WriteChunk(w, m, GeomFixture::Triangle(104));
        def.GetFileData().Assign(w.Finish());
        return def.ReadIndexedMesh(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu);
    }
    // Declaration order matters: the database needs the folder's path and the resource points at
    // the database. Destruction in reverse drops the definition before the display, materials and
    // resource it was read with.
    Testing::TempFolder folder;
    ResourceDatabase database{"test", folder.Path()};
    Resource resource{"meshes/loco/body.im", &database, "kuid:7:8"};
    Display display;
    MaterialManager materials;
    KorvalIndexedMeshDefinition def;
};

TEST(IndexedMeshMaterials, MissingTextureIsListedAsFailedWhenTheTexturesAreResolved) {
    TexturedMesh mesh;
    MatlFixture m;
    // Each entry is slot, stored name and value. The second name is an absolute path, of which
    // just the last component survives, behind the mesh's folder.
    m.textures = {{0, "body.texture", 1.0f}, {8, "C:\\art\\missing.texture", 0.5f}, {9, "rust.texture", 2.0f}};
    ASSERT_EQ(mesh.Load(m), RES_OK);
    // Nothing is applied while the mesh loads.
    EXPECT_EQ(mesh.def.GetPendingTextures().size(), 3u);
    EXPECT_TRUE(mesh.def.GetMaterialTextures(0).empty());
    EXPECT_TRUE(mesh.def.GetFailedTextures().empty());

    // Resolving empties the queue of three: two entries reach the material and one moves to the
    // failed list.
    mesh.def.ResolveTextures();
    EXPECT_TRUE(mesh.def.GetPendingTextures().empty());
    const std::vector<MeshTextureEntry> failed = mesh.def.GetFailedTextures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].slot, 8u);
    EXPECT_EQ(failed[0].value, 0.5f);
    EXPECT_EQ(failed[0].name, "meshes/loco/missing.texture");  // as queued
    const std::vector<Material::TextureDefinition> set = mesh.def.GetMaterialTextures(0);
    // The failed slot leaves no gap in the list, so slot 9 follows slot 0 directly, its stored
    // value now the weight.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].slot, 0u);
    EXPECT_EQ(set[0].name, "meshes/loco/body.texture");
    EXPECT_EQ(set[1].slot, 9u);
    EXPECT_EQ(set[1].weight, 2.0f);
    ASSERT_NE(mesh.def.GetMaterial(0)->GetTexture(0), nullptr);
    EXPECT_EQ(mesh.def.GetMaterial(0)->GetTexture(8), nullptr);
}

TEST(IndexedMeshMaterials, UnknownKindFailsTheLoadAndIsListedUndelivered) {
    TexturedMesh mesh;
    MatlFixture m;
    m.name = "body.m.nosuchkind";
    EXPECT_EQ(mesh.Load(m), RES_UNKNOWN_MATERIAL);
    // The list is read after a failed load, so the definition has to stay usable for this query.
    ASSERT_EQ(mesh.def.GetUndeliveredMaterials().size(), 1u);
    // Searches within the entry, as it may carry more than the stored name.
    EXPECT_NE(mesh.def.GetUndeliveredMaterials()[0].find("body.m.nosuchkind"), std::string::npos);
}

} // namespace
} // namespace Vex
