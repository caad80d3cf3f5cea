/*
 * Writes small mesh files built in memory to a temporary folder, reads them back through
 * ReadProgressiveMesh and checks the definition or the error code. The fixtures share one fan of
 * four faces: Fan gives the geometry, FanSteps the detail records, Chunks and SkinnedFan two file
 * layouts. ProgressiveFile supplies the folder, display, materials and database that a read needs.
 * Some tests go on to build instances, since the starts and chunk numbers worked out by the reader
 * must let detail be undone and applied again.
 */
#include "media/mesh/progressive_mesh_definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/mesh/dynamic_progressive_mesh_instance.h"
#include "media/mesh/mesh_test_support.h"
#include "media/mesh/progressive_mesh_instance.h"
#include "vex/assets/resource_database.h"
#include "vex/scene/render_kernel.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using testing::GeomFixture;
using testing::PminFixture;

// Six vertices in a fan of four faces.
GeomFixture Fan() {
    GeomFixture g;
    // Three floats a vertex for six vertices. Index position 1 holds vertex 1, the value that the
    // detail steps later move.
    g.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0};
    g.uvs.assign(12, 0.0f);
    g.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    return g;
}

// The file's chunk 0 has no vertices and is dropped; chunk 1 is the fan. Step 0 owns one
// chunk step (no change); step 1 owns two: one face, then two faces with index position 1
// moved by one.
PminFixture FanSteps() {
    // The records nest by count and store no starts: step 1 begins after step 0's single chunk
    // step, so it owns chunk steps 1 and 2. The geometry in the file is at full detail, so undoing
    // step 1 takes 1 + 2 faces off the four and leaves one.
    PminFixture p;
    p.positions = {1};
    p.changes = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}};
    p.chunkSteps = {{1, 1}, {1, 1}, {1, 1}};
    p.steps = {1, 2};
    return p;
}

// The empty chunk comes first so that file numbers and kept numbers differ: file chunk 1 becomes
// chunk 0 of the definition.
std::vector<GeomFixture> Chunks() {
    GeomFixture empty;
    return {empty, Fan()};
}

struct ProgressiveFile {
    // The folder is declared before the database, which takes its path during construction.
    Testing::TempFolder folder;
    mesh_test::MeshEnvironment env;
    ResourceDatabase database{"kuid:7:8", folder.Path()};

    // Puts a new definition in def even when the read fails. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before the read begins. Only the meshes
    // subfolder is created for names.
    int32_t Load(const std::vector<uint8_t>& bytes, std::unique_ptr<KorvalProgressiveMeshDefinition>& def,
                 const std::string& name = "meshes/body.pm") {
        std::filesystem::create_directories(folder / "meshes");
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
        Resource resource{name, &database, "kuid:7:8"};
        def = std::make_unique<KorvalProgressiveMeshDefinition>();
        return def->ReadProgressiveMesh(&env.display, &env.materials, &resource, name, 0xFFFFFFFFu);
    }
};

// Starts are running sums of the counts before them: one change in each of chunk steps 0 and 1
// puts chunk step 2 at change 2.
TEST(ProgressiveMeshDefinition, LinksStepsToTheirRunsAndMapsChunksToTheKeptOnes) {
    ProgressiveFile f;
    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    const PminFixture steps = FanSteps();
    ASSERT_EQ(f.Load(testing::ProgressiveMeshFile(Chunks(), &steps), def), RES_OK);
    ASSERT_EQ(def->GetChunkCount(), 1u);
    ASSERT_EQ(def->GetLevelCount(), 2u);
    EXPECT_EQ(def->GetSteps()[1].chunkStepCount, 2u);
    EXPECT_EQ(def->GetStepStart(1), 1u);  // step 1 owns chunk steps 1 and 2
    EXPECT_EQ(def->GetChunkStepStart(2), 2u);
    // Changes 0 and 1 own no index positions, so change 2 still starts at 0.
    EXPECT_EQ(def->GetChangeStart(2), 0u);
    for (const auto& cs : def->GetChunkSteps()) EXPECT_EQ(cs.chunk, 0u);  // file chunk 1
    EXPECT_EQ(def->GetFullFaceTotal(), 4u);
    EXPECT_EQ(def->GetPath(), "body.pm");
}

TEST(ProgressiveMeshDefinition, AnInstanceLoweredToTheMinimumAndRaisedAgainIsTheOriginal) {
    ProgressiveFile f;
    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    const PminFixture steps = FanSteps();
    ASSERT_EQ(f.Load(testing::ProgressiveMeshFile(Chunks(), &steps), def), RES_OK);
    RenderKernel kernel{nullptr, 8.0f};
    KorvalProgressiveMeshInstance instance{&kernel};
    instance.InitFromResource(nullptr, def.get());
    GeometryChunk* chunk = instance.GetChunk(0);
    const std::vector<uint16_t> original = *chunk->GetIndexArray();

    // A target of 0 cannot be met, because level 0 stays applied. Undoing level 1 takes away 1 + 2
    // faces, nine indices and three vertices, and moves index position 1 from 1 to 0.
    instance.LowerDetail(0);
    EXPECT_EQ(instance.GetCurrentLevel(), 0);
    EXPECT_EQ(chunk->GetFaceCount(), 1u);
    EXPECT_EQ(chunk->GetIndexCount(), 3u);
    EXPECT_EQ(chunk->GetVertexCount(), 3u);
    EXPECT_EQ((*chunk->GetIndexArray())[1], 0);

    instance.RaiseDetail(1000);
    EXPECT_EQ(instance.GetCurrentLevel(), 1);
    EXPECT_EQ(*chunk->GetIndexArray(), original);
    EXPECT_EQ(chunk->GetFaceCount(), 4u);
    EXPECT_EQ(chunk->GetIndexCount(), 12u);
    EXPECT_EQ(chunk->GetVertexCount(), 6u);
    EXPECT_EQ(instance.GetFaceTotal(), 4u);
}

TEST(ProgressiveMeshDefinition, AFileWithoutStepsHasNoLevels) {
    ProgressiveFile f;
    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    ASSERT_EQ(f.Load(testing::ProgressiveMeshFile(Chunks(), nullptr), def), RES_OK);
    EXPECT_EQ(def->GetLevelCount(), 0u);
    EXPECT_EQ(def->GetFullFaceTotal(), 4u);
}

TEST(ProgressiveMeshDefinition, RefusesStepsThatDoNotFitTheirArrays) {
    struct Case {
        const char* what;
        void (*damage)(PminFixture&);
    };
    // Each case breaks one thing in a fresh FanSteps. The runs overshoot by one: 1 + 3 chunk steps
    // where three exist, 1 + 1 + 2 changes where three exist, two positions where one exists.
    // Position 12 is one past the last of twelve indices. File chunk 0 exists but has no kept
    // chunk to map to.
    const Case cases[] = {
        {"version 100", [](PminFixture& p) { p.version = 100; }},
        {"version 102", [](PminFixture& p) { p.version = 102; }},
        {"step run past the chunk steps", [](PminFixture& p) { p.steps = {1, 3}; }},
        {"chunk-step run past the changes", [](PminFixture& p) { p.chunkSteps[2].changeCount = 2; }},
        {"change run past the positions", [](PminFixture& p) { p.changes[2].positionCount = 2; }},
        {"position past the index array", [](PminFixture& p) { p.positions = {12}; }},
        {"chunk step on a dropped chunk", [](PminFixture& p) { p.chunkSteps[0].chunk = 0; }},
        {"chunk step on a missing chunk", [](PminFixture& p) { p.chunkSteps[0].chunk = 2; }},
    };
    for (const Case& c : cases) {
        PminFixture steps = FanSteps();
        c.damage(steps);
        ProgressiveFile f;
        std::unique_ptr<KorvalProgressiveMeshDefinition> def;
        EXPECT_EQ(f.Load(testing::ProgressiveMeshFile(Chunks(), &steps), def), RES_FILE_FORMAT_ERROR) << c.what;
    }

    // Counts far beyond the bytes left.
    std::vector<uint8_t> bytes = testing::ProgressiveMeshFile(Chunks(), nullptr);
    testing::QofrFixture w;
    w.Begin("PMIN", 101).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(1).U32(1).End();
    const std::vector<uint8_t> tail = w.Finish();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The size at byte 4 counts what follows the first eight bytes. It has to be raised for the
    // appended chunk, which would otherwise lie past the file's stated end.
    const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &size, 4);
    ProgressiveFile f;
    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    EXPECT_EQ(f.Load(bytes, def), RES_FILE_FORMAT_ERROR);
}

TEST(ProgressiveMeshDefinition, OpensAndFailsBeforeReading) {
    ProgressiveFile f;
    auto def = std::make_unique<KorvalProgressiveMeshDefinition>();
    Resource resource{"meshes/none.pm", &f.database, "kuid:7:8"};
    // The file is missing as well, so this result shows that the material manager is checked
    // before the file is opened.
    EXPECT_EQ(def->ReadProgressiveMesh(&f.env.display, nullptr, &resource, "meshes/none.pm", 0), RES_NO_MATERIAL_MANAGER);
    EXPECT_EQ(def->ReadProgressiveMesh(&f.env.display, &f.env.materials, &resource, "meshes/none.pm", 0), RES_FILE_OPEN_ERROR);
    EXPECT_EQ(def->ReadProgressiveMesh(&f.env.display, &f.env.materials, &resource, "../outside.pm", 0), RES_FILE_OPEN_ERROR);
}

TEST(ProgressiveMeshDefinition, WithoutADatabaseReadsThePathAndKeepsItsLastComponent) {
    Testing::TempFolder folder;
    const PminFixture steps = FanSteps();
    const std::vector<uint8_t> bytes = testing::ProgressiveMeshFile(Chunks(), &steps);
    std::ofstream(folder / "loco.pm", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    mesh_test::MeshEnvironment env;
    KorvalProgressiveMeshDefinition def;
    ASSERT_EQ(def.ReadProgressiveMesh(&env.display, &env.materials, nullptr, folder / "loco.pm", 0), RES_OK);
    EXPECT_EQ(def.GetPath(), "loco.pm");
}

// The fan weighted to one bone, with the fan's steps.
std::vector<uint8_t> SkinnedFan(bool withSteps = true) {
    GeomFixture g = Fan();
    g.weights = 1;
    testing::QofrFixture w;
    w.BeginContainer("IDXM");
    testing::WriteInfo(w, 103, 1, 1, 1);
    testing::WriteChunk(w, testing::MatlFixture{}, g);
    testing::WriteInfl(w, {{"root", "", {0, 0, 0}, {{0, {{0, 1.0f}, {1, 1.0f}}}}}});
    PminFixture steps = FanSteps();
    // This file has no empty chunk before the fan, so its steps must name file chunk 0 instead of
    // 1.
    for (auto& cs : steps.chunkSteps) cs.chunk = 0;
    if (withSteps) testing::WritePmin(w, steps);
    return w.Finish();
}

TEST(ProgressiveMeshDefinition, NeverSkinsInHardware) {
    const std::vector<uint8_t> bytes = SkinnedFan(false);

    // The same bytes and display go through both readers. The indexed one is the control: it
    // proves that the file and the capability allow hardware skinning, so the false result below
    // comes from the progressive reader.
    ProgressiveFile f;
    f.env.display.SetCapability(26, true);
    int32_t result = -1;
    auto indexed = f.env.Load(bytes, result);  // the indexed reader would skin this in hardware
    ASSERT_EQ(result, RES_OK);
    ASSERT_TRUE(indexed->GetHardwareSkinning());

    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    ASSERT_EQ(f.Load(bytes, def), RES_OK);
    EXPECT_EQ(def->GetBoneCount(), 1u);
    EXPECT_FALSE(def->GetHardwareSkinning());
}

TEST(DynamicProgressiveMeshInstance, SkinsItsOwnChunksAndClonesOwnTheirIndicesAndDetail) {
    ProgressiveFile f;
    std::unique_ptr<KorvalProgressiveMeshDefinition> def;
    ASSERT_EQ(f.Load(SkinnedFan(), def), RES_OK);
    RenderKernel kernel{nullptr, 8.0f};
    KorvalDynamicProgressiveMeshInstance instance{&kernel};
    instance.InitFromResource(nullptr, def.get());
    EXPECT_EQ(instance.GetID(), 20);
    ASSERT_EQ(instance.GetInfluenceMesh().GetBoneCount(), 1u);
    ASSERT_NE(instance.FindByName("root"), nullptr);
    // The bone has to point into this instance's own particle tree, or moving root would not move
    // its vertices.
    EXPECT_EQ(instance.GetInfluenceMesh().GetBone(0)->particle, instance.FindByName("root"));

    instance.FindByName("root")->SetPosition({0, 0, 5});
    Display* display = kernel.GetDisplay();
    display->SetFrameNumber(3);
    DisplayMatrix m = kIdentityMatrix;
    instance.Render(display, nullptr, m);
    EXPECT_EQ(mesh_test::Vec(instance.GetChunk(0), 1, 1), (Vector3{0, 0, 5}));
    EXPECT_EQ(mesh_test::Vec(def->GetChunk(0), 1, 1), (Vector3{1, 0, 0}));  // the definition keeps its positions

    // The original is lowered before cloning to show that the clone takes over the reduced level
    // and indices, not the definition's full detail.
    instance.LowerDetail(0);
    auto made = instance.CreateInstance();
    auto* clone = static_cast<KorvalDynamicProgressiveMeshInstance*>(made.get());
    EXPECT_EQ(clone->GetID(), 20);
    EXPECT_EQ(clone->GetCurrentLevel(), 0);
    EXPECT_EQ(clone->GetFaceTotal(), 1u);
    ASSERT_NE(clone->GetChunk(0), instance.GetChunk(0));
    EXPECT_NE(clone->GetChunk(0)->GetIndexArray(), instance.GetChunk(0)->GetIndexArray());
    EXPECT_EQ(clone->GetInfluenceMesh().GetBone(0)->particle, clone->FindByName("root"));
    EXPECT_NE(clone->FindByName("root"), instance.FindByName("root"));

    // The clone alone is raised: its index position 1 returns to 1 while the original's stays 0,
    // which would fail if they shared an index array.
    clone->RaiseDetail(1000);
    EXPECT_EQ(clone->GetChunk(0)->GetFaceCount(), 4u);
    EXPECT_EQ(instance.GetChunk(0)->GetFaceCount(), 1u);
    EXPECT_EQ((*instance.GetChunk(0)->GetIndexArray())[1], 0);
    EXPECT_EQ((*clone->GetChunk(0)->GetIndexArray())[1], 1);

    clone->FindByName("root")->SetPosition({0, 7, 0});
    display->SetFrameNumber(4);
    m = kIdentityMatrix;
    clone->Render(display, nullptr, m);
    EXPECT_EQ(mesh_test::Vec(clone->GetChunk(0), 1, 1), (Vector3{0, 7, 0}));
    EXPECT_EQ(mesh_test::Vec(instance.GetChunk(0), 1, 1), (Vector3{0, 0, 5}));
}

} // namespace
} // namespace Vex
