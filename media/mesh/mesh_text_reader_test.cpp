/*
 * Loads text mesh descriptions through a real temporary folder and checks the definition that
 * results. TextMesh writes the text to disk, roots a resource database at that folder and calls
 * ReadTextMesh with a resource bound to the database. One test follows a good description through
 * chunks, bones and points, and the others expect particular error codes for damaged texts and for
 * names the database must not serve.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "media/mesh/mesh_test_support.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/material.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using namespace mesh_test;

// Holds seven indices, one more than its two triangles need, and a second group on bone "A" that
// has no records. The damaged cases below edit this text by searching for exact pieces of it, so a
// change to its numbers or line ends can break them.
const char* kQuad = R"(version 1
position 1,2,3
chunks
{
  0
  {
    material "paint"
    power 0.5
    texture_sets 1
    positions 0,0,0,2,0,0,2,1,0,0,1,0
    uvs 0,0,1,0,1,1,0,1
    indices 0,1,2,0,2,3,1
  }
}
bones
{
  0
  {
    name "R"
    parent ""
  }
  1
  {
    name "A"
    parent "R"
    groups
    {
      0
      {
        chunk 0
        records 0,1
      }
      1
      {
        chunk 0
      }
    }
  }
}
points
{
  0
  {
    name "a.door"
    position 4,5,6
  }
}
)";

// A text description written as "quad.imtxt" into a folder that a resource database roots.
struct TextMesh {
    // Members are built in this order: the database takes the folder's path and the resource takes
    // the database's address, so neither may move up.
    Testing::TempFolder folder;
    MeshEnvironment env;
    ResourceDatabase database{"kuid:7:8", folder.Path()};
    Resource resource{"quad.imtxt", &database, "kuid:7:8"};
    int32_t Load(const std::string& text, std::unique_ptr<KorvalIndexedMeshDefinition>& def,
                 const std::string& name = "quad.imtxt") {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the read. It goes to quad.imtxt whatever name is asked for.
        std::ofstream(folder.Path() + "/quad.imtxt", std::ios::binary) << text;
        def = std::make_unique<KorvalIndexedMeshDefinition>();
        return def->ReadTextMesh(&env.display, &env.materials, &resource, name, 0xFF00FF00u);
    }
};

TEST(TextMesh, LoadsChunksBonesAndPoints) {
    TextMesh t;
    std::unique_ptr<KorvalIndexedMeshDefinition> def;
    ASSERT_EQ(t.Load(kQuad, def), RES_OK);
    EXPECT_EQ(def->GetPosition(), (Vector3{1, 2, 3}));
    ASSERT_EQ(def->GetChunkCount(), 1u);
    GeometryChunk* chunk = def->GetChunk(0);
    EXPECT_EQ(chunk->GetType(), 0);
    EXPECT_EQ(chunk->GetIndexCount(), 7u);
    EXPECT_EQ(chunk->GetFaceCount(), 2u);
    EXPECT_EQ(Vec(chunk, 1, 2), (Vector3{2, 1, 0}));
    // The text gives no colours, so the default passed by Load shows up here.
    EXPECT_EQ(U32At(chunk, 3, 1), 0xFF00FF00u);
    // The description says 0.5, so the value is scaled by 128 on its way into the material.
    EXPECT_EQ(def->GetMaterial(0)->GetDisplayMaterial().power, 64.0f);
    EXPECT_EQ(def->GetBoundsMax(), (Vector3{2, 1, 0}));
    EXPECT_GT(def->GetTextureStretch(), 0.0f);  // two whole triangles, the stray index ignored
    ASSERT_EQ(def->GetInfluences().size(), 2u);
    // The group without records is dropped.
    EXPECT_EQ(def->GetInfluences()[1].groups.size(), 1u);
    ASSERT_NE(def->GetSkeletonRoot(), nullptr);
    EXPECT_EQ(def->GetSkeletonRoot()->GetChildren().at(0)->GetName(), "A");
    ASSERT_EQ(def->GetPoints().size(), 1u);
    EXPECT_EQ(def->GetPoints()[0].position, (Vector3{4, 5, 6}));

    const std::string name = def->GetMaterial(0)->GetName();
    // Finding the text at position 0 makes this a check of how the name starts.
    EXPECT_EQ(name.rfind("KorvalIndexedMeshDefinition::CreateMaterial> *quad*", 0), 0u) << name;
    // The generated name is completed with the default kind.
    EXPECT_TRUE(name.ends_with(std::string("*") + Material::DecoratedTypeToken() + "onetex")) << name;
    std::unique_ptr<KorvalIndexedMeshDefinition> again;
    ASSERT_EQ(t.Load(kQuad, again), RES_OK);
    // The same text loaded again with the same material manager must still get a material name of
    // its own.
    EXPECT_NE(again->GetMaterial(0)->GetName(), name);
}

TEST(TextMesh, DamagedDescriptionsFailCleanly) {
    struct Case {
        const char* what;
        std::string text;
        int32_t result;
    };
    std::string badIndex = kQuad;
    // The quad has vertices 0 to 3, so 4 is the first index that is out of range.
    badIndex.replace(badIndex.find("0,2,3,1"), 7, "0,2,4,1");
    std::string badList = kQuad;
    // Matches the end of the positions list and removes one number, leaving 11, which is not a
    // multiple of three.
    badList.replace(badList.find("0,1,0\n"), 6, "0,1\n");
    std::string newer = kQuad;
    newer.replace(0, 9, "version 2");
    const Case cases[] = {
        {"index equal to the vertex count", badIndex, RES_FILE_FORMAT_ERROR},
        {"positions not in threes", badList, RES_FILE_FORMAT_ERROR},
        {"unknown version", newer, RES_FILE_VERSION_ERROR},
        {"no version", "chunks\n{\n}\n", RES_FILE_VERSION_ERROR},
        {"stray close", "version 1\n}\nchunks\n{\n}\n", RES_FILE_FORMAT_ERROR},
        {"empty", "", RES_FILE_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        TextMesh t;
        std::unique_ptr<KorvalIndexedMeshDefinition> def;
        EXPECT_EQ(t.Load(c.text, def), c.result) << c.what;
    }
    KorvalIndexedMeshDefinition missing;
    MeshEnvironment env;
    // The resource of MeshEnvironment is made with a null database, so the read stops before any
    // file is looked for.
    EXPECT_EQ(missing.ReadTextMesh(&env.display, &env.materials, &env.resource, "/nonexistent/x.imtxt", 0), RES_FILE_OPEN_ERROR);
}

TEST(TextMesh, NamesStayInsideTheResourceDatabase) {
    TextMesh t;
    std::unique_ptr<KorvalIndexedMeshDefinition> def;
    ASSERT_EQ(t.Load(kQuad, def), RES_OK);
    // This path leads to the file that was just loaded, so its refusal comes from the form of the
    // name and not from a missing file.
    const std::string outside = t.folder.Path() + "/quad.imtxt";  // the same file by its full path
    for (const std::string& name : {outside, std::string("../quad.imtxt"), std::string("sub/../../quad.imtxt"),
                                    std::string("missing.imtxt")})
        EXPECT_EQ(t.Load(kQuad, def, name), RES_FILE_OPEN_ERROR) << name;
    // Without a database there is nowhere to read from.
    KorvalIndexedMeshDefinition none;
    EXPECT_EQ(none.ReadTextMesh(&t.env.display, &t.env.materials, &t.env.resource, outside, 0), RES_FILE_OPEN_ERROR);
}

} // namespace
} // namespace Vex
