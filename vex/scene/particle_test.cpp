/*
 * Checks how particle trees are copied, placed and culled, how the scene graph keeps its lists,
 * and how detail levels are chosen. The tests build their own small objects and share no state, so
 * they can run in any order. Expected numbers follow by hand from the inputs, so a changed formula
 * or transform order shows up as a wrong value.
 */
#include "vex/scene/particle.h"

#include <gtest/gtest.h>

#include "vex/scene/lod.h"
#include "vex/scene/points.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {
namespace {

TEST(ParticleCopies, ADeepCopyKeepsClassesNamesFramesAndChildren) {
    auto root = std::make_unique<ParticleBone>("root");
    root->SetPosition({1, 2, 3});
    root->SetFrame({4, 5, 6}, Quaternion{});
    root->SetScaleValues({2, 2, 2});
    auto arm = std::make_unique<ParticleBone>("arm");
    arm->AddChild(std::make_unique<AttachmentPoint>("a", "hand"));
    root->AddChild(std::move(arm));

    std::unique_ptr<Particle> copy = root->CreateInstance();
    EXPECT_EQ(copy->GetID(), 23);
    EXPECT_EQ(copy->GetName(), "root");
    EXPECT_EQ(copy->GetPosition(), (Vector3{1, 2, 3}));
    // The copy arrives as a plain Particle pointer; this cast is valid only because CreateInstance
    // keeps the bone class.
    EXPECT_EQ(static_cast<ParticleBone*>(copy.get())->GetFramePosition(), (Vector3{4, 5, 6}));
    EXPECT_EQ(copy->GetScaleValues(), (Vector3{2, 2, 2}));
    Particle* arm2 = copy->FindByName("arm");
    ASSERT_NE(arm2, nullptr);
    // A different address under the same name, with the copy as parent, shows the child was cloned
    // and not shared.
    EXPECT_NE(arm2, root->FindByName("arm"));
    EXPECT_EQ(arm2->GetParent(), copy.get());
    auto* hand = dynamic_cast<AttachmentPoint*>(copy->FindByName("a.hand"));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->GetSecondSubName(), "hand");
}

TEST(ParticleFrames, WorldMatrixPlacesTheChildInItsParent) {
    Particle root("root");
    Quaternion quarter;
    quarter.Set(Matrix3{{0, 1, 0, -1, 0, 0, 0, 0, 1}});
    root.SetOrientation(quarter);
    root.SetPosition({0, 0, 1});
    auto child = std::make_unique<Particle>("child");
    child->SetPosition({2, 0, 0});
    Particle* c = child.get();
    root.AddChild(std::move(child));
    // The child's offset applies first: (1,0,0) becomes (3,0,0) in the root's space, the quarter
    // turn takes that to (0,3,0), and the root's position lifts it to (0,3,1).
    const Vector3 p = c->GetWorldMatrix().TransformPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 3.0f, 1e-6f);
    EXPECT_NEAR(p.z, 1.0f, 1e-6f);
}

TEST(ParticleCulling, CullStampsTheViewPointsFrame) {
    Particle particle;
    ViewPoint view(41);
    particle.Cull(view, kIdentityMatrix);
    EXPECT_EQ(particle.GetLastCulledFrame(), 41u);
    EXPECT_TRUE(view.GetEntries().empty());  // joining is the geometry's business
}

TEST(SceneGraph, AKernelWithoutOneKeepsItsOwnAndPurgesTheDeathRow) {
    RenderKernel kernel(nullptr, 8.0f);
    SceneGraph* graph = kernel.GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    Particle root;
    graph->AddScene(&root);
    // Adding a root twice keeps one entry, so a single unlink removes it and the second finds
    // nothing.
    graph->AddScene(&root);
    EXPECT_EQ(graph->GetScenes().size(), 1u);
    EXPECT_TRUE(graph->UnlinkScene(&root));
    EXPECT_FALSE(graph->UnlinkScene(&root));
    graph->AddToDeathRow(std::make_unique<Particle>("gone"));
    graph->PurgeDeathRow();
    EXPECT_EQ(graph->GetDeathRowSize(), 0u);

    SceneGraph outside;
    RenderKernel given(&outside, 8.0f);
    EXPECT_EQ(given.GetSceneGraph(), &outside);
}

// Records the targets without changing the current detail, so a test sees which hook was picked.
class CountingDetail : public ScalableDetail {
public:
    CountingDetail() : ScalableDetail(nullptr) {}
    void RaiseDetail(uint32_t target) override { raised = target; }
    void LowerDetail(uint32_t target) override { lowered = target; }
    uint32_t raised = 0, lowered = 0;
};

TEST(ScalableDetail, WantedDetailGoesToRaiseOrLowerUnlessLocked) {
    CountingDetail detail;
    detail.Init(100);
    detail.SetDetail(40);
    EXPECT_EQ(detail.lowered, 40u);
    // The hooks only record, so the test itself reports 40 as reached; 70 then lies above it and
    // must go to RaiseDetail.
    detail.SetCurrentDetail(40);
    detail.SetDetail(70);
    EXPECT_EQ(detail.raised, 70u);
    detail.SetDetailLocked(true);
    detail.SetDetail(10);
    // Still 40 from the first call: the lock kept the request for 10 from reaching LowerDetail.
    EXPECT_EQ(detail.lowered, 40u);
}

} // namespace
} // namespace Vex

namespace Vex {
namespace {

TEST(ObjectLOD, LevelsFollowTheSwitchDistancesFromTheChosenPoint) {
    ObjectLOD lod;
    lod.Init({0, 10, 50}, ObjectLOD::kNear);
    EXPECT_EQ(lod.GetLevelCount(), 3u);
    const Sphere sphere{{0, 0, 20}, 5};
    // kNear measures to the sphere's near side: 20 - 5 = 15, which lies between the switch
    // distances 10 and 50, hence level 1.
    EXPECT_FLOAT_EQ(lod.FindLOD(sphere, {0, 0, 0}), 15.0f);
    EXPECT_EQ(lod.FindLODIndex(lod.GetStoredValue()), 1u);
    lod.SetMultiplier(4.0f);
    lod.SetOffset(1.0f);
    // The multiplier applies before the offset: 15 * 4 + 1 = 61, past 50, hence level 2.
    EXPECT_FLOAT_EQ(lod.FindLOD(sphere, {0, 0, 0}), 61.0f);
    EXPECT_EQ(lod.FindLODIndex(61.0f), 2u);
    EXPECT_EQ(lod.FindLODIndex(-3.0f), 0u);
    ObjectLOD copy;
    copy.InitInstance(lod);
    EXPECT_EQ(copy.GetMultiplier(), 4.0f);
    lod.Init({0}, ObjectLOD::kFar);
    // kFar adds the radius, 20 + 5 = 25; the multiplier and offset outlive the second Init.
    EXPECT_FLOAT_EQ(lod.FindLOD(sphere, {0, 0, 0}), 4.0f * 25.0f + 1.0f);
}

TEST(ParticleFrames, GlobalBoundingSphereFollowsTheFrame) {
    Particle p;
    OrientedBox box;
    const Vector3 corners[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {0, 0, 2}, {2, 0, 2}, {0, 2, 2}, {2, 2, 2}};
    box.Fit(corners, 8);
    p.SetLocalVolume(box);
    p.SetPosition({10, 0, 0});
    // The box spans 0 to 2 on each axis, so its centre is (1,1,1) and its radius half the
    // diagonal, sqrt(3); the position moves x to 11.
    const Sphere s = p.GetGlobalBoundingSphere();
    EXPECT_NEAR(s.centre.x, 11.0f, 1e-5f);
    EXPECT_NEAR(s.centre.y, 1.0f, 1e-5f);
    EXPECT_NEAR(s.radius, std::sqrt(3.0f), 1e-5f);
}

} // namespace
} // namespace Vex
