/*
 * Checks the animated level-of-detail instance against a small definition with one bone and three
 * levels. The fixture builds the definition, binds an instance to it and culls at a chosen
 * distance, which sets the level value that the next animation update reads. A recording subclass
 * shows which influence sets were skinned and in what order. The tests cover the cut-off band, the
 * flagged branches, the animated level list, the separation of chunks between definition, source
 * and clone, and the refusal of chunk edits.
 */
#include "media/mesh/dynamic_lod_mesh_instance.h"

#include <gtest/gtest.h>

#include "media/mesh/lod_instance_test_support.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {
namespace {

using instance_test::FixtureLodDefinition;
using instance_test::PositionOf;

// Records the influence set of every skin it is asked for.
class RecordingInstance : public KorvalDynamicIndexedMeshLODInstance {
public:
    using KorvalDynamicIndexedMeshLODInstance::KorvalDynamicIndexedMeshLODInstance;
    // Notes the set and then forwards to the real skinning, so a test can check both the order of
    // calls and the resulting positions.
    void Skin(uint32_t count, GeometryChunk* const* chunks, uint32_t frame, uint32_t set) override {
        skins.push_back(set);
        KorvalDynamicIndexedMeshLODInstance::Skin(count, chunks, frame, set);
    }
    std::vector<uint32_t> skins;
};

class DynamicLodInstanceTest : public ::testing::Test {
protected:
    // One bone "root"; level 0 (distance 0) skinned by the hardware, level 1 (distance 50) and
    // the named level 2 in software, each software level's vertex 0 weighted to the bone.
    void MakeSkinned() {
        def->AddLevel(0.0f, {"near"}).hardwareSkinned = true;
        // Adds influence slot 0 to the definition's chunk. The slot stays null there; only an
        // instance's copy of the chunk gets a matrix.
        def->Level(0).chunks->At(0)->AddInfluenceMatrix(0);
        def->AddLevel(50.0f, {"far"});
        def->AddLevel(-1.0f, {"wave"});
        // The true argument marks the entry as animated, which is why a bound instance starts with
        // level 2 already listed.
        def->AddEntry("wave", 2, true);
        def->AddBone({"root", "", {}, {}, {}});
        // Vertex 0 follows the bone with full weight at (1, 2, 3). No other vertex is weighted, so
        // software skinning leaves vertex 1 at zero, and the tests use that to see where positions
        // were rewritten.
        InfluenceGroup weighted{0, {{0, 1.0f, {1, 2, 3}}}};
        // One bone with one set for each level; the first is empty because level 0 is skinned by
        // the hardware.
        def->boneWeights_ = {{{}, {weighted}, {weighted}}};
        // The name has to equal the bone's, since the bone record is bound to the particle called
        // "root".
        def->SetSkeletonRoot(std::make_unique<ParticleBone>("root"));
    }

    // The type parameter lets a test bind the recording subclass through the same set-up. Levels,
    // bones and cut-off must be in the definition before this call, as the instance reads them
    // while it is initialised.
    template <class T = KorvalDynamicIndexedMeshLODInstance>
    std::unique_ptr<T> Bind() {
        def->Finish();
        auto instance = std::make_unique<T>(&kernel);
        instance->InitFromResource(nullptr, def.get());
        return instance;
    }

    // Culls for a camera `distance` along z, so the stored level value is distance ×
    // multiplier + offset.
    void CullAt(KorvalIndexedMeshLODInstance& instance, float distance, uint32_t frame = 7) {
        kernel.GetDisplay()->SetFrameNumber(frame);
        DisplayMatrix placement = kIdentityMatrix;
        placement[14] = distance;
        Viewport viewport(placement);
        ViewPoint view(frame, &viewport);
        instance.Cull(view, kIdentityMatrix);
    }

    // Declared before the definition, so it is destroyed after it.
    RenderKernel kernel{nullptr, 8.0f};
    std::unique_ptr<FixtureLodDefinition> def = std::make_unique<FixtureLodDefinition>();
};

TEST_F(DynamicLodInstanceTest, AnimationFollowsTheCutOffWithAHysteresisBand) {
    struct Step {
        float value;
        bool running;
    };
    struct Case {
        float cutOff, offset;
        std::vector<Step> steps;
    };
    // With cut-off 10 and offset 2 the limits are 12 and 8: 12.5 starts, 9 holds, 7.9 stops, 9
    // holds again, 12 is not yet past the limit and 12.1 starts. In the first case 0 equals the
    // cut-off and so keeps the running state. The third starts at 8.1, inside the band, and runs
    // because a new instance begins in the running state.
    const Case cases[] = {
        {0, 0, {{0.5f, true}, {0.0f, true}}},
        {10, 2, {{12.5f, true}, {9.0f, true}, {7.9f, false}, {9.0f, false}, {12.0f, false}, {12.1f, true}}},
        {10, 2, {{8.1f, true}, {7.9f, false}}},
        {5, 0, {{4.0f, false}, {5.0f, false}, {5.5f, true}, {5.0f, true}}},
    };
    for (const Case& c : cases) {
        // MakeSkinned adds levels to whatever the definition holds, so each case needs a fresh
        // one. The previous case's instance is already gone by then.
        def = std::make_unique<FixtureLodDefinition>();
        MakeSkinned();
        def->animationCutOff_ = c.cutOff;
        def->offset_ = c.offset;
        auto instance = Bind<RecordingInstance>();
        EXPECT_EQ(instance->GetState(), 0x3);
        uint32_t frame = 10;
        bool first = true;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(::testing::Message() << "cut-off " << c.cutOff << " offset " << c.offset << " value "
                                              << step.value);
            // Culling adds the offset back: value 12.5 with offset 2 needs distance 10.5. The
            // assertion below confirms the stored value before the state is judged.
            CullAt(*instance, step.value - c.offset, frame);
            ASSERT_FLOAT_EQ(instance->GetLevelObject().GetStoredValue(), step.value);
            // Emptied just before the update, so the record covers this step alone.
            instance->skins.clear();
            instance->UpdateAnimation(frame++);
            EXPECT_EQ((instance->GetState() & 0x2) != 0, step.running);
            // The first update skins in any case; later ones only while running.
            EXPECT_EQ(!instance->skins.empty(), step.running || first);
            EXPECT_EQ(instance->GetState() & 0x1, 0);
            first = false;
        }
    }
}

TEST_F(DynamicLodInstanceTest, OnlyBranchesNamedBDotSomethingFollowTheAnimation) {
    MakeSkinned();
    def->animationCutOff_ = 100.0f;
    auto instance = Bind();
    auto left = std::make_unique<Particle>("b.left");
    // "hand" lacks the prefix but has to follow, because the flag is spread over the whole branch
    // below "b.left".
    left->AddChild(std::make_unique<Particle>("hand"));
    instance->AddChild(std::move(left));
    // Three near misses: nothing after the dot, a capital letter, and the prefix not at the start
    // of the name.
    for (const char* name : {"b.", "B.right", "xb.z"}) instance->AddChild(std::make_unique<Particle>(name));
    struct Expect {
        const char* name;
        bool follows;
    };
    const Expect expects[] = {{"b.left", true}, {"hand", true}, {"b.", false}, {"B.right", false}, {"xb.z", false}};

    CullAt(*instance, 150);  // running
    instance->UpdateAnimation(1);
    for (const Expect& e : expects) EXPECT_EQ(instance->FindByName(e.name)->GetFlags() & 0x2, e.follows ? 0x2 : 0) << e.name;
    CullAt(*instance, 50);  // stopped
    instance->UpdateAnimation(2);
    for (const Expect& e : expects) EXPECT_EQ(instance->FindByName(e.name)->GetFlags() & 0x2, 0) << e.name;
}

TEST_F(DynamicLodInstanceTest, AnimatedLevelsAreListedOnceAndOnlyBelowTheLevelCount) {
    MakeSkinned();
    auto instance = Bind();
    EXPECT_EQ(instance->GetAnimatedLevels(), std::vector<uint32_t>{2});  // from the animated entry
    struct Case {
        uint32_t level;
        bool answer;
        std::vector<uint32_t> listed;
    };
    // The cases share one instance, so their order matters. With three levels, 3 is the first
    // index refused; 2 is listed already and still answers true; 0 is appended once and the repeat
    // changes nothing.
    const Case cases[] = {{3, false, {2}}, {2, true, {2}}, {0, true, {2, 0}}, {0, true, {2, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(instance->AddAnimatedLevel(c.level), c.answer) << c.level;
        EXPECT_EQ(instance->GetAnimatedLevels(), c.listed) << c.level;
    }
}

TEST_F(DynamicLodInstanceTest, SkinsTheShownLevelOnceAndTheAnimatedLevelsIntoItsOwnChunks) {
    MakeSkinned();
    auto instance = Bind<RecordingInstance>();
    instance->AddAnimatedLevel(1);  // listed: 2, 1

    CullAt(*instance, 60);  // shows level 1, which is also animated
    instance->UpdateAnimation(0);
    // The shown level comes first. Level 1 is also in the list, but is passed over there, so it is
    // skinned once.
    EXPECT_EQ(instance->skins, (std::vector<uint32_t>{1, 2}));

    // The software levels' positions are rebuilt from the weights, in this instance's own
    // chunks; the definition's are untouched.
    for (uint32_t level : {1u, 2u}) {
        GeometryChunk* own = instance->GetLevel(level)->chunks->At(0);
        GeometryChunk* shared = def->Level(level).chunks->At(0);
        ASSERT_NE(own, shared);
        // Weight 1 on the bone at rest gives vertex 0 a z of 3. The unweighted vertex 1 drops from
        // x = 1 to 0 in the instance's chunk only.
        EXPECT_FLOAT_EQ(PositionOf(own, 0).z, 3.0f);
        EXPECT_FLOAT_EQ(PositionOf(own, 1).x, 0.0f);
        EXPECT_FLOAT_EQ(PositionOf(shared, 1).x, 1.0f);
    }

    // The hardware level's chunk reads this instance's bone matrix, not the definition's.
    GeometryChunk* hard = instance->GetLevel(0)->chunks->At(0);
    EXPECT_EQ(hard->GetInfluenceMatrix(0), &instance->GetBone(0)->skinning);
    EXPECT_EQ(def->Level(0).chunks->At(0)->GetInfluenceMatrix(0), nullptr);

    instance->skins.clear();
    CullAt(*instance, 10);  // shows level 0
    instance->UpdateAnimation(0);
    // Level 0 is shown but not listed, so the whole list follows it in the order of adding: 2 from
    // the entry, then 1.
    EXPECT_EQ(instance->skins, (std::vector<uint32_t>{0, 2, 1}));
}

TEST_F(DynamicLodInstanceTest, SetsUpFromTheDefinitionAndRefusesChunkEdits) {
    MakeSkinned();
    def->animationCutOff_ = 4.0f;
    auto instance = Bind();
    EXPECT_EQ(instance->GetID(), 22);
    // The clone is asked through its base pointer, so this shows that it has the full derived
    // type.
    EXPECT_EQ(instance->CreateInstance()->GetID(), 22);
    EXPECT_EQ(instance->GetAnimationCutOff(), 4.0f);
    EXPECT_EQ(instance->GetCurrentLevel(), 1u);  // no "collision": the last distance level
    ASSERT_EQ(instance->GetBoneCount(), 1u);
    EXPECT_EQ(instance->GetBone(0)->sets.size(), 3u);
    // Qualified because the structure base has a skeleton too.
    Particle* skeleton = instance->KorvalInfluenceMesh::GetSkeleton();
    EXPECT_EQ(instance->GetBone(0)->particle, skeleton);
    EXPECT_EQ(skeleton->GetParent(), instance.get());
    EXPECT_TRUE(instance->GetLevel(1)->chunkBones.empty());

    GeometryChunk* other = def->Level(1).chunks->At(0);
    Material material("x", "onetex");
    EXPECT_FALSE(instance->AddChunk(other, &material));
    EXPECT_FALSE(instance->AppendToChunk(other, 0));
    EXPECT_FALSE(instance->AddSkinnedChunk(other, &material, instance.get(), 0));
    EXPECT_FALSE(instance->AppendSkinnedToChunk(other, 0, instance.get(), 0));
    // Counts the chunks of the current level, which still has the single one it was set up with.
    EXPECT_EQ(instance->GetChunkCount(), 1u);
}

TEST_F(DynamicLodInstanceTest, CloneTakesChunksOfItsOwnAndLeavesTheSourceAndTheDefinitionAlone) {
    MakeSkinned();
    auto source = Bind();
    // Set-up leaves level 1 current. Choosing 2 makes a copied selection distinguishable from the
    // default one.
    source->SelectLevel(2);
    source->UpdateAnimation(0);  // clears "skin once"

    // Addresses noted before cloning, to be compared for identity afterwards. They hold no
    // reference, so the source's are usable only until the source is destroyed.
    std::vector<GeometryChunk*> defChunks, sourceChunks;
    std::vector<const void*> defArrays, sourceArrays;
    for (uint32_t level = 0; level < 3; ++level) {
        defChunks.push_back(def->Level(level).chunks->At(0));
        defArrays.push_back(def->Level(level).chunks.Get());
        sourceChunks.push_back(source->GetLevel(level)->chunks->At(0));
        sourceArrays.push_back(source->GetLevel(level)->chunks.Get());
    }
    // Taken before the clone exists: an equal count afterwards shows that the clone keeps no hold
    // on the definition's chunk.
    const int32_t defChunkRefs = defChunks[2]->GetReferenceCount();

    auto made = source->CreateInstance();
    auto* clone = static_cast<KorvalDynamicIndexedMeshLODInstance*>(made.get());
    for (uint32_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(def->Level(level).chunks.Get(), defArrays[level]);
        EXPECT_EQ(def->Level(level).chunks->At(0), defChunks[level]);
        EXPECT_EQ(source->GetLevel(level)->chunks.Get(), sourceArrays[level]);
        EXPECT_EQ(source->GetLevel(level)->chunks->At(0), sourceChunks[level]);
        EXPECT_NE(clone->GetLevel(level)->chunks.Get(), sourceArrays[level]);
        EXPECT_NE(clone->GetLevel(level)->chunks->At(0), sourceChunks[level]);
        // Level 2 is the selected one, so its array is held by the level record and by the current
        // set, which makes two references.
        EXPECT_EQ(clone->GetLevel(level)->chunks->GetReferenceCount(), level == 2 ? 2 : 1);  // + the current set
    }
    EXPECT_EQ(defChunks[2]->GetReferenceCount(), defChunkRefs);
    EXPECT_EQ(clone->GetCurrentLevel(), 2u);  // the source's
    EXPECT_EQ(clone->GetChunkArray(), clone->GetLevel(2)->chunks.Get());
    // The source's skin-once bit was already cleared, so the clone carries only the animating bit.
    EXPECT_EQ(clone->GetState(), 0x2);
    EXPECT_EQ(clone->GetAnimatedLevels(), source->GetAnimatedLevels());

    // Each instance's hardware chunk reads its own bones.
    ASSERT_EQ(clone->GetBoneCount(), 1u);
    EXPECT_EQ(clone->GetBone(0)->particle, clone->FindByName("root"));
    EXPECT_NE(clone->GetBone(0)->particle, source->GetBone(0)->particle);
    EXPECT_EQ(clone->GetLevel(0)->chunks->At(0)->GetInfluenceMatrix(0), &clone->GetBone(0)->skinning);
    EXPECT_EQ(sourceChunks[0]->GetInfluenceMatrix(0), &source->GetBone(0)->skinning);

    // Skinning the clone writes its own positions only; it outlives its source.
    const Vector3 before = PositionOf(sourceChunks[1], 1);
    clone->SelectLevel(1);
    // Distance 60 lies beyond level 1's distance of 50, so the update skins that level.
    CullAt(*clone, 60);
    clone->UpdateAnimation(0);
    EXPECT_FLOAT_EQ(PositionOf(clone->GetLevel(1)->chunks->At(0), 1).x, 0.0f);
    EXPECT_FLOAT_EQ(PositionOf(sourceChunks[1], 1).x, before.x);
    // Destroyed last, after the comparisons that read its chunks. The clone's matrix pointer must
    // still lead to its own bone.
    source.reset();
    EXPECT_EQ(clone->GetLevel(0)->chunks->At(0)->GetInfluenceMatrix(0), &clone->GetBone(0)->skinning);
}

} // namespace
} // namespace Vex
