/*
 * Checks the loading of level-of-detail descriptions by writing small mesh files and a description
 * into a temporary folder and loading them through a resource database. A shared fixture supplies
 * the meshes and builds a new definition for each load. One table pairs faulty or borderline
 * descriptions with their result codes. The other tests inspect the loaded definition: how named
 * entries reuse levels, which values are read, and which defaults apply.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/mesh_test_support.h"
#include "vex/assets/resource_database.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

// A one-triangle text mesh with the given bones (name, parent pairs).
std::string TriangleMesh(float size, const std::string& bones) {
    const std::string s = std::to_string(size);
    // A right-angled triangle with both short sides of the given size, so its bounds reach size in
    // x and y and the meshes can be told apart by them. The bones block is appended unchanged.
    return "version 1\nchunks\n{\n  0\n  {\n    material \"paint\"\n    texture_sets 1\n"
           "    positions 0,0,0," + s + ",0,0,0," + s + ",0\n    uvs 0,0,1,0,0,1\n    indices 0,1,2\n  }\n}\n" +
           bones;
}

const std::string kOneBone = "bones\n{\n  0\n  {\n    name \"R\"\n    parent \"\"\n  }\n}\n";
const std::string kTwoBones =
    "bones\n{\n  0\n  {\n    name \"R\"\n    parent \"\"\n  }\n  1\n  {\n    name \"A\"\n    parent \"R\"\n  }\n}\n";
// One bone, as in kOneBone, but with another name: the count check passes and only the match by
// name can fail.
const std::string kOtherBone = "bones\n{\n  0\n  {\n    name \"Q\"\n    parent \"\"\n  }\n}\n";

// The order of the members matters: the database is built from the folder's path and the resource
// takes the database's address, so each must be declared before its user.
struct LodText {
    Testing::TempFolder folder;
    mesh_test::MeshEnvironment env;
    ResourceDatabase database{"kuid:7:8", folder.Path()};
    Resource resource{"body.lm.txt", &database, "kuid:7:8"};
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;

    LodText() {
        // Sizes 4, 2 and 1 make the nearest mesh the largest, so its bounds should be the ones
        // kept.
        Write("near.imtxt", TriangleMesh(4, kOneBone));
        Write("mid.imtxt", TriangleMesh(2, kOneBone));
        Write("far.imtxt", TriangleMesh(1, kOneBone));
        Write("two.imtxt", TriangleMesh(1, kTwoBones));
        Write("other.imtxt", TriangleMesh(1, kOtherBone));
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a load reads it. Truncating lets a second load replace the description.
        std::ofstream(folder.Path() + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }
    int32_t Load(const std::string& text) {
        Write("body.lm.txt", text);
        // A new definition for each call keeps one load's levels out of the next, even within one
        // test.
        def = std::make_unique<KorvalIndexedMeshLODDefinition>();
        return def->LoadLODMeshText(&env.display, &env.materials, &resource, "body.lm.txt", 0xFFFFFFFFu);
    }
};

TEST(LodMeshText, DescriptionResults) {
    struct Case {
        const char* what;
        std::string text;
        int32_t result;
    };
    // A valid pair of distance levels, put in front of the entry cases so that the fault under
    // test is the only one.
    const std::string two = "mesh 0 { name near.imtxt }\nmesh 10 { name far.imtxt }\n";
    // The first text in each row is printed when its check fails. An unparsable description gives
    // the open error, not the format error, because every parser failure maps to it.
    const Case cases[] = {
        {"version 1.005", "version 1.005\n" + two, RES_OK},
        {"version 0.99", "version 0.99\n" + two, RES_FILE_VERSION_ERROR},
        {"unparsable", "version 1\nmesh 0 {\n", RES_FILE_OPEN_ERROR},
        {"no mesh", "version 1\noffset 2\n", RES_FILE_FORMAT_ERROR},
        {"first named", "version 1\nmesh near { name near.imtxt }\n", RES_FILE_FORMAT_ERROR},
        {"equal distances", "version 1\nmesh 5 { name near.imtxt }\nmesh 5 { name far.imtxt }\n", RES_FILE_FORMAT_ERROR},
        {"falling distances", "version 1\nmesh 5 { name near.imtxt }\nmesh 1 { name far.imtxt }\n", RES_FILE_FORMAT_ERROR},
        {"distance without name", "version 1\nmesh 0 { }\n", RES_FILE_FORMAT_ERROR},
        {"numeric after named", "version 1\n" + two + "mesh shadow { name far.imtxt }\nmesh 20 { name mid.imtxt }\n",
         RES_FILE_FORMAT_ERROR},
        {"entry twice", "version 1\n" + two + "mesh Shadow { name far.imtxt }\nmesh shadow { name mid.imtxt }\n",
         RES_FILE_FORMAT_ERROR},
        {"entry without name", "version 1\n" + two + "mesh shadow\n", RES_FILE_FORMAT_ERROR},
        {"bone count differs", "version 1\nmesh 0 { name near.imtxt }\nmesh 10 { name two.imtxt }\n",
         RES_FILE_FORMAT_ERROR},
        {"bone name differs", "version 1\nmesh 0 { name near.imtxt }\nmesh 10 { name other.imtxt }\n",
         RES_FILE_FORMAT_ERROR},
        {"missing mesh", "version 1\nmesh 0 { name gone.imtxt }\n", RES_FILE_OPEN_ERROR},
        {"absolute mesh", "version 1\nmesh 0 { name /etc/near.imtxt }\n", RES_FILE_OPEN_ERROR},
        {"mesh above the asset", "version 1\nmesh 0 { name sub/../../near.imtxt }\n", RES_FILE_OPEN_ERROR},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and database, so no files carry over from one case to
        // another.
        LodText t;
        EXPECT_EQ(t.Load(c.text), c.result) << c.what;
    }
}

TEST(LodMeshText, NamedEntriesShareTheLevelsOfTheirFiles) {
    LodText t;
    // "Collision" and "NEAR" are written in mixed and upper case to show that both are lowered
    // before they are stored or compared.
    ASSERT_EQ(t.Load("version 1\n"
                     "mesh 0 { name near.imtxt }\nmesh 25.5 { name mid.imtxt }\nmesh 100 { name far.imtxt }\n"
                     "mesh Collision { name mid.imtxt\n animated 1 }\n"
                     "calcPoint NEAR\noffset 1.5\nmultiplier 2\nrenderCutOff 300\n"),
              RES_OK);
    const KorvalIndexedMeshLODDefinition& d = *t.def;
    EXPECT_EQ(d.GetLevelCount(), 3u);  // the entry's file was loaded once, as level 1
    ASSERT_EQ(d.GetLevels().size(), 3u);
    // Only the three numeric meshes add a distance; the named entry adds none.
    EXPECT_EQ(d.GetSwitchDistances(), (std::vector<float>{0.0f, 25.5f, 100.0f}));
    ASSERT_EQ(d.GetEntries().size(), 1u);
    EXPECT_EQ(d.GetEntries()[0].name, "collision");
    EXPECT_EQ(d.GetEntries()[0].level, 1u);
    EXPECT_TRUE(d.GetEntries()[0].animated);
    EXPECT_EQ(d.GetCalcPoint(), 1u);
    EXPECT_FLOAT_EQ(d.GetOffset(), 1.5f);
    EXPECT_FLOAT_EQ(d.GetMultiplier(), 2.0f);
    EXPECT_FLOAT_EQ(d.GetRenderCutOff(), 300.0f);
    EXPECT_EQ(d.GetPath(), "body.lm.txt");
    // The largest level's bounds, the last distance level current, one weight set per level.
    EXPECT_FLOAT_EQ(d.GetBoundsMax().x, 4.0f);
    EXPECT_EQ(d.GetChunkCount(), 1u);
    ASSERT_EQ(d.GetBoneWeights().size(), 1u);
    // One bone with one set of weights for each of the three levels.
    EXPECT_EQ(d.GetBoneWeights()[0].size(), 3u);
}

TEST(LodMeshText, DefaultsAndOtherEntryFiles) {
    LodText t;
    // "far" is not a distance level here, so entry a loads it as level 1 and entry b then finds it
    // by name. "middle" is not a known word and falls back to 0.
    ASSERT_EQ(t.Load("version 1\nmesh 0 { name near.imtxt }\nmesh a { name far.imtxt }\nmesh b { name far.imtxt }\n"
                     "calcPoint middle\n"),
              RES_OK);
    const KorvalIndexedMeshLODDefinition& d = *t.def;
    EXPECT_EQ(d.GetLevelCount(), 2u);  // "far" is loaded once for both entries
    ASSERT_EQ(d.GetEntries().size(), 2u);
    EXPECT_EQ(d.GetEntries()[0].level, 1u);
    EXPECT_EQ(d.GetEntries()[1].level, 1u);
    // An entry without an "animated" value is not animated.
    EXPECT_FALSE(d.GetEntries()[0].animated);
    EXPECT_EQ(d.GetCalcPoint(), 0u);
    EXPECT_FLOAT_EQ(d.GetOffset(), 0.0f);
    EXPECT_FLOAT_EQ(d.GetMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(d.GetAnimationCutOff(), 0.0f);
    EXPECT_FLOAT_EQ(d.GetRenderCutOff(), 0.0f);
    EXPECT_FLOAT_EQ(d.GetAttachmentCutOff(), 0.0f);

    // Two distance levels naming one file load it twice.
    ASSERT_EQ(t.Load("version 1\nmesh 0 { name far.imtxt }\nmesh 10 { name far.imtxt }\n"), RES_OK);
    // Reuse by file name applies to named entries only, so both distances keep a level of their
    // own.
    EXPECT_EQ(t.def->GetLevelCount(), 2u);
}

} // namespace
} // namespace Vex
