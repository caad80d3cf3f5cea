/*
 * Checks the gloss and environment bump materials by the commands they send to a recording
 * display. Each test loads its materials by kind name from a real kernel, draws or changes them,
 * and compares chosen lines of the record with the expected text, order included. Taking lines
 * also empties the record, so a comparison covers just the commands since the one before. The
 * fixture keeps a reference to what the tests create and drops it at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/material/bump_materials.h"
#include "media/material/material_kinds.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"

namespace Vex {
namespace {

using Lines = std::vector<std::string>;

// Holds the kernel, the lights and the created objects for one test.
class BumpGlossEnv : public ::testing::Test {
protected:
    void SetUp() override {
        CreateMaterialPlugins();
        display_ = kernel_.GetDisplay();
        display_->SetRecording(true);
        light_.kind = DisplayLight::kParallel;
        // The parallel light is white, so its expected diffuse and specular registers show 1. The
        // spot light keeps its default colours, and its registers are expected to show 0.
        for (int i = 0; i < 3; ++i) light_.diffuse[i] = light_.specular[i] = 1.0f;
        light_.direction = {0, 0, -1};
        spot_.kind = DisplayLight::kSpot;
        spot_.radius = 2.0f;
    }
    // Runs while kernel_ is still alive, since members are destroyed only after TearDown. Taking
    // the provider out matters because it is process-wide: a later test would otherwise draw with
    // a texture released here.
    void TearDown() override {
        for (GeometryChunk* chunk : chunks_) chunk->Release();
        for (Material* material : materials_) material->Release();
        for (Texture* texture : textures_) texture->Release();
        KorvalBumpEnvMaterial::SetEnvironmentMapProvider(nullptr);
    }
    template <class T>
    T* Make(const char* kind) {
        Material* material = nullptr;
        EXPECT_EQ(kernel_.GetMaterialManager().Load(std::string("m.m.") + kind, material), MaterialManager::kLoadOk);
        materials_.push_back(material);
        // Drops whatever loading recorded, so that a test sees its own commands only.
        display_->ClearRecord();
        // A material of the wrong class gives null here but is still released in TearDown, as it
        // was stored before the cast.
        return dynamic_cast<T*>(material);
    }
    Texture* NewTexture(const char* name) {
        // The vector keeps the creation reference, so a texture outlives its replacement in a
        // material's slot.
        textures_.push_back(new Texture(name));
        return textures_.back();
    }
    GeometryChunk* Chunk(Material& material) {
        StandardChunkHint hint;
        GeometryChunk* chunk = material.CreateGeometryChunk(3, 1, 3, 0, 4, hint);
        chunks_.push_back(chunk);
        return chunk;
    }
    Lines TakeOnly(std::initializer_list<const char*> prefixes) {
        Lines kept;
        for (const std::string& line : display_->GetRecord()) {
            for (const char* prefix : prefixes) {
                // True only when the line starts with the prefix.
                if (line.rfind(prefix, 0) == 0) {
                    kept.push_back(line);
                    // Keeps a line once even when several prefixes match it.
                    break;
                }
            }
        }
        // The lines that were filtered out are dropped as well, so they cannot be taken later.
        display_->ClearRecord();
        return kept;
    }

    RenderKernel kernel_{nullptr, 8.0f};
    // Borrowed from kernel_ and never released here.
    Display* display_ = nullptr;
    Viewport viewport_;
    DisplayLight light_, spot_;
    // Clones made by a test have to be added by hand to be released.
    std::vector<Material*> materials_;
    std::vector<GeometryChunk*> chunks_;
    std::vector<Texture*> textures_;
};

TEST_F(BumpGlossEnv, GlossPassesFollowTheGlossFactorAndOtherwiseThePlainPassesDraw) {
    auto* material = Make<KorvalBumpGlossMaterial>("tbumpgloss");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetAmount(), 0.0f);
    GeometryChunk* chunk = Chunk(*material);
    EXPECT_TRUE(chunk->HasProperty("RustAge"));
    EXPECT_EQ(chunk->GetDataUses(), (Lines{"shared 0 -3 0"}));
    float* ambient = material->GetDisplayMaterial().colours[DisplayMaterial::kAmbient];
    // Differs from 1 on purpose: if the material's ambient scaled the sum, the red part of the
    // ambient register would be 0.5 × 0.25 = 0.125 and not 0.5.
    ambient[0] = 0.25f;
    // With no emissive colour, the ambient register holds the light sum alone.
    for (int i = 0; i < 3; ++i) material->GetDisplayMaterial().colours[DisplayMaterial::kEmissive][i] = 0.0f;
    display_->SetGlobalAmbient({0.5f, 0.5f, 0.5f, 1.0f});
    const DisplayLightList lights{light_, spot_};

    // The gloss passes: Lerp = G in register 2 of both pixel programs, specular in register
    // 3, the ambient register the ambient sum (the material's ambient counts as 1), the spot
    // pass added with factors 1 and 1.
    auto glossPasses = [](const std::string& g) {
        const std::string p = "Constant KorvalBumpGlossMat_ParallelLight ", s = "Constant KorvalBumpGlossMat_SpotLight ";
        // The blend factors change only around the spot draw and are set to 1 0 after it. The lerp
        // factor appears twice, once for each pixel program.
        return Lines{p + "2 " + g, p + "0 1,1,1,1", p + "3 1,1,1,0.75", p + "1 0.5,0.5,0.5,1",
                     "RenderGeometry KorvalBumpGloss_ParallelLight 1 0", "SetBlendFactors 1 1", s + "2 " + g,
                     s + "0 0,0,0,1", s + "1 0,0,0,1", s + "3 0,0,0,0.75", "RenderGeometry KorvalBumpGloss_SpotLight 1 0",
                     "SetBlendFactors 1 0"};
    };
    // No gloss left: the plain bump passes with the plain vertex programs and the rust pixel
    // program without rust colour, the spot pass with the bump factors 4 and 1.
    const std::string r = "Constant KorvalBumpRustMat_ParallelLight ";
    // The spot constants carry the parallel program's name too, because one rust pixel program is
    // loaded for both passes.
    const Lines plain{r + "2 0,0,0,0", r + "0 1,1,1,1", r + "3 1,1,1,0.75", r + "1 0.5,0.5,0.5,1",
                      "RenderGeometry KorvalBump_ParallelLight 1 0", "SetBlendFactors 4 1", r + "2 0,0,0,0",
                      r + "0 0,0,0,1", r + "1 0,0,0,1", r + "3 0,0,0,0.75", "RenderGeometry KorvalBump_SpotLight 1 0",
                      "SetBlendFactors 1 0"};
    struct Case {
        const char* name;
        float amount, rust;
        const char* g;  // the Lerp value, or null for the plain passes
    };
    // The comparison is strict, so an amount equal to the threshold draws no gloss. (1 - 2 × 0.25)
    // × 1 gives the same 0.5 as amount 0.5 without rust, and (1 - 2 × 0.5) × 1 gives 0.
    const Case cases[] = {
        {"fresh material", 0.0f, 0.0f, nullptr},
        {"at the threshold", 0.0039215688f, 0.0f, nullptr},
        {"below", 0.003f, 0.0f, nullptr},
        {"above", 0.5f, 0.0f, "0.5,0.5,0.5,0.5"},
        {"rust weakens it", 1.0f, 0.25f, "0.5,0.5,0.5,0.5"},
        {"rust age one half", 1.0f, 0.5f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case must see the material as loaded, with amount 0 and the shared texture. It
        // has to stay first, since later cases leave their amount behind.
        if (c.amount > 0.0f) {
            ASSERT_EQ(material->SetTexture(9, NewTexture("gloss"), c.amount), Material::kResultOk);
        }
        // Replaces the value 0 that the chunk was created with.
        chunk->AddProperty("RustAge", c.rust);
        material->RenderChunk(display_, &viewport_, chunk, &lights, kIdentityMatrix);
        EXPECT_EQ(TakeOnly({"Constant KorvalBumpGlossMat", "Constant KorvalBumpRustMat", "RenderGeometry",
                            "SetBlendFactors"}),
                  c.g ? glossPasses(c.g) : plain);
        // Fails if a draw leaves its temporary ambient of 1 in the material.
        EXPECT_EQ(ambient[0], 0.25f);  // the kept ambient colour is back
    }
    // Gloss binds stage 3, then stage 1; its clear resets both.
    material->SetDisplayState(display_);
    material->ClearDisplayState(display_);
    // No base texture was set, so stage 0 is bound to none.
    EXPECT_EQ(TakeOnly({"SetTexture", "ResetStage"}),
              (Lines{"SetTexture 3 gloss", "SetTexture 1 shared0", "SetTexture 0 none", "ResetStage 3", "ResetStage 1"}));
    // A primitive list (as the sorted alpha-blend cache draws near chunks) gets the same
    // passes with the chunk's primitive call.
    const uint16_t indices[3] = {0, 2, 1};
    // The last case left a rust age of 0.5 and amount 1; without this reset the factor would be 0
    // and the plain programs would draw.
    chunk->AddProperty("RustAge", 0.0f);
    material->RenderPrimitives(display_, &viewport_, chunk, &lights, kIdentityMatrix, 3, indices, 1, 3);
    // The short prefix also catches whole-chunk draws, so the test fails if one slips in beside
    // the primitive calls.
    EXPECT_EQ(TakeOnly({"Render"}), (Lines{"RenderPrimitives KorvalBumpGloss_ParallelLight 1 3 1 0 [0,2,1]",
                                           "RenderPrimitives KorvalBumpGloss_SpotLight 1 3 1 0 [0,2,1]"}));
}

TEST_F(BumpGlossEnv, SlotNineClonesActivationAndEquivalence) {
    auto* gloss = Make<KorvalBumpGlossMaterial>("tbumpgloss");
    auto* env = Make<KorvalBumpEnvMaterial>("tbumpenv");
    ASSERT_NE(gloss, nullptr);
    ASSERT_NE(env, nullptr);
    // Both kinds go through the same steps because the shared base implements slot 9.
    for (KorvalBumpSlot9Material* material : {static_cast<KorvalBumpSlot9Material*>(gloss),
                                              static_cast<KorvalBumpSlot9Material*>(env)}) {
        SCOPED_TRACE(material->GetTypeName());
        ASSERT_NE(material->GetTexture(9), nullptr);
        EXPECT_EQ(material->GetTexture(9)->GetName(), "shared0");
        // The refused call must leave the slot as it is.
        EXPECT_EQ(material->SetTexture(9, static_cast<Texture*>(nullptr), 1.0f), Material::kResultMissing);
        Texture* texture = NewTexture("slot9");
        // Only the slot-9 texture is marked as not loaded, so the two results below depend on it
        // alone.
        texture->SetLoaded(false);
        ASSERT_EQ(material->SetTexture(9, texture, 0.75f), Material::kResultOk);
        EXPECT_EQ(material->IsLoaded(), Material::kResultNotLoaded);
        texture->SetLoaded(true);
        EXPECT_EQ(material->IsLoaded(), Material::kResultOk);
        material->CacheAlphaHint();
        EXPECT_EQ(material->GetAlphaHint(), 0);
    }
    // Clones copy the texture, the amount and (bump-env) the orientation.
    DisplayMatrix turned = kIdentityMatrix;
    // Any value that differs from the default orientation would do; it shows that the clone copies
    // the field.
    turned[12] = 5.0f;
    env->SetOrientationForTesting(turned);
    auto* glossCopy = dynamic_cast<KorvalBumpGlossMaterial*>(gloss->Clone());
    auto* envCopy = dynamic_cast<KorvalBumpEnvMaterial*>(env->Clone());
    ASSERT_NE(glossCopy, nullptr);
    ASSERT_NE(envCopy, nullptr);
    // The caller owns the reference that Clone returns, so the copies join the list for TearDown.
    materials_.push_back(glossCopy);
    materials_.push_back(envCopy);
    EXPECT_EQ(glossCopy->GetAmount(), 0.75f);
    // The same object, not a duplicate.
    EXPECT_EQ(glossCopy->GetTexture(9), gloss->GetTexture(9));
    EXPECT_EQ(envCopy->GetAmount(), 0.75f);
    EXPECT_EQ(envCopy->GetOrientation(), turned);
    EXPECT_TRUE(glossCopy->IsEquivalent(*gloss));
    // Bump-env ignores the orientation; any amount difference counts.
    envCopy->SetOrientationForTesting(kIdentityMatrix);
    EXPECT_TRUE(envCopy->IsEquivalent(*env));
    // Sets the same texture again, so only the amount differs, 0.5 against 0.75.
    envCopy->SetTexture(9, env->GetTexture(9), 0.5f);
    EXPECT_FALSE(envCopy->IsEquivalent(*env));
    // The kinds differ, so the cast inside IsEquivalent already fails.
    EXPECT_FALSE(env->IsEquivalent(*gloss));

    // Gloss activates its gloss texture; env leaves its environment texture alone.
    gloss->Activate(2);
    env->Activate(2);
    // The loop above gave each material its own slot-9 texture, so the two counters are
    // independent.
    EXPECT_EQ(gloss->GetTexture(9)->GetActivations(), 2);
    EXPECT_EQ(env->GetTexture(9)->GetActivations(), 0);
    EXPECT_EQ(env->GetTexture(8)->GetActivations(), 2 + 2 + 0);  // the shared bump map of both
}

// The provider is a plain function pointer and cannot capture anything, so the texture reaches it
// through this global.
Texture* g_provided = nullptr;
Texture* Provide(Material*, Viewport*) { return g_provided; }

TEST_F(BumpGlossEnv, EnvironmentStageAndTextureMatrix) {
    auto* env = Make<KorvalBumpEnvMaterial>("tbumpenv");
    ASSERT_NE(env, nullptr);
    GeometryChunk* chunk = Chunk(*env);
    EXPECT_FALSE(chunk->HasProperty("RustAge"));
    // The camera turned a quarter around z: T is its transpose, E the orientation.
    viewport_.SetViewTransform({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
    // Without a spot light there is a single pass, so each expected command appears once.
    const DisplayLightList lights{light_};
    env->RenderChunk(display_, &viewport_, chunk, &lights, kIdentityMatrix);
    const Lines lines = TakeOnly({"SetTexture", "SetStageFallbackTexture", "SetTextureMatrix", "SetObjectTransform",
                                  "Constant KorvalBumpEnvMat_ParallelLight 2", "ResetStage"});
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "SetTexture 1 shared0");
    EXPECT_EQ(lines[1], "SetTexture 0 none");
    // No provider is installed yet, so stage 3 gets the fallback.
    EXPECT_EQ(lines[2], "SetStageFallbackTexture 3");
    // T × E with E rows (1,0,0,0), (0,0,1,0), (0,-1,0,0), (0,0,0,1); set before the transform.
    const DisplayMatrix expected{0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    // T has the rows (0,-1,0), (1,0,0), (0,0,1), so the product's rows are minus E's second row,
    // E's first and E's third. The camera position 4,5,6 must not show up. A missing transpose
    // would turn the first row into (0,0,1).
    std::string text = "SetTextureMatrix 1";
    // The record writes matrix entries with six decimals, as std::to_string does, unlike the
    // shorter numbers in the constant lines.
    for (size_t i = 0; i < 16; ++i) text += (i ? "," : " ") + std::to_string(expected[i]);
    EXPECT_EQ(lines[3], text);
    // Only the order counts here: the texture matrix comes before the object transform.
    EXPECT_EQ(lines[4].rfind("SetObjectTransform", 0), 0u);
    EXPECT_EQ(lines[5], "Constant KorvalBumpEnvMat_ParallelLight 2 1,1,1,0.75");  // bump's register
    EXPECT_EQ(lines[6], "ResetStage 3");
    EXPECT_EQ(lines[7], "ResetStage 1");

    // The fixture owns this texture; the provider merely lends it.
    g_provided = NewTexture("sky");
    KorvalBumpEnvMaterial::SetEnvironmentMapProvider(Provide);
    env->RenderChunk(display_, &viewport_, chunk, &lights, kIdentityMatrix);
    // One line proves both that the provider's texture is bound and that the fallback is not used.
    EXPECT_EQ(TakeOnly({"SetTexture 3", "SetStageFallbackTexture"}), (Lines{"SetTexture 3 sky"}));
    const uint16_t indices[3] = {1, 0, 2};
    env->RenderPrimitives(display_, &viewport_, chunk, &lights, kIdentityMatrix, 3, indices, 1, 3);
    // Primitive lists run the environment programs too, again in one pass for the one light.
    EXPECT_EQ(TakeOnly({"Render"}), (Lines{"RenderPrimitives KorvalBumpEnv_ParallelLight 1 3 1 0 [1,0,2]"}));
}

} // namespace
} // namespace Vex
