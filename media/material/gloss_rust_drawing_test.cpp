/*
 * Checks the gloss-rust material by recording the calls it makes on a display and comparing the
 * recorded text lines with expected lists. The fixture loads one material through the kernel's
 * material manager, gives it known colours and a reflection texture, and builds chunks with a
 * chosen "RustAge". A test draws and then takes the wanted lines out of the record, which also
 * empties it, so a check sees what was drawn since the previous one. The expected numbers follow
 * from the colours and lights of the fixture, so a change there shifts them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/material/gloss_rust_material.h"
#include "media/material/material_kinds.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"

namespace Vex {
namespace {

using Lines = std::vector<std::string>;

// Chunks, material and texture are held by reference count and given back in TearDown. The display
// is fetched from the kernel and is not released here.
class GlossRustDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The plugins must exist before the Load below, which needs one that can make the kind.
        CreateMaterialPlugins();
        display_ = kernel_.GetDisplay();
        display_->SetRecording(true);
        // With the light's 0.2 added, the lit ambient is 0.4 + 0.2 = 0.6 in red, green and blue.
        // Times the material ambient of 0.5 this gives the 0.3,0.3,0.3 expected of the rust pass.
        display_->SetGlobalAmbient({0.4f, 0.4f, 0.4f, 1.0f});
        DisplayLight light;
        light.kind = DisplayLight::kSpot;  // every light's ambient counts for the rust colour
        for (int i = 0; i < 3; ++i) light.ambient[i] = 0.2f;
        lights_.push_back(light);
        Material* made = nullptr;
        ASSERT_EQ(kernel_.GetMaterialManager().Load("m.m.tglossrust", made), MaterialManager::kLoadOk);
        material_ = dynamic_cast<KorvalGlossRustMaterial*>(made);
        ASSERT_NE(material_, nullptr);
        ASSERT_EQ(material_->GetStateCount(), 4u);
        DisplayMaterial& colours = material_->GetDisplayMaterial();
        for (int i = 0; i < 4; ++i) {
            colours.colours[DisplayMaterial::kAmbient][i] = i < 3 ? 0.5f : 1.0f;
            colours.colours[DisplayMaterial::kSpecular][i] = 0.8f;
        }
        reflection_ = new Texture("reflection");
        // Slot 9 is the one the material reads its reflection texture from; with nothing there,
        // its draws return at once.
        material_->SetTexture(9, reflection_, 1.0f);
        // Lines recorded while loading are dropped, so a test starts with an empty record.
        display_->ClearRecord();
    }
    void TearDown() override {
        for (GeometryChunk* chunk : chunks_) chunk->Release();
        // A failed ASSERT ends SetUp early but TearDown still runs, so these pointers may be null.
        if (material_) material_->Release();
        if (reflection_) reflection_->Release();
    }
    // A chunk of the material with that "RustAge"; with a negative one, a chunk without it.
    GeometryChunk* Chunk(float rust) {
        StandardChunkHint hint;
        // The bare chunk goes round the material's factory, which would add the property; it
        // exercises the fallback value 0 used in drawing.
        GeometryChunk* chunk = rust < 0.0f ? new GeometryChunk("bare", {3, 1, 3, 0}, 4, hint)
                                           : material_->CreateGeometryChunk(3, 1, 3, 0, 4, hint);
        if (rust >= 0.0f) chunk->AddProperty("RustAge", rust);
        chunks_.push_back(chunk);
        return chunk;
    }
    // Returns the recorded lines that begin with one of the prefixes, in recorded order and once
    // per line even if two prefixes fit. The whole record is cleared, including lines that were
    // not asked for, so two calls in a row cannot filter the same drawing.
    Lines TakeOnly(std::initializer_list<const char*> prefixes) {
        Lines kept;
        for (const std::string& line : display_->GetRecord()) {
            for (const char* prefix : prefixes) {
                if (line.rfind(prefix, 0) == 0) {
                    kept.push_back(line);
                    break;
                }
            }
        }
        display_->ClearRecord();
        return kept;
    }
    // Naming stage 0 leaves out the equal colour that both passes also set on stage 1.
    Lines Drawn() { return TakeOnly({"SetStageConstantColor 0", "SetLightingState", "RenderGeometry", "RenderPrimitives"}); }

    RenderKernel kernel_{nullptr, 8.0f};
    Display* display_ = nullptr;
    Viewport viewport_;
    DisplayLightList lights_;
    KorvalGlossRustMaterial* material_ = nullptr;
    Texture* reflection_ = nullptr;
    std::vector<GeometryChunk*> chunks_;
};

std::string Lit(const char* specular) {
    return std::string("SetLightingState view=yes program=none opacity=1.000000 flag=0 specular=") + specular;
}

// The single draw sets the lighting before the stage colour and the several-chunk draw sets it
// after, which is why a case carries two lists.
TEST_F(GlossRustDrawing, TheTwoPathsChooseTheirPassesAndSpecularAsSpecified) {
    const std::string reflective = "SetStageConstantColor 0 1,1,1,1", draw = "RenderGeometry none 1 0";
    auto rustColour = [](const char* alpha) { return std::string("SetStageConstantColor 0 0.3,0.3,0.3,") + alpha; };
    struct Case {
        const char* name;
        float rust;  // negative: the chunk has no "RustAge"
        float reflectivity;
        Lines single, several;
    };
    // For a rust of 0.75 the specular is 0.8 × (1 - 0.25) = 0.6 and the alpha (0.75 - 0.5) × 2 =
    // 0.5. At exactly 0.5 the factor is 1 and the alpha 0, so both paths give the same numbers
    // there.
    const std::vector<Case> cases{
        {"reflective only", 0.0f, 1.0f, {Lit("0.8,0.8,0.8,0.8"), reflective, draw},
         {reflective, Lit("0.8,0.8,0.8,0.8"), draw}},
        {"rust only", 0.75f, 1.0f, {Lit("0.6,0.6,0.6,0.6"), rustColour("0.5"), draw},
         {rustColour("0.5"), Lit("0.6,0.6,0.6,0.6"), draw}},
        {"rust age one half", 0.5f, 1.0f, {Lit("0.8,0.8,0.8,0.8"), rustColour("0"), draw},
         {rustColour("0"), Lit("0.8,0.8,0.8,0.8"), draw}},
        // Neither loop of the several-chunk draw takes it: it is drawn once with the rust pass.
        {"no reflectivity", 0.25f, 0.0f, {Lit("0.8,0.8,0.8,0.8"), rustColour("0"), draw},
         {rustColour("0"), Lit("0.8,0.8,0.8,0.8"), draw}},
        {"no property", -1.0f, 1.0f, {Lit("0.8,0.8,0.8,0.8"), reflective, draw},
         {reflective, Lit("0.8,0.8,0.8,0.8"), draw}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one material, so the value of the previous case has to be replaced.
        material_->SetReflectivity(c.reflectivity);
        GeometryChunk* chunk = Chunk(c.rust);
        material_->RenderChunk(display_, &viewport_, chunk, &lights_, kIdentityMatrix);
        EXPECT_EQ(Drawn(), c.single);
        const DisplayLightList* lists[1] = {&lights_};
        material_->RenderNumChunks(display_, &viewport_, &chunk, lists, &kIdentityMatrix, 1);
        EXPECT_EQ(Drawn(), c.several);
        // Drawing overwrites ambient with 1 and may scale specular in place; both must be back
        // afterwards, or the next case would start from wrong colours.
        EXPECT_EQ(material_->GetDisplayMaterial().colours[DisplayMaterial::kSpecular][0], 0.8f);
        EXPECT_EQ(material_->GetDisplayMaterial().colours[DisplayMaterial::kAmbient][0], 0.5f);
    }
    // The primitive form draws like the single chunk, with the caller's indices.
    GeometryChunk* rusty = Chunk(0.75f);
    material_->SetReflectivity(1.0f);
    const uint16_t indices[3] = {0, 2, 1};
    material_->RenderPrimitives(display_, &viewport_, rusty, &lights_, kIdentityMatrix, 3, indices, 1, 3);
    EXPECT_EQ(Drawn(), (Lines{Lit("0.6,0.6,0.6,0.6"), rustColour("0.5"), "RenderPrimitives none 1 3 1 0 [0,2,1]"}));
}

// The factors (1 - 2r) are -0.8, 1 and -0.2, so the middle chunk is drawn first and the other two
// follow in their order, with alphas 0.8 and 0.2.
TEST_F(GlossRustDrawing, SeveralChunksDrawTheReflectiveLoopThenTheRustLoop) {
    GeometryChunk* chunks[3] = {Chunk(0.9f), Chunk(0.0f), Chunk(0.6f)};
    const DisplayLightList* lists[3] = {&lights_, &lights_, &lights_};
    const DisplayMatrix transforms[3] = {kIdentityMatrix, kIdentityMatrix, kIdentityMatrix};
    const auto& states = material_->GetStates();
    // The id is read from the state itself, so the expectation does not depend on how the display
    // numbers its states.
    auto state = [&](size_t i) {
        return "ApplyStageState #" + std::to_string(states[i]->id) + " stage " + std::to_string(states[i]->stage);
    };
    material_->RenderNumChunks(display_, &viewport_, chunks, lists, transforms, 3);
    // ChangeTexGen is expected once: the chunks agree on having no vertex program, so the loop has
    // no reason to switch.
    EXPECT_EQ(TakeOnly({"ApplyStageState", "SetStageConstantColor 0", "RenderGeometry", "ChangeTexGen", "SetTexture 1",
                        "ClearTextureMatrix", "ResetStage"}),
              (Lines{"SetTexture 1 reflection", "ChangeTexGen 1", state(0), state(1), "SetStageConstantColor 0 1,1,1,1",
                     "RenderGeometry none 1 0", "ClearTextureMatrix 1", state(2), state(3),
                     "SetStageConstantColor 0 0.3,0.3,0.3,0.8", "RenderGeometry none 1 0",
                     "SetStageConstantColor 0 0.3,0.3,0.3,0.2", "RenderGeometry none 1 0", "ResetStage 1",
                     "ResetStage 0"}));
    // Without a reflection texture nothing is drawn by either path.
    material_->SetTexture(9, static_cast<Texture*>(nullptr), 0.0f);
    material_->RenderNumChunks(display_, &viewport_, chunks, lists, transforms, 3);
    material_->RenderChunk(display_, &viewport_, chunks[0], &lights_, kIdentityMatrix);
    // The check above emptied the record, so this shows that both draws returned before making a
    // recorded call.
    EXPECT_TRUE(display_->GetRecord().empty());
}

// Builds materials directly with 0, 2 or 4 states. With 2 the reflective pass has its pair while
// the rust pass applies none; with 0 even the texture stays unbound.
TEST_F(GlossRustDrawing, StageStatesAreAppliedOnlyWhenTheFactoryMadeThem) {
    const auto& all = material_->GetStates();
    struct Case {
        uint32_t count;
        size_t reflective, rust;  // states applied by each pass
        bool bound;               // the reflection texture on stage 1
    };
    for (const Case& c : {Case{0, 0, 0, false}, Case{2, 2, 0, true}, Case{4, 2, 2, true}}) {
        SCOPED_TRACE(c.count);
        std::array<const StageState*, 4> states{};
        // Entries from the count on stay null, so a pass that ignored the count would hand null to
        // the display.
        for (uint32_t i = 0; i < c.count; ++i) states[i] = all[i];
        auto* material = new KorvalGlossRustMaterial(&kernel_.GetMaterialManager(), nullptr, nullptr, c.count, states);
        material->SetTexture(9, reflection_, 1.0f);
        GeometryChunk* shiny = Chunk(0.0f);
        GeometryChunk* rusty = Chunk(1.0f);
        display_->ClearRecord();
        material->RenderChunk(display_, &viewport_, shiny, &lights_, kIdentityMatrix);
        const Lines first = TakeOnly({"ApplyStageState", "SetTexture 1"});
        // For a count of 2 this is two states plus one texture line, 3 in all; for 0 it is none.
        EXPECT_EQ(first.size(), c.reflective + (c.bound ? 1 : 0));
        material->RenderChunk(display_, &viewport_, rusty, &lights_, kIdentityMatrix);
        EXPECT_EQ(TakeOnly({"ApplyStageState"}).size(), c.rust);
        material->Release();
    }
}

TEST_F(GlossRustDrawing, ChunksCloneAndEquivalence) {
    StandardChunkHint hint;
    GeometryChunk* chunk = material_->CreateGeometryChunk(3, 1, 3, 0, 4, hint);
    chunks_.push_back(chunk);
    // The default of -1 tells a missing property from one that holds 0.
    EXPECT_EQ(chunk->GetFloatProperty("RustAge", -1.0f), 0.0f);
    EXPECT_EQ(chunk->GetDataUses(), (Lines{"shared 0 -3 0"}));
    material_->SetReflectivity(0.5f);
    Material* copy = material_->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeName(), "tglossrust");
    EXPECT_EQ(static_cast<KorvalGlossRustMaterial*>(copy)->GetReflectivity(), 0.5f);
    EXPECT_EQ(copy->GetTexture(9), reflection_);
    EXPECT_TRUE(copy->IsEquivalent(*material_));
    // Changing one value on the copy proves both that the copies are independent and that the
    // comparison looks at reflectivity.
    static_cast<KorvalGlossRustMaterial*>(copy)->SetReflectivity(1.0f);
    EXPECT_FALSE(copy->IsEquivalent(*material_));
    copy->Release();
    material_->ClearDisplayState(display_);
    EXPECT_EQ(TakeOnly({"ResetStage"}), (Lines{"ResetStage 1", "ResetStage 0"}));
}

} // namespace
} // namespace Vex
