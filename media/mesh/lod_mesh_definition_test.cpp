/*
 * Exercises the level-of-detail mesh definition by building LODM files in memory, loading them
 * through a real database folder and checking the result codes and the resulting state. Most tests
 * fill a LodFixture, change one aspect of it and hand it to LodFile::Load, which serialises it,
 * writes it to disk and reads it with a new definition. Written goes the other way, so a test can
 * feed a definition's own output back in. SkinnedFile and RichFile are shared starting points, and
 * RichFile builds on SkinnedFile, so a change to the first reaches the round-trip and size tests
 * too.
 */
#include "media/mesh/lod_mesh_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "media/mesh/mesh_test_support.h"
#include "vex/assets/resource_database.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using testing::GeomFixture;
using testing::LodFixture;
using testing::LodLevelFixture;
using testing::LodTriangleLevel;

// Members are built in this order and destroyed in reverse: the database needs the folder's path,
// and the resource points at the database. A definition declared after a LodFile in a test is
// destroyed before the environment it was loaded with.
struct LodFile {
    Testing::TempFolder folder;
    mesh_test::MeshEnvironment env;
    ResourceDatabase database{"kuid:7:8", folder.Path()};
    Resource resource{"body.lm", &database, "kuid:7:8"};

    int32_t Load(const std::vector<uint8_t>& bytes, std::unique_ptr<KorvalIndexedMeshLODDefinition>& def,
                 const MeshLoadOptions& options = {}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the read below opens the same file. Truncation matters because one LodFile may
        // load several files of different lengths under the same name.
        std::ofstream(folder / "body.lm", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A new definition per load keeps values of an earlier read from hiding a missing one. A
        // caller may pass bytes written from the old definition, since they are complete before it
        // is replaced here.
        def = std::make_unique<KorvalIndexedMeshLODDefinition>(options);
        return def->ReadLODMesh(&env.display, &env.materials, &resource, "body.lm", 0xFFFFFFFFu);
    }
    int32_t Load(const LodFixture& f, std::unique_ptr<KorvalIndexedMeshLODDefinition>& def,
                 const MeshLoadOptions& options = {}) {
        return Load(testing::LodMeshFile(f), def, options);
    }
};

std::vector<uint8_t> Written(const KorvalIndexedMeshLODDefinition& def) {
    DynamicBuffer out;
    // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value. A
    // failed write therefore still returns whatever bytes the buffer holds.
    EXPECT_EQ(def.WriteLODMesh(out), RES_OK);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

TEST(LodMeshDefinition, SwitchDistancesMustRiseAndUnnamedLevelsNeedAnEntry) {
    struct Case {
        std::vector<float> distances;
        bool namedLast;  // an entry names the last level
        int32_t result;
    };
    // Equal neighbours such as 10, 10 pass, so the rule is that distances must not fall. A
    // distance of -1 marks a level reached by name: it needs an entry, must come after the
    // distance levels and cannot stand alone.
    const Case cases[] = {
        {{0.0f}, false, RES_OK},
        {{10.0f, 10.0f, 50.0f}, false, RES_OK},
        {{10.0f, 5.0f}, false, RES_FILE_FORMAT_ERROR},
        {{10.0f, -1.0f}, false, RES_FILE_FORMAT_ERROR},
        {{10.0f, -1.0f}, true, RES_OK},
        {{-1.0f, 10.0f}, false, RES_FILE_FORMAT_ERROR},
        {{-1.0f}, true, RES_FILE_FORMAT_ERROR},  // no distance level at all
    };
    for (const Case& c : cases) {
        LodFixture f;
        for (float d : c.distances) f.levels.push_back(LodTriangleLevel(d));
        // The entry takes the last index: for 10, -1 that is level 1, which turns the refused file
        // of the row before into an accepted one.
        if (c.namedLast) f.entries.push_back({static_cast<uint32_t>(c.distances.size() - 1), "collision", false});
        // A -1.0 before a distance is named too, so only the distance count refuses it.
        if (c.distances[0] == -1.0f && !c.namedLast) f.entries.push_back({0, "first", false});
        LodFile file;
        std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
        ASSERT_EQ(file.Load(f, def), c.result) << ::testing::PrintToString(c.distances);
        if (c.result != RES_OK) continue;
        EXPECT_EQ(def->GetLevelCount(), c.distances.size());
        // Levels reached by name have no switch distance, so this index can be lower than the
        // level count suggests. For 10, -1 there are two levels and one distance, and level 0 is
        // the current one.
        const size_t last = def->GetSwitchDistances().size() - 1;
        EXPECT_EQ(def->GetChunk(0), def->GetLevels()[last].chunks->At(0));  // the last distance level is current
    }
}

TEST(LodMeshDefinition, ReadsHeaderValuesAndTakesOptionalChunksAsTheyCome) {
    LodFixture f;
    // The values differ from one another, so two header fields read in the wrong order would fail
    // the checks below.
    f.calcPoint = 2;
    f.offset = 1.5f;
    f.multiplier = 2.0f;
    f.animationCutOff = 3.0f;
    f.renderCutOff = 4.0f;
    f.attachmentCutOff = 5.0f;
    f.levels.push_back(LodTriangleLevel(0.0f));
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    ASSERT_EQ(file.Load(f, def), RES_OK);
    EXPECT_EQ(def->GetCalcPoint(), 2u);
    EXPECT_EQ(def->GetOffset(), 1.5f);
    EXPECT_EQ(def->GetMultiplier(), 2.0f);
    EXPECT_EQ(def->GetAnimationCutOff(), 3.0f);
    EXPECT_EQ(def->GetRenderCutOff(), 4.0f);
    EXPECT_EQ(def->GetAttachmentCutOff(), 5.0f);
    // The fixture has no bone table, bone tree or points here. Their absence must give zero counts
    // and a null root, not a failed read.
    EXPECT_EQ(def->GetBoneCount(), 0u);
    EXPECT_EQ(def->GetSkeletonRoot(), nullptr);
    EXPECT_EQ(def->GetPointCount(), 0u);
    EXPECT_EQ(def->GetPath(), "body.lm");
    EXPECT_EQ(def->GetFaceTotal(), 1u);
    EXPECT_EQ(def->GetBoundsMax(), (Vector3{1, 1, 0}));

    f.tree = {{"root", ""}, {"arm", "root"}, {"leg", "nobody"}};
    ASSERT_EQ(file.Load(f, def), RES_OK);
    ASSERT_NE(def->GetSkeletonRoot(), nullptr);
    EXPECT_EQ(def->GetSkeletonRoot()->GetName(), "root");
    ASSERT_EQ(def->GetSkeletonRoot()->GetChildren().size(), 2u);
    EXPECT_EQ(def->GetSkeletonRoot()->GetChildren()[1]->GetName(), "leg");  // unknown parent: under the root

    // The first bone names a parent while no root exists yet. Unlike "leg" above, it has no root
    // to fall back on, so the same two bones in the wrong order refuse the file.
    f.tree = {{"arm", "root"}, {"root", ""}};
    EXPECT_EQ(file.Load(f, def), RES_FILE_FORMAT_ERROR);
}

TEST(LodMeshDefinition, DropsEmptyChunksAndKeepsBoneNamesFromVersion103) {
    LodFixture f;
    f.materials.push_back(testing::MatlFixture{});
    f.materials[1].name = "glass";
    LodLevelFixture level;
    GeomFixture old = GeomFixture::Triangle(102);
    GeomFixture named = GeomFixture::Triangle(201);
    named.boneName = "arm";
    // The empty geometry sits between two filled parts on purpose: dropping it moves the last part
    // from position 2 to position 1, and its material, bone name and neighbours have to move with
    // it.
    level.parts = {{0, old, false}, {0, GeomFixture{}, false}, {1, named, true}};
    f.levels.push_back(level);
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    ASSERT_EQ(file.Load(f, def), RES_OK);
    const auto& read = def->GetLevels()[0];
    ASSERT_EQ(read.chunkCount, 2u);
    // Chunks, materials and bone names are parallel arrays indexed by chunk, so their sizes must
    // stay equal after a drop. A part without a bone keeps an empty name to hold its place.
    EXPECT_EQ(read.chunks->Size(), 2u);
    EXPECT_EQ(read.materials->Size(), 2u);
    EXPECT_EQ(read.chunkBoneNames, (std::vector<std::string>{"", "arm"}));
    // A search is used in place of equality because the loaded material's name is decorated around
    // the one in the file.
    EXPECT_NE(read.materials->At(1)->GetName().find("glass"), std::string::npos);
    EXPECT_EQ(read.chunks->At(1)->GetFaceNeighborArray().size(), 1u);
    EXPECT_EQ(def->GetChunkBoneName(1), "arm");
}

TEST(LodMeshDefinition, RefusesDamagedChunks) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer and the
        // table needs no std::function.
        void (*damage)(LodFixture&);
        int32_t result;
    };
    // Each row breaks one value of an otherwise valid file. The bounds cases use the first bad
    // value: index 1 in a table of one material, and index 3 for a triangle with vertices 0 to 2.
    // Bad contents give a format error and unsupported versions a version error.
    const Case cases[] = {
        {"material index past the table", [](LodFixture& f) { f.levels[0].parts[0].material = 1; }, RES_FILE_FORMAT_ERROR},
        {"index past the vertices", [](LodFixture& f) { f.levels[0].parts[0].geom.indices[2] = 3; }, RES_FILE_FORMAT_ERROR},
        {"primitive code", [](LodFixture& f) { f.levels[0].parts[0].geom.flags = 3; }, RES_FILE_FORMAT_ERROR},
        {"GEOM padding", [](LodFixture& f) { f.levels[0].parts[0].geom.padding = 4; }, RES_FILE_FORMAT_ERROR},
        {"GEOM version 100", [](LodFixture& f) { f.levels[0].parts[0].geom.version = 100; }, RES_FILE_VERSION_ERROR},
        {"GEOM version 202", [](LodFixture& f) { f.levels[0].parts[0].geom.version = 202; }, RES_FILE_VERSION_ERROR},
        {"MATL version 102", [](LodFixture& f) { f.materials[0].version = 102; }, RES_FILE_VERSION_ERROR},
    };
    for (const Case& c : cases) {
        LodFixture f;
        f.levels.push_back(LodTriangleLevel(0.0f));
        c.damage(f);
        LodFile file;
        std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
        EXPECT_EQ(file.Load(f, def), c.result) << c.what;
    }

    // Counts far beyond the bytes left, and every truncation.
    LodFixture f;
    f.levels.push_back(LodTriangleLevel(0.0f));
    const std::vector<uint8_t> bytes = testing::LodMeshFile(f);
    // Four bytes at a time, from offset 8 to the end, become 0xFF, so each count met on the way
    // turns into a huge number. Other fields may still load with such a value, so the check asks
    // for a result code from 0 to 9 and does not demand a failure.
    for (size_t at = 8; at + 4 <= bytes.size(); at += 4) {
        std::vector<uint8_t> huge = bytes;
        std::memset(huge.data() + at, 0xFF, 4);
        LodFile file;
        std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
        const int32_t result = file.Load(huge, def);
        EXPECT_GE(result, 0);
        EXPECT_LE(result, 9);
    }
    // Lengths 0, 3, 6 and so on are tried, beginning with an empty file. The full length is left
    // out because that file is valid. Any shorter one must be refused, even when the cut falls
    // near the end.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        LodFile file;
        std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
        EXPECT_NE(file.Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)), def), RES_OK);
    }
}

TEST(LodMeshDefinition, CullMarksAreFoundInAnyCaseAndWrittenBackExactly) {
    LodFixture f;
    f.levels.push_back(LodTriangleLevel(0.0f));
    // The mark may stand inside a name: "a.:CULLhook" loses its five characters and becomes
    // "a.hook". The middle point has no mark and must stay out of the culled list.
    f.points = {{"a.lamp:cull"}, {"a.door"}, {"a.:CULLhook"}};
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    ASSERT_EQ(file.Load(f, def), RES_OK);
    EXPECT_EQ(def->GetPointName(0), "a.lamp");
    EXPECT_EQ(def->GetPointName(2), "a.hook");
    EXPECT_EQ(def->GetCulledAttachmentNames(), (std::vector<std::string>{"a.lamp", "a.hook"}));

    ASSERT_EQ(file.Load(Written(*def), def), RES_OK);
    EXPECT_EQ(def->GetCulledAttachmentNames(), (std::vector<std::string>{"a.lamp", "a.hook"}));
    // Reading accepts the mark in any case, so a reload cannot show how it was spelled. The raw
    // bytes can: both names must carry ":Cull" at the end, even the one whose mark stood in the
    // middle.
    const std::vector<uint8_t> again = Written(*def);
    const std::string text(again.begin(), again.end());
    EXPECT_NE(text.find("a.lamp:Cull"), std::string::npos);
    EXPECT_NE(text.find("a.hook:Cull"), std::string::npos);
}

// One bone table of five bones, each weighting vertex 0 of the level's chunk.
LodFixture SkinnedFile(float weight) {
    LodFixture f;
    // The first letter picks out the root, which gets an empty parent; the other four bones hang
    // directly under it.
    for (const char* name : {"root", "b1", "b2", "b3", "b4"}) f.table.push_back({name, name[0] == 'r' ? "" : "root"});
    LodLevelFixture level = LodTriangleLevel(0.0f);
    level.parts[0].geom.weights = 1;
    level.mostWeights = 4;
    level.mostBones = 5;
    level.weights = true;
    // Each bone gets one group for chunk 0 with two records: vertex 0 with the bone's weight, and
    // vertex 1 with 1.0. The weight parameter applies to the root alone, and the others use 0.25.
    for (size_t b = 0; b < f.table.size(); ++b) level.boneWeights.push_back({{0, {{0, b == 0 ? weight : 0.25f}, {1, 1.0f}}}});
    f.levels.push_back(level);
    return f;
}

TEST(LodMeshDefinition, PreparesSkinningFromTheLevelWeights) {
    LodFile file;
    file.env.display.SetCapability(26, true);
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    // One bone only: packed weight bytes.
    struct Case {
        float weight;
        uint8_t byte;
    };
    // A packed weight is the value times 255 with the fraction cut off: 1.0 gives 255, and 0.5
    // gives 127.5, stored as 127. Rounding would give 128 and fail.
    for (const Case c : {Case{1.0f, 255}, Case{0.5f, 127}}) {
        LodFixture f = SkinnedFile(c.weight);
        // This removes the weights of four bones but leaves them in the bone table, which is why
        // five bones are still expected while the chunk needs one influence matrix.
        f.levels[0].boneWeights.resize(1);
        ASSERT_EQ(file.Load(f, def), RES_OK);
        ASSERT_TRUE(def->GetLevels()[0].hardwareSkinned);
        EXPECT_EQ(def->GetBoneCount(), 5u);
        ASSERT_NE(def->GetSkeletonRoot(), nullptr);
        GeometryChunk* chunk = def->GetChunk(0);
        ASSERT_TRUE(chunk->HasItem(9));
        EXPECT_EQ(chunk->GetItemArray(9).data[0], c.byte);
        EXPECT_EQ(chunk->GetInfluenceMatrixCount(), 1u);
    }

    // Five weights on a four-float item: the fifth starts over alone.
    MeshLoadOptions floats;
    floats.hardwareAnimationFloatPrecision = {1, 1};
    ASSERT_EQ(file.Load(SkinnedFile(0.5f), def, floats), RES_OK);
    GeometryChunk* chunk = def->GetChunk(0);
    GeometryChunk::ItemArray w = chunk->GetItemArray(8);
    ASSERT_TRUE(w);
    // The item array is exposed as bytes, so the four floats of vertex 0, 16 bytes in all, are
    // copied into real floats before they are compared.
    float got[4];
    std::memcpy(got, w.data, 16);
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(got[3], 0.0f);
    EXPECT_EQ(chunk->GetItemArray(10).data[0], 12);  // the fifth bone's palette place, 3 x 4
    EXPECT_EQ(def->GetBoneWeights()[4].size(), 1u);
}

// Two distance levels and a named one, bones with weights, points and two materials that
// the levels share.
LodFixture RichFile() {
    LodFixture f = SkinnedFile(0.75f);
    f.materials.push_back(testing::MatlFixture{});
    f.materials[1].name = "glass";
    f.materials[1].properties = {{"RustAge", "3"}};
    f.materials[1].colours[3][0] = 0.5f;
    f.materials[1].textures = {{0, "glass.texture", 1.0f}};
    f.points = {{"a.lamp:Cull", {1, 2, 3}}, {"a.door"}};
    // Level 2 has no switch distance and depends on its "collision" entry to be accepted. Level 0
    // shows that a distance level may be named as well.
    f.entries = {{2, "collision", true}, {0, "near", false}};
    LodLevelFixture second = LodTriangleLevel(50.0f);
    second.parts.push_back({1, GeomFixture::Triangle(), true});
    second.parts[1].geom.faceNormals = {0, 0, 1};
    second.weights = true;
    // Bone 0 weights vertex 2 of chunk 1 here, so a reader or writer that mixes up chunk and
    // vertex, or assumes chunk 0, is caught by the round trip.
    second.boneWeights = {{{1, {{2, 1.0f}}}}};
    LodLevelFixture named = LodTriangleLevel(-1.0f);
    named.parts[0].material = 1;
    // The weights chunk is present but holds no bones, which covers the empty case in both reading
    // and writing.
    named.weights = true;
    f.levels.push_back(second);
    f.levels.push_back(named);
    return f;
}

TEST(LodMeshDefinition, WrittenFilesReadBackEqualAndRewriteByteForByte) {
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> first;
    ASSERT_EQ(file.Load(RichFile(), first), RES_OK);
    const std::vector<uint8_t> once = Written(*first);
    std::unique_ptr<KorvalIndexedMeshLODDefinition> second;
    ASSERT_EQ(file.Load(once, second), RES_OK);

    EXPECT_EQ(second->GetLevelCount(), 3u);
    EXPECT_EQ(second->GetSwitchDistances(), first->GetSwitchDistances());
    ASSERT_EQ(second->GetEntries().size(), 2u);
    EXPECT_EQ(second->GetEntries()[0].name, "collision");
    EXPECT_EQ(second->GetEntries()[0].level, 2u);
    EXPECT_TRUE(second->GetEntries()[0].animated);
    EXPECT_EQ(second->GetBoneCount(), 5u);
    // A bone has one slot per level, even where it weights nothing, so the root has three although
    // the named level gives it no weights.
    EXPECT_EQ(second->GetBoneWeights()[0].size(), 3u);
    ASSERT_EQ(second->GetBoneWeights()[0][1].size(), 1u);
    EXPECT_EQ(second->GetBoneWeights()[0][1][0].chunk, 1u);
    EXPECT_EQ(second->GetBoneWeights()[0][1][0].records[0].vertex, 2u);
    EXPECT_EQ(second->GetPointCount(), 2u);
    EXPECT_EQ(second->GetPointPosition(0), (Vector3{1, 2, 3}));
    EXPECT_EQ(second->GetCulledAttachmentNames(), first->GetCulledAttachmentNames());
    for (uint32_t i = 0; i < 3; ++i) {
        const auto& a = first->GetLevels()[i];
        const auto& b = second->GetLevels()[i];
        ASSERT_EQ(a.chunkCount, b.chunkCount);
        for (uint32_t c = 0; c < a.chunkCount; ++c) {
            EXPECT_EQ(mesh_test::Vec(a.chunks->At(c), 1, 2), mesh_test::Vec(b.chunks->At(c), 1, 2));
            EXPECT_EQ(mesh_test::Uv(a.chunks->At(c), 15, 1), mesh_test::Uv(b.chunks->At(c), 15, 1));
            EXPECT_EQ(*a.chunks->At(c)->GetIndexArray(), *b.chunks->At(c)->GetIndexArray());
            EXPECT_EQ(a.materials->At(c)->GetName(), b.materials->At(c)->GetName());
        }
    }
    // The second level's second chunk and the named level share the "glass" material.
    const Material* glass = second->GetLevels()[1].materials->At(1);
    // The pointers are compared, not the contents: two parts that name the same table index must
    // end up with one material object.
    EXPECT_EQ(glass, second->GetLevels()[2].materials->At(0));
    EXPECT_EQ(glass->GetProperties().size(), 1u);
    // The file holds 0.5 and a read halves it to 0.25. The writer therefore has to put 0.5 back;
    // writing the halved value would give 0.125 here.
    EXPECT_EQ(glass->GetDisplayMaterial().colours[3][0], 0.25f);  // halved on each read
    EXPECT_EQ(second->GetLevels()[1].chunks->At(1)->GetFaceNormalCount(), 1u);

    // The second output is compared with the first, not with the fixture's bytes, because the
    // writer may spell things its own way, as it does with cull marks.
    EXPECT_EQ(Written(*second), once);
}

TEST(LodMeshDefinition, EstimatesItsSizeFromLevelsBonesAndTheFirstBonesWeights) {
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    ASSERT_EQ(file.Load(RichFile(), def), RES_OK);
    uint64_t chunks = 0;
    for (const auto& level : def->GetLevels()) {
        // A triangle contributes three vertices at the chunk's own vertex size and three two-byte
        // indices.
        for (uint32_t c = 0; c < level.chunkCount; ++c)
            chunks += uint64_t{level.chunks->At(c)->GetVertexBytes()} * 3 + 2 * 3;
    }
    // Five bones, two points, three entries' worth of levels and two entries; the first bone
    // weights one vertex at each of the first two levels and nothing at the third.
    const auto& first = def->GetBoneWeights()[0];
    // Per item this is 496 bytes a bone, 52 a point, 4 a distance slot, 12 an entry and 40 a
    // level. The root's weights cost 8 per level, 12 per group and 20 per record: 60 for level 0
    // with two records, 40 for level 1 with one, and 8 for the empty level 2. Capacity is used,
    // not size, so spare slots count.
    const uint64_t want = 4 * (124 * 5 + 13 * 2 + def->GetSwitchDistances().capacity()) + 12 * 2 + 40 * 3 + chunks +
                          68 + 4 * first.capacity() + (8 + 12 + 20 * 2) + (8 + 12 + 20) + 8;
    EXPECT_EQ(def->EstimateSize(), want);
}

TEST(LodMeshDefinition, WritesNothingWithoutLevels) {
    KorvalIndexedMeshLODDefinition empty;
    DynamicBuffer out;
    EXPECT_EQ(empty.WriteLODMesh(out), RES_UNKNOWN);
    // The length is checked as well as the code, since a header written before the level check
    // would leave a partial file in the buffer.
    EXPECT_EQ(out.Length(), 0u);
}

TEST(LodMeshDefinition, LaterLevelsTakeEquivalentMaterialsOfEarlierOnes) {
    LodFixture f;
    f.materials.push_back(testing::MatlFixture{});  // the same kind, flag and value
    f.levels = {LodTriangleLevel(0.0f), LodTriangleLevel(10.0f)};
    f.levels[1].parts[0].material = 1;
    LodFile file;
    std::unique_ptr<KorvalIndexedMeshLODDefinition> def;
    ASSERT_EQ(file.Load(f, def), RES_OK);
    Material* early = def->GetLevels()[0].materials->At(0);
    // Reading alone keeps the two table entries apart, even though they are equal. Sharing happens
    // in ResolveLevelMaterials, so it has to be called once the load is done.
    ASSERT_NE(def->GetLevels()[1].materials->At(0), early);
    EXPECT_EQ(def->ResolveLevelMaterials(&file.env.display), RES_OK);
    EXPECT_EQ(def->GetLevels()[1].materials->At(0), early);
    // Level 1 is the last distance level and so the current set. Its material was replaced, and
    // the base must not go on using the old one.
    EXPECT_EQ(def->GetMaterial(0), early);  // the current set follows
}

} // namespace
} // namespace Vex
