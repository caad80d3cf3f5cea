/*
 * Checks a level-of-detail mesh instance against definitions that the tests assemble in memory. A
 * test adds levels, entries and points to the fixture's definition, and Bind then finishes the
 * definition and initialises an instance from it, so additions have to come before Bind. CullAt
 * moves the camera away to drive the level choice, the cut-offs and the attachment flags, while
 * Drawn turns the display's recorded calls into material names. Sharing between definition, source
 * and clone is judged by pointer identity and reference counts.
 */
#include "media/mesh/lod_mesh_instance.h"

#include <gtest/gtest.h>

#include "media/mesh/lod_instance_test_support.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/points.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {
namespace {

using instance_test::FixtureLodDefinition;
using LODLevel = KorvalIndexedMeshLODInstance::LODLevel;

class LodInstanceTest : public ::testing::Test {
protected:
    // Drawn and the lighting test read the display's record, so recording has to be on before a
    // test body runs.
    void SetUp() override { display()->SetRecording(true); }
    Display* display() { return kernel.GetDisplay(); }

    // Three distance levels (0, 50, 200) of one, two and one chunks and a named level.
    void MakeFourLevels(uint32_t namedFlags = 0) {
        def->AddLevel(0.0f, {"near"});
        def->AddLevel(50.0f, {"mid.a", "mid.b"});
        def->AddLevel(200.0f, {"far"});
        // The distance -1 marks a level that no view distance picks. The table therefore holds
        // four levels while the level object counts three.
        def->AddLevel(-1.0f, {"hull"}, namedFlags);
    }

    // The definition stays with the fixture, which lets a test compare the instance's level
    // records with the definition's after binding.
    std::unique_ptr<KorvalIndexedMeshLODInstance> Bind() {
        def->Finish();
        auto instance = std::make_unique<KorvalIndexedMeshLODInstance>(&kernel);
        instance->InitFromResource(nullptr, def.get());
        return instance;
    }

    // Culls the instance for a camera `distance` along z in frame 7; true when it joined
    // the view point.
    bool CullAt(KorvalIndexedMeshLODInstance& instance, float distance, uint32_t frame = 7) {
        // The display and the view point get the same frame number. The bone test depends on the
        // default 7 when it stamps one bone as culled in this frame and another as culled in an
        // earlier one.
        display()->SetFrameNumber(frame);
        DisplayMatrix placement = kIdentityMatrix;
        placement[14] = distance;
        Viewport viewport(placement);
        ViewPoint view(frame, &viewport);
        instance.Cull(view, kIdentityMatrix);
        return !view.GetEntries().empty();
    }

    // The chunk material names that Render handed to the caches.
    std::vector<std::string> Drawn(KorvalIndexedMeshLODInstance& instance) {
        // Clearing first keeps the calls of earlier culls, draws and lighting passes out of the
        // result.
        display()->ClearRecord();
        DisplayMatrix m = kIdentityMatrix;
        instance.Render(display(), nullptr, m);
        std::vector<std::string> names;
        for (const std::string& line : display()->GetRecord()) {
            // The material name is whatever follows the last space of a CacheChunk line, so the
            // names used in these tests contain no spaces.
            if (line.rfind("CacheChunk ", 0) == 0) names.push_back(line.substr(line.rfind(' ') + 1));
        }
        return names;
    }

    // A new, empty definition for the next case.
    void Fresh() { def = std::make_unique<FixtureLodDefinition>(); }

    // Declared before the definition, so it is constructed first and destroyed last; the instances
    // are locals of the tests and are gone before either.
    RenderKernel kernel{nullptr, 8.0f};
    std::unique_ptr<FixtureLodDefinition> def = std::make_unique<FixtureLodDefinition>();
};

TEST_F(LodInstanceTest, CullChoosesTheLevelByDistanceAndAppliesTheRenderCutOff) {
    struct Case {
        float distance, multiplier, offset, renderCutOff;
        uint32_t level;
        bool joined;
    };
    // The stored value is distance * multiplier + offset, and the chosen level is the last one
    // that starts at or below it: 30 * 2 = 60 and 30 + 25 = 55 both fall between 50 and 200,
    // giving level 1. A value of -5 lies before every start and still gives level 0, but it fails
    // the cut-off of 0.
    const Case cases[] = {
        {10, 1, 0, 0, 0, true},     {50, 1, 0, 0, 1, true},    {199, 1, 0, 0, 1, true},
        {250, 1, 0, 0, 2, true},    {30, 2, 0, 0, 1, true},    {30, 1, 25, 0, 1, true},
        {100, 1, 0, 150, 1, false},  // the level is chosen, but it lies before the cut-off
        {0, 1, 0, 0, 0, true},      // a stored value of 0 passes a cut-off of 0
        {0, 1, -5, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Bind finishes the definition, so each case starts from a new one.
        Fresh();
        MakeFourLevels();
        def->multiplier_ = c.multiplier;
        def->offset_ = c.offset;
        def->renderCutOff_ = c.renderCutOff;
        auto instance = Bind();
        const bool joined = CullAt(*instance, c.distance);
        SCOPED_TRACE(::testing::Message() << "distance " << c.distance);
        EXPECT_FLOAT_EQ(instance->GetLevelObject().GetStoredValue(), c.distance * c.multiplier + c.offset);
        EXPECT_EQ(instance->GetRenderLevel(), instance->GetLevel(c.level));
        EXPECT_EQ(joined, c.joined);
        // The current level is the one chosen at set-up, whatever the view shows.
        EXPECT_EQ(instance->GetCurrentLevel(), 2u);
        // Render is called directly here, without asking whether the instance joined. The rejected
        // cases must therefore still draw the chunks of the level their cull chose.
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < def->Level(c.level).chunkCount; ++i)
            expected.push_back(def->Level(c.level).chunks->At(i)->GetMaterialName());
        EXPECT_EQ(Drawn(*instance), expected);
    }
}

// The opacity is read back through the definition because the instance still shares its chunk
// arrays; setting it on one instance shows in the shared chunks.
TEST_F(LodInstanceTest, AnInstanceWithoutOpacityIsNotDrawn) {
    MakeFourLevels();
    auto instance = Bind();
    instance->SetOpacity(0.0f);
    EXPECT_FALSE(CullAt(*instance, 10));
    instance->SetOpacity(0.5f);
    EXPECT_TRUE(CullAt(*instance, 10));
    // Opacity reaches the chunks of the distance levels.
    EXPECT_FLOAT_EQ(def->Level(1).chunks->At(1)->GetOpacity(), 0.5f);
}

TEST_F(LodInstanceTest, SetUpSelectsTheCollisionEntryElseTheLastDistanceLevel) {
    struct Case {
        bool collision;
        uint32_t expected;
    };
    // Both cases have an entry "hull" for level 3, which has no influence on the selection. Only
    // the name "collision" moves it there; without that entry, level 2 is taken as the last of the
    // three distance levels.
    for (const Case c : {Case{true, 3}, Case{false, 2}}) {
        Fresh();
        MakeFourLevels();
        def->AddEntry("hull", 3);
        if (c.collision) def->AddEntry("collision", 3);
        auto instance = Bind();
        EXPECT_EQ(instance->GetCurrentLevel(), c.expected);
        EXPECT_EQ(instance->GetChunkArray(), def->Level(c.expected).chunks.Get());
        EXPECT_EQ(instance->FindEntryLevel("hull"), 3);
        // Entry names are matched with regard to case.
        EXPECT_EQ(instance->FindEntryLevel("Hull"), -1);
        EXPECT_EQ(instance->GetLevelObject().GetLevelCount(), 3u);
        // Set-up picks the current level and the render level separately: before the first cull
        // the render level is 0, whichever level is current.
        EXPECT_EQ(instance->GetRenderLevel(), instance->GetLevel(0));
    }
}

TEST_F(LodInstanceTest, SelectLevelMovesTheCurrentChunkSetAndKeepsEditsOutOfTheDefinition) {
    MakeFourLevels();
    auto instance = Bind();
    instance->SelectLevel(1);
    EXPECT_EQ(instance->GetCurrentLevel(), 1u);
    EXPECT_EQ(instance->GetChunkCount(), 2u);
    // The middle level has two chunks of one triangle each.
    EXPECT_EQ(instance->GetFaceCount(), 2u);
    EXPECT_EQ(instance->GetChunk(1), def->Level(1).chunks->At(1));
    EXPECT_EQ(instance->GetMaterialArray(), def->Level(1).materials.Get());

    // Past the table: nothing changes.
    instance->SelectLevel(instance->GetLevelCount());
    EXPECT_EQ(instance->GetCurrentLevel(), 1u);
    EXPECT_EQ(instance->GetChunkCount(), 2u);

    // The instance's level records are its own: unsharing moves the instance's record, not
    // the definition's, and the record keeps holding the base's arrays.
    EXPECT_NE(instance->GetLevelTable(), def->GetLevelTable());
    instance->UnshareChunks();
    instance->UnshareMaterials();
    EXPECT_NE(instance->GetChunkArray(), def->Level(1).chunks.Get());
    EXPECT_EQ(instance->GetLevel(1)->chunks.Get(), instance->GetChunkArray());
    EXPECT_EQ(instance->GetLevel(1)->materials.Get(), instance->GetMaterialArray());
    EXPECT_EQ(def->Level(1).chunks->GetReferenceCount(), 1);  // only the definition holds it now
    // Going to another level and back must bring up the instance's unshared arrays again. If
    // unsharing had changed only the current set and not the level record, this would return the
    // definition's arrays.
    instance->SelectLevel(0);
    instance->SelectLevel(1);
    EXPECT_EQ(instance->GetChunkArray(), instance->GetLevel(1)->chunks.Get());
}

TEST_F(LodInstanceTest, RefusesChunkEditsAndReportsItsType) {
    MakeFourLevels();
    auto instance = Bind();
    GeometryChunk* other = instance_test::MakeChunk("x", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 4);
    Material material("x", "onetex");
    EXPECT_FALSE(instance->AddChunk(other, &material));
    EXPECT_FALSE(instance->AppendToChunk(other, 0));
    // The current level is the last distance level, whose single chunk must be all there is after
    // both refusals.
    EXPECT_EQ(instance->GetChunkCount(), 1u);
    EXPECT_EQ(instance->GetID(), 21);
    EXPECT_EQ(instance->CreateInstance()->GetID(), 21);
    // The test still holds the reference it got from MakeChunk, since neither refused edit took it
    // over.
    other->Release();
}

TEST_F(LodInstanceTest, AttachmentsPastTheCutOffAreFlagged) {
    struct Case {
        float cutOff, distance;
        bool flagged;
    };
    // An attachment is flagged when the distance is greater than the cut-off, not when they are
    // equal: 0 against 0 leaves it alone, 10 against 0 flags it. A cut-off of 0 is thus a real
    // limit and does not switch the culling off.
    const Case cases[] = {{0, 10, true}, {0, 0, false}, {20, 10, false}, {20, 30, true}};
    for (const Case& c : cases) {
        Fresh();
        MakeFourLevels();
        def->AddPoint("a.lamp", {0, 0, 1});
        def->AddPoint("a.coupler", {0, 0, 2});
        // "a.missing" has no attachment point, so it must not produce an entry; the list below
        // holds the lamp alone.
        def->culledNames_ = {"a.lamp", "a.missing"};
        def->attachmentCutOff_ = c.cutOff;
        auto instance = Bind();
        ASSERT_EQ(instance->GetCullAttachments().size(), 1u);
        Particle* lamp = instance->GetCullAttachments()[0];
        EXPECT_EQ(lamp->GetName(), "a.lamp");
        // A bit set beforehand shows that culling adds 0x2 and keeps the rest: 0x10 becomes 0x12.
        lamp->SetFlags(0x10);
        CullAt(*instance, c.distance);
        EXPECT_EQ(lamp->GetFlags(), c.flagged ? 0x12 : 0x10) << c.cutOff << " " << c.distance;
        EXPECT_EQ(instance->FindByName("a.coupler")->GetFlags(), 0);
    }
}

TEST_F(LodInstanceTest, ChunksFollowTheirBonesAndAChunkWithoutABoneKeepsItsPlace) {
    def->AddLevel(0.0f, {"free", "arm", "body"}, 0, {"", "arm", "root"});
    auto root = std::make_unique<ParticleBone>("root");
    auto arm = std::make_unique<ParticleBone>("arm");
    arm->SetPosition({0, 2, 0});
    root->AddChild(std::move(arm));
    def->SetSkeletonRoot(std::move(root));
    auto instance = Bind();

    const LODLevel* level = instance->GetLevel(0);
    ASSERT_EQ(level->chunkBones.size(), 3u);
    // A chunk without a bone name still takes its slot, as null, so that bone n continues to
    // belong to chunk n.
    EXPECT_EQ(level->chunkBones[0], nullptr);
    Particle* armCopy = level->chunkBones[1];
    Particle* rootCopy = level->chunkBones[2];
    ASSERT_NE(armCopy, nullptr);
    EXPECT_EQ(rootCopy->GetName(), "root");
    EXPECT_EQ(rootCopy->GetParent(), instance.get());
    EXPECT_TRUE(def->Level(0).chunkBones.empty());  // the definition's record is left alone

    CullAt(*instance, 10);
    // The arm carries the frame number that CullAt gave the display, so its chunk is drawn. The
    // root's stamp is one frame old, and its chunk is left out.
    armCopy->SetLastCulledFrame(7);
    rootCopy->SetLastCulledFrame(6);  // not culled this frame
    EXPECT_EQ(Drawn(*instance), std::vector<std::string>{"arm"});
}

TEST_F(LodInstanceTest, LevelLightingFlagsClearOneByOne) {
    MakeFourLevels();
    auto instance = Bind();
    EXPECT_EQ(instance->GetLightingFlags(), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(instance->GetFlaggedLevelCount(), 4u);
    // The qualified call sets the light target's flag alone. The instance's own function of that
    // name would also write every level flag.
    instance->LightTarget::SetUpdateLighting(true);

    display()->ClearRecord();
    // With the level object's count in use, only the three distance levels are visited. The named
    // level keeps its flag, and as long as one level is flagged the light target's flag stays set.
    instance->UpdateAllLevelLighting(display(), nullptr, kIdentityMatrix, true, false);
    EXPECT_EQ(instance->GetLightingFlags(), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(instance->GetFlaggedLevelCount(), 1u);
    EXPECT_TRUE(instance->GetUpdateLighting());
    EXPECT_EQ(display()->GetRecord(),
              (std::vector<std::string>{"CalculateLighting 1", "CalculateLighting 2", "CalculateLighting 1"}));

    // The last flagged level clears the light target's flag; cleared levels recalculate only
    // when forced.
    instance->UpdateLevelLighting(display(), nullptr, kIdentityMatrix, 3, false);
    EXPECT_EQ(instance->GetFlaggedLevelCount(), 0u);
    EXPECT_FALSE(instance->GetUpdateLighting());
    display()->ClearRecord();
    instance->UpdateLevelLighting(display(), nullptr, kIdentityMatrix, 1, false);
    EXPECT_TRUE(display()->GetRecord().empty());
    instance->UpdateLevelLighting(display(), nullptr, kIdentityMatrix, 1, true);
    EXPECT_EQ(display()->GetRecord(), std::vector<std::string>{"CalculateLighting 2"});

    instance->SetUpdateLighting(true);
    EXPECT_EQ(instance->GetFlaggedLevelCount(), 4u);
    EXPECT_EQ(instance->GetLightingFlags(), (std::vector<uint8_t>{1, 1, 1, 1}));
    instance->SetUpdateLighting(false);
    EXPECT_EQ(instance->GetFlaggedLevelCount(), 0u);
}

TEST_F(LodInstanceTest, CloneHasItsOwnLevelsAndPrivateCopiesOfFlaggedChunksOnly) {
    // A chunk with this flag is duplicated already when the first instance is bound, so
    // definition, source and clone end up with three different hull chunks.
    MakeFourLevels(kChunkPrivateArrays);  // the named level's chunk needs arrays of its own
    def->AddEntry("collision", 3);
    def->renderCutOff_ = 30.0f;
    auto source = Bind();
    GeometryChunk* defHull = def->Level(3).chunks->At(0);
    GeometryChunk* sourceHull = source->GetLevel(3)->chunks->At(0);
    EXPECT_NE(sourceHull, defHull);
    EXPECT_EQ(source->GetChunk(0), sourceHull);  // the current set is the record's
    // Clearing one flag in the source makes the copy observable: the clone must start with three
    // flagged levels, not with four fresh ones.
    source->UpdateLevelLighting(display(), nullptr, kIdentityMatrix, 0, false);

    auto made = source->CreateInstance();
    auto* clone = static_cast<KorvalIndexedMeshLODInstance*>(made.get());
    EXPECT_NE(clone->GetLevelTable(), source->GetLevelTable());
    EXPECT_EQ(clone->GetLightingFlags(), source->GetLightingFlags());
    EXPECT_NE(&clone->GetLightingFlags(), &source->GetLightingFlags());
    EXPECT_EQ(clone->GetFlaggedLevelCount(), 3u);
    EXPECT_EQ(clone->GetCurrentLevel(), 3u);
    EXPECT_EQ(clone->GetEntryBlock(), source->GetEntryBlock());
    EXPECT_EQ(clone->GetRenderCutOff(), 30.0f);

    GeometryChunk* cloneHull = clone->GetLevel(3)->chunks->At(0);
    EXPECT_NE(cloneHull, sourceHull);
    EXPECT_NE(cloneHull, defHull);
    EXPECT_EQ(clone->GetChunk(0), cloneHull);
    EXPECT_EQ(def->Level(3).chunks->At(0), defHull);
    // Unflagged chunks stay shared, arrays and all: the definition's, the source's and the
    // clone's record hold the same array block.
    for (uint32_t level = 0; level < 3; ++level) {
        EXPECT_EQ(clone->GetLevel(level)->chunks.Get(), def->Level(level).chunks.Get());
        // The three holders are the definition, the source and the clone. Destroying the source
        // brings the count down to 2.
        EXPECT_EQ(def->Level(level).chunks->GetReferenceCount(), 3);
    }
    EXPECT_EQ(defHull->GetReferenceCount(), 1);
    EXPECT_EQ(def->Level(3).chunks->GetReferenceCount(), 1);

    // The clone outlives its source unharmed.
    source.reset();
    EXPECT_EQ(def->Level(0).chunks->GetReferenceCount(), 2);
    EXPECT_EQ(clone->GetChunk(0), cloneHull);
    // The stored values 40 and 20 lie on either side of the copied cut-off of 30.
    EXPECT_TRUE(CullAt(*clone, 40));
    EXPECT_FALSE(CullAt(*clone, 20));  // the cut-off came along
}

} // namespace
} // namespace Vex
