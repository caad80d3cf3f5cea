/*
 * Checks the material factories against real kernels and displays: which kind a request ends up
 * as, how often programs and stage states are made, and who keeps them alive. Most tests build a
 * local kernel and a local factory, call CreateMaterial directly and read the display's load list
 * or live-state count; the first goes through the material manager and so needs the registered
 * factories. Failures are injected through the display or its program manager just before the call
 * that should meet them. Materials are released while their kernel still exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/material/bump_materials.h"
#include "media/material/gloss_rust_material.h"
#include "media/material/ground_base_material.h"
#include "media/material/material_kinds.h"
#include "media/material/multi_pfx_material.h"
#include "media/material/no_fog_material.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/programs.h"
#include "vex/scene/render_kernel.h"

namespace Vex {
namespace {

// The loaded kind of each program kind through the manager, for a display configured by text.
TEST(MaterialKinds, FallBackByTheDisplaysAnswers) {
    // The manager finds factories by kind, so they must exist before the first Load. Repeating the
    // call in one process is harmless because it creates them once.
    CreateMaterialPlugins();
    struct Case {
        const char* caps;
        std::vector<std::pair<const char*, const char*>> kinds;  // requested, loaded
    } cases[] = {
        {"1,14,18,26;stages=4",
         {{"tbumpgloss", "tbumpgloss"}, {"tbumptex", "tbumptex"}, {"tbumpenv", "tbumpenv"},
          {"tglossrust", "tglossrust"}, {"tmpfx", "tmpfx"}, {"tonetexnoalpha", "tonetexnoalpha"},
          {"nofogtex", "nofogtex"}}},
        {"1,18;stages=4", {{"tbumpgloss", "tglossrust"}, {"tbumpenv", "tonetexnoalpha"}, {"tbumptex", "onetex"}}},
        {"14;stages=1", {{"tbumpgloss", "onetex"}, {"tglossrust", "onetex"}, {"tmpfx", "onetex"}}},
    };
    // Each case gets its own kernel, so capabilities set for one display do not reach the next.
    // With "1,18;stages=4", for example, 14 and 26 are off, and a request for "tbumpenv" has to
    // come back as "tonetexnoalpha".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        RenderKernel kernel(nullptr, 8.0f);
        ASSERT_TRUE(kernel.GetDisplay()->ApplyCapabilityText(c.caps));
        for (const auto& [requested, loaded] : c.kinds) {
            Material* material = nullptr;
            const std::string name = std::string("KorvalDummyLoad.m.") + requested;
            ASSERT_EQ(kernel.GetMaterialManager().Load(name, material), MaterialManager::kLoadOk) << requested;
            // After a fallback only the type name shows the kind really loaded; the material's
            // name stays the one requested, which the next check confirms.
            EXPECT_EQ(material->GetTypeName(), loaded) << requested;
            EXPECT_EQ(material->GetName(), name);
            material->Release();
        }
    }
}

TEST(MaterialKinds, DisplayCapabilitiesComeFromTheEnvironment) {
    setenv("VEX_DISPLAY_CAPS", "1,14;stages=2", 1);
    Display configured;
    // Removed before any check, so the values read below must have been taken while the display
    // was constructed, and the second display starts from the defaults.
    unsetenv("VEX_DISPLAY_CAPS");
    EXPECT_TRUE(configured.GetCapability(1));
    EXPECT_TRUE(configured.GetCapability(14));
    EXPECT_FALSE(configured.GetCapability(18));
    EXPECT_EQ(configured.GetNumTextureStages(), 2u);
    Display plain;
    for (int32_t cap : {1, 14, 18, 26}) EXPECT_TRUE(plain.GetCapability(cap));
    EXPECT_FALSE(plain.GetCapability(2));
    EXPECT_EQ(plain.GetNumTextureStages(), 4u);
    // Each text begins with a valid "1" and turns bad later, so a parser that applied entries as
    // it read them would already have changed the display.
    for (const char* bad : {"1,x", "1;stages=", "1;levels=2", "1,,2"}) EXPECT_FALSE(plain.ApplyCapabilityText(bad)) << bad;
    // A text replaces the whole set, as "1,14" left 18 off above. Had any refused text been
    // applied in part, 18 would now be off.
    EXPECT_TRUE(plain.GetCapability(18));
}

TEST(BumpMaterialPlugin, LoadsItsProgramsOnceAndSharesThem) {
    RenderKernel kernel(nullptr, 8.0f);
    // Declared after the kernel and so destroyed before it, which lets the factory give back what
    // it holds while the display still exists.
    KorvalBumpMaterialPlugin factory;
    // The registration counters are static and keep what earlier tests added, so the checks
    // compare against these starting values instead of fixed totals.
    const uint32_t vertexTexts = VertexProgramManager::GetRegistrationCount();
    const uint32_t pixelTexts = TextureCombinerManager::GetRegistrationCount();
    Material* first = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    Material* second = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(VertexProgramManager::GetRegistrationCount(), vertexTexts + 1);
    EXPECT_EQ(TextureCombinerManager::GetRegistrationCount(), pixelTexts + 1);
    // Two materials were made but only one set of four loads is listed. The parallel pixel program
    // appears twice because the spot field loads it under the same name.
    EXPECT_EQ(kernel.GetDisplay()->GetProgramLoads(),
              (std::vector<std::string>{"vertex KorvalBump_ParallelLight", "vertex KorvalBump_SpotLight",
                                        "pixel KorvalBumpMat_ParallelLight", "pixel KorvalBumpMat_ParallelLight"}));
    const auto& a = static_cast<KorvalBumpMaterial*>(first)->GetPrograms();
    const auto& b = static_cast<KorvalBumpMaterial*>(second)->GetPrograms();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, factory.GetPrograms());
    // There is no bump spot-light pixel program: the spot field holds the parallel one.
    EXPECT_EQ(a[3], a[2]);
    EXPECT_EQ(a[2]->GetName(), "KorvalBumpMat_ParallelLight");
    EXPECT_EQ(first->GetPlugin(), &factory);
    // The caches are the kernel's, shared with other factories.
    auto& caches = kernel.GetRenderingCacheManager();
    EXPECT_EQ(factory.GetBlendCache(), caches.FindCache(AlphaBlendCache::AlphaBlendCacheID));
    EXPECT_EQ(factory.GetMaskCache(), caches.FindCache(AlphaMaskCache::AlphaMaskCacheID));
    EXPECT_EQ(factory.GetChunkCache(), caches.FindCache(MaterialChunkCache::MaterialChunkCacheID));
    KorvalBumpEnvMaterialPlugin env;
    Material* third = env.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(env.GetBlendCache(), factory.GetBlendCache());
    // Still three after a second factory has asked for its caches: they are found by id in the
    // kernel's cache manager and not made again.
    EXPECT_EQ(caches.GetCaches().size(), 3u);
    first->Release();
    second->Release();
    third->Release();
}

TEST(BumpMaterialPlugin, LoadsTheGlossFamilyInOrder) {
    RenderKernel kernel(nullptr, 8.0f);
    KorvalBumpGlossMaterialPlugin factory;
    Material* material = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(material, nullptr);
    // The order matters because programs are read by index: the four gloss programs fill 0 to 3
    // and the four used for rust fill 4 to 7.
    EXPECT_EQ(kernel.GetDisplay()->GetProgramLoads(),
              (std::vector<std::string>{
                  "vertex KorvalBumpGloss_ParallelLight", "vertex KorvalBumpGloss_SpotLight",
                  "pixel KorvalBumpGlossMat_ParallelLight", "pixel KorvalBumpGlossMat_SpotLight",
                  "vertex KorvalBump_ParallelLight", "vertex KorvalBump_SpotLight",
                  "pixel KorvalBumpRustMat_ParallelLight", "pixel KorvalBumpRustMat_ParallelLight"}));
    const auto& programs = factory.GetPrograms();
    ASSERT_EQ(programs.size(), 8u);
    // The rust pixel program is requested for both lights under one name, so both fields hold the
    // same program.
    EXPECT_EQ(programs[6], programs[7]);
    StandardChunkHint hint;
    GeometryChunk* chunk = material->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
    EXPECT_TRUE(chunk->HasProperty("RustAge"));
    // The fallback passed is 1, so an answer of 0 proves that the chunk stores the property with
    // that value.
    EXPECT_EQ(chunk->GetFloatProperty("RustAge", 1.0f), 0.0f);
    chunk->Release();
    material->Release();
}

TEST(BumpMaterialPlugin, AFailedLoadReleasesEveryProgramAndTheNextCallLoadsAllAgain) {
    RenderKernel kernel(nullptr, 8.0f);
    KorvalBumpEnvMaterialPlugin factory;
    Display* display = kernel.GetDisplay();
    // This is the last of the four programs, so three have already loaded when the failure comes
    // and have to be given back.
    display->GetPixelProgramManager()->FailNextLoad("KorvalBumpEnvMat_SpotLight");
    EXPECT_EQ(factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel), nullptr);
    for (GpuProgram* program : factory.GetPrograms()) EXPECT_EQ(program, nullptr);
    // The failed attempt is listed too, which makes four entries and sets the offset used further
    // down.
    EXPECT_EQ(display->GetProgramLoads().size(), 4u);
    // Read after the failed call, so that only the registrations of the second attempt are
    // counted.
    const uint32_t pixelTexts = TextureCombinerManager::GetRegistrationCount();
    Material* material = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(material, nullptr);
    // The texts were registered again and all four programs loaded again.
    EXPECT_EQ(TextureCombinerManager::GetRegistrationCount(), pixelTexts + 2);
    const std::vector<std::string> four = {"vertex KorvalBumpEnv_ParallelLight", "vertex KorvalBumpEnv_SpotLight",
                                           "pixel KorvalBumpEnvMat_ParallelLight", "pixel KorvalBumpEnvMat_SpotLight"};
    // Skips the four entries of the failed attempt; what remains must be a full set, not just the
    // program that was missing.
    EXPECT_EQ(std::vector<std::string>(display->GetProgramLoads().begin() + 4, display->GetProgramLoads().end()), four);
    for (GpuProgram* program : factory.GetPrograms()) EXPECT_NE(program, nullptr);
    material->Release();
}

TEST(MaterialPlugins, WithoutAKernelOrADisplay) {
    KorvalBumpMaterialPlugin bump;
    KorvalGlossRustMaterialPlugin rust;
    KorvalMultiPFXMaterialPlugin multi;
    KorvalOneTexNoAlphaMaterialPlugin noAlpha;
    KorvalNoFogMaterialPlugin noFog;
    MaterialManager manager;
    // The bump and gloss-rust factories refuse without a kernel, while the three in the loop below
    // still deliver a material of their own kind.
    EXPECT_EQ(bump.CreateMaterial(&manager, nullptr), nullptr);
    EXPECT_EQ(rust.CreateMaterial(&manager, nullptr), nullptr);
    // The casts give the three factories one common pointer type, which the braced list needs.
    for (MaterialPlugin* made : {static_cast<MaterialPlugin*>(&multi), static_cast<MaterialPlugin*>(&noAlpha),
                                 static_cast<MaterialPlugin*>(&noFog)}) {
        Material* material = made->CreateMaterial(&manager, nullptr);
        ASSERT_NE(material, nullptr) << made->GetTypeName();
        EXPECT_EQ(material->GetTypeName(), made->GetTypeName());
        material->Release();
    }
    // Stage states are made by a display, so without a kernel the factory has made a material but
    // no pair.
    EXPECT_EQ(multi.GetStatePair(), nullptr);
    RenderKernel kernel(nullptr, 8.0f);
    // A kernel without a display is a separate case from no kernel at all: the pointer is valid,
    // but GetDisplay has nothing to give.
    kernel.RemoveDisplay();
    EXPECT_EQ(bump.CreateMaterial(&kernel.GetMaterialManager(), &kernel), nullptr);
    EXPECT_EQ(rust.CreateMaterial(&kernel.GetMaterialManager(), &kernel), nullptr);
    Material* material = noAlpha.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(material, nullptr);
    material->Release();
}

TEST(GlossRustMaterialPlugin, AFailedStageStateLeavesNoneAndTheNextCallMakesAllFour) {
    RenderKernel kernel(nullptr, 8.0f);
    Display* display = kernel.GetDisplay();
    KorvalGlossRustMaterialPlugin factory;
    // The third state fails, so two have been made by then. The live count of 0 below shows that
    // those two went back to the display.
    display->FailStageStateMake(3);
    EXPECT_EQ(factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel), nullptr);
    EXPECT_EQ(factory.GetStateCount(), 0u);
    EXPECT_EQ(display->GetLiveStageStates(), 0u);
    Material* first = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory.GetStateCount(), 4u);
    EXPECT_EQ(display->GetLiveStageStates(), 4u);
    // Made once: a second material reads the same four.
    Material* second = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
    EXPECT_EQ(display->GetLiveStageStates(), 4u);
    const auto& states = static_cast<KorvalGlossRustMaterial*>(first)->GetStates();
    // Both materials must report the same state pointers, which the unchanged live count alone
    // would not prove.
    EXPECT_EQ(states, static_cast<KorvalGlossRustMaterial*>(second)->GetStates());
    ASSERT_NE(states[1], nullptr);
    EXPECT_EQ(states[1]->stage, 1);
    EXPECT_EQ(states[1]->colour.function, 7);
    EXPECT_EQ(states[2]->alpha.args[0], (TexArg{1, 1, 2}));
    StandardChunkHint hint;
    GeometryChunk* chunk = first->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
    EXPECT_TRUE(chunk->HasProperty("RustAge"));
    chunk->Release();
    first->Release();
    second->Release();
}

TEST(MultiPFXMaterialPlugin, StatePairsLiveWhileAMaterialUsesThem) {
    RenderKernel kernel(nullptr, 8.0f);
    Display* display = kernel.GetDisplay();
    Material* first = nullptr;
    {
        // The factory lives only in this block, while the first material is released after it;
        // that separates the material's hold on a pair from the factory's.
        KorvalMultiPFXMaterialPlugin factory;
        first = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
        ASSERT_NE(first, nullptr);
        const StageStatePair* firstPair = static_cast<KorvalMultiPFXMaterial*>(first)->GetStatePair();
        EXPECT_EQ(firstPair, factory.GetStatePair());
        Material* second = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
        // Unlike the gloss-rust factory, this one makes a new pair for each material and keeps the
        // latest. Two pairs of two states give the count of 4.
        EXPECT_NE(factory.GetStatePair(), firstPair);
        EXPECT_EQ(display->GetLiveStageStates(), 4u);
        second->Release();
        EXPECT_EQ(display->GetLiveStageStates(), 4u);  // the factory still holds the second pair
        // The first state of a third pair is made and the second fails. The count returns to 4:
        // two held by the first material and two by the factory.
        display->FailStageStateMake(2);
        EXPECT_EQ(factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel), nullptr);
        EXPECT_EQ(display->GetLiveStageStates(), 4u);  // the half-made pair was released
    }
    // The factory is gone; the first material's pair is not.
    EXPECT_EQ(display->GetLiveStageStates(), 2u);
    // Reads through the pair after its factory is destroyed, so a dangling pointer would show here
    // and not only in the counts.
    EXPECT_EQ(static_cast<KorvalMultiPFXMaterial*>(first)->GetStatePair()->Stage1()->stage, 1);
    first->Release();
    EXPECT_EQ(display->GetLiveStageStates(), 0u);
}

TEST(MaterialPlugins, AFactoryOutlivingItsDisplayDoesNotCallIntoIt) {
    // Declared outside the block, so it is destroyed after the kernel and its display; inside, it
    // would go first and the test would prove nothing.
    KorvalOneTexNoAlphaMaterialPlugin factory;
    {
        RenderKernel kernel(nullptr, 8.0f);
        Material* material = factory.CreateMaterial(&kernel.GetMaterialManager(), &kernel);
        // Without a held state the factory's destructor would have nothing to free and the test
        // would pass emptily.
        ASSERT_NE(factory.GetStage0State(), nullptr);
        material->Release();
    }
    // Destroying the factory frees its state without the dead display (checked under ASan).
}

} // namespace
} // namespace Vex
