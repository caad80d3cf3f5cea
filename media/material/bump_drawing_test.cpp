/*
 * Checks what the bump materials send to the display by recording the calls as text lines and
 * comparing them. A fixture loads a material by kind, gives it fixed colours, builds chunks and
 * releases both at the end; the drawing tests use lights with simple numbers, so the expected
 * constants can be worked out by hand. Taking the record also empties it, so a check covers only
 * the calls since the last one. Other tests cover bump map loading, equivalence, cloning and how
 * chunk creation reads and rewrites its hint.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/material/bump_materials.h"
#include "media/material/material_kinds.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using Lines = std::vector<std::string>;

std::string MatrixLine(const char* call, const DisplayMatrix& m) {
    std::string text = call;
    for (size_t i = 0; i < m.size(); ++i) text += (i ? "," : " ") + std::to_string(m[i]);
    return text;
}

// The object: scaled by 2 and placed at (1, 2, 3); the camera at (0, 0, 10).
constexpr DisplayMatrix kObject{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
// Seen from the object, the camera is at ((0-1)/2, (0-2)/2, (10-3)/2) = (-0.5, -1, 3.5), the value
// expected in vertex register 13 when a pass has a light.
constexpr DisplayMatrix kCamera{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};

// With diffuse and specular given separately, a test can let one decide the choice of light and
// read the other to see which was chosen. The direction has length 5, so it normalises to (0,
// -0.6, 0.8).
DisplayLight Parallel(float diffuse, float specular) {
    DisplayLight light;
    light.kind = DisplayLight::kParallel;
    for (int i = 0; i < 3; ++i) {
        light.diffuse[i] = diffuse;
        light.specular[i] = specular;
        light.ambient[i] = 0.1f;
    }
    light.direction = {0, -3, 4};
    return light;
}

// The numbers give round constants: the cosine of 60 degrees is 0.5, 1 / radius is 0.25, and the
// direction normalises to (0, 0, -1).
DisplayLight Spot() {
    DisplayLight light;
    light.kind = DisplayLight::kSpot;
    for (int i = 0; i < 3; ++i) {
        light.diffuse[i] = 0.5f;
        light.specular[i] = 1.0f;
        light.ambient[i] = 5.0f;  // not counted in the ambient sum
    }
    light.position = {0, 0, -5};
    light.direction = {0, 0, -7};
    light.spotAngle = 60.0f;
    light.radius = 4.0f;
    return light;
}

// Owns what the tests create: each material and chunk put in the lists gets one Release in
// TearDown, chunks before the materials that made them, while the kernel, a member, is still
// alive.
class BumpDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        CreateMaterialPlugins();
        display_ = kernel_.GetDisplay();
        display_->SetRecording(true);
        // Part of pixel register 1 in the parallel pass: (0.2 global + 0.1 light) * 0.5 material +
        // 0.1 emissive = 0.25 with one parallel light.
        display_->SetGlobalAmbient({0.2f, 0.2f, 0.2f, 1.0f});
    }
    void TearDown() override {
        for (GeometryChunk* chunk : chunks_) chunk->Release();
        for (Material* material : materials_) material->Release();
    }
    template <class T>
    T* Make(const char* kind) {
        Material* material = nullptr;
        EXPECT_EQ(kernel_.GetMaterialManager().Load(std::string("m.m.") + kind, material), MaterialManager::kLoadOk);
        materials_.push_back(material);
        auto* typed = dynamic_cast<T*>(material);
        if (typed) Colour(*typed);
        // Drops whatever was recorded up to here, so the test's first check sees only its own
        // calls.
        display_->ClearRecord();
        return typed;
    }
    static void Colour(Material& material) {
        DisplayMaterial& d = material.GetDisplayMaterial();
        // Row 0 multiplies the ambient sum, row 1 the light's diffuse and row 2 its specular; row
        // 3 is added as the emissive colour.
        const float colours[4][4] = {
            {0.5f, 0.5f, 0.5f, 1.0f}, {0.8f, 0.6f, 0.4f, 0.9f}, {1.0f, 0.5f, 0.25f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 4; ++i) d.colours[c][i] = colours[c][i];
        }
    }
    GeometryChunk* Chunk(Material& material) {
        StandardChunkHint hint;
        GeometryChunk* chunk = material.CreateGeometryChunk(3, 1, 3, 0, 4, hint);
        chunks_.push_back(chunk);
        return chunk;
    }
    Lines Take() {
        Lines lines = display_->GetRecord();
        display_->ClearRecord();
        return lines;
    }
    // The recorded lines that start with one of the prefixes.
    Lines TakeOnly(std::initializer_list<const char*> prefixes) {
        Lines kept;
        // Take empties the whole record, so lines that match no prefix are lost, not left for a
        // later call.
        for (const std::string& line : Take()) {
            for (const char* prefix : prefixes) {
                if (line.rfind(prefix, 0) == 0) {
                    kept.push_back(line);
                    break;
                }
            }
        }
        return kept;
    }

    RenderKernel kernel_{nullptr, 8.0f};
    Display* display_ = nullptr;
    Viewport viewport_{kCamera};
    std::vector<Material*> materials_;
    std::vector<GeometryChunk*> chunks_;
};

// The vertex programs differ by light kind, while both passes bind the same pixel program and only
// its constants change.
const std::string kPV = "KorvalBump_ParallelLight", kSV = "KorvalBump_SpotLight", kPP = "KorvalBumpMat_ParallelLight";

// Expected lines for one parallel light of diffuse 1 and specular 0.5, in the order they must be
// recorded. Pixel register 0 is the material's diffuse times 1, and register 2 its specular (1,
// 0.5, 0.25) times 0.5.
Lines ParallelPass() {
    // Light direction (0, -3, 4) in the object: scaled by 1/2, then normalised.
    return {MatrixLine("SetObjectTransform", kObject),
            "Constant " + kPV + " 7 0,-0.6,0.8,0",
            "Constant " + kPP + " 0 0.8,0.6,0.4,0.9",
            "Constant " + kPV + " 13 -0.5,-1,3.5,1",
            "Constant " + kPP + " 2 0.5,0.25,0.125,0.75",
            "Constant " + kPP + " 1 0.25,0.25,0.25,1",
            "BindPixelProgram " + kPP,
            "RenderGeometry " + kPV + " 1 0",
            "UnbindPixelProgram " + kPP};
}

TEST_F(BumpDrawing, RenderChunkSequencesForTheLightLists) {
    auto* material = Make<KorvalBumpMaterial>("tbumptex");
    ASSERT_NE(material, nullptr);
    GeometryChunk* chunk = Chunk(*material);
    // With these factors the later check shows that the display's own values, 2 and 3, come back
    // after the spot pass, and not fixed defaults.
    display_->SetBlendFactors(2, 3);
    display_->ClearRecord();

    const DisplayLightList parallelOnly{Parallel(1.0f, 0.5f)};
    material->RenderChunk(display_, &viewport_, chunk, &parallelOnly, kObject);
    Lines expected{"SetTexture 1 shared0", "SetTexture 0 none"};
    for (const std::string& line : ParallelPass()) expected.push_back(line);
    expected.push_back("ResetStage 1");
    EXPECT_EQ(Take(), expected);

    // With a spot light: the same parallel pass, then the spot pass added with factors 4 and
    // 1, and the display's blending put back.
    const DisplayLightList withSpot{Spot(), Parallel(1.0f, 0.5f)};
    material->RenderChunk(display_, &viewport_, chunk, &withSpot, kObject);
    // The stage reset closes the whole draw, not the parallel pass, so it moves behind the spot
    // lines.
    expected.pop_back();
    // Pixel register 1 is 0,0,0,1 here, so ambient and emissive light are not added a second time.
    // Diffuse 0.5 halves 0.8,0.6,0.4 to 0.4,0.3,0.2. Vertex register 5 is the world point (0, 0,
    // 5) in object space, with z = (5-3)/2 = 1, which agrees with a light position counted from
    // the camera: 10 - 5.
    for (const std::string& line :
         Lines{"SetBlendEnable 1", "SetBlendFactors 4 1", MatrixLine("SetObjectTransform", kObject),
               "Constant " + kSV + " 7 0,0,-1,0", "Constant " + kSV + " 13 -0.5,-1,3.5,1",
               "Constant " + kSV + " 5 -0.5,-1,1,1", "Constant " + kSV + " 6 0.5,0.25,0,0",
               "Constant " + kPP + " 0 0.4,0.3,0.2,0.9", "Constant " + kPP + " 1 0,0,0,1",
               "Constant " + kPP + " 2 1,0.5,0.25,0.75", "BindPixelProgram " + kPP, "RenderGeometry " + kSV + " 1 0",
               "UnbindPixelProgram " + kPP, "SetBlendEnable 0", "SetBlendFactors 2 3", "ResetStage 1"})
        expected.push_back(line);
    EXPECT_EQ(Take(), expected);

    // No lights: the parallel pass lit by the display's ambient and the emissive colour only.
    material->RenderChunk(display_, &viewport_, chunk, nullptr, kObject);
    // Pixel register 1 is now 0.2 * 0.5 + 0.1 = 0.2. The direction, camera, diffuse and specular
    // constants are zeros, with 1 as the fourth value where a position or colour has one.
    EXPECT_EQ(Take(), (Lines{"SetTexture 1 shared0", "SetTexture 0 none", MatrixLine("SetObjectTransform", kObject),
                             "Constant " + kPV + " 7 0,0,0,0", "Constant " + kPP + " 0 0,0,0,1",
                             "Constant " + kPV + " 13 0,0,0,1", "Constant " + kPP + " 2 0,0,0,1",
                             "Constant " + kPP + " 1 0.2,0.2,0.2,1", "BindPixelProgram " + kPP,
                             "RenderGeometry " + kPV + " 1 0", "UnbindPixelProgram " + kPP, "ResetStage 1"}));

    // Without a viewport nothing is drawn.
    material->RenderChunk(display_, nullptr, chunk, &withSpot, kObject);
    EXPECT_TRUE(Take().empty());
}

TEST_F(BumpDrawing, LightChoiceKeepsTheEarlierOfEqualLightsAndGuardsARadiusOfZero) {
    auto* material = Make<KorvalBumpMaterial>("tbumptex");
    ASSERT_NE(material, nullptr);
    GeometryChunk* chunk = Chunk(*material);
    struct Case {
        const char* name;
        DisplayLightList lights;
        std::string specular;  // pixel register 2 of the parallel pass
    };
    // The specular constant identifies the light: a factor of 0.5 gives 0.5,0.25,0.125 and 0.2
    // gives 0.2,0.1,0.05. In the second row the later light wins with diffuse 1.5 against 1.0,
    // although its specular is lower.
    const std::vector<Case> cases{
        {"equal sums: the first", {Parallel(1.0f, 0.5f), Parallel(1.0f, 0.2f)}, "0.5,0.25,0.125,0.75"},
        {"a larger later one", {Parallel(1.0f, 0.5f), Parallel(1.5f, 0.2f)}, "0.2,0.1,0.05,0.75"},
        {"a smaller later one", {Parallel(1.0f, 0.5f), Parallel(0.5f, 0.2f)}, "0.5,0.25,0.125,0.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        material->RenderChunk(display_, &viewport_, chunk, &c.lights, kObject);
        const Lines constants = TakeOnly({"Constant KorvalBumpMat_ParallelLight 2"});
        ASSERT_EQ(constants.size(), 1u);
        EXPECT_EQ(constants[0], "Constant " + kPP + " 2 " + c.specular);
    }
    // Of two equal spot lights the first is used; a radius of 0 gives no fall-off term.
    DisplayLight first = Spot(), second = Spot();
    // 1 / radius has no value here, so the second number of register 6 must be 0, while the
    // angle's 0.5 stays.
    first.radius = 0.0f;
    second.position = {9, 9, 9};
    const DisplayLightList spots{first, second};
    material->RenderChunk(display_, &viewport_, chunk, &spots, kObject);
    EXPECT_EQ(TakeOnly({"Constant KorvalBump_SpotLight 5", "Constant KorvalBump_SpotLight 6"}),
              (Lines{"Constant " + kSV + " 5 -0.5,-1,1,1", "Constant " + kSV + " 6 0.5,0,0,0"}));
}

TEST_F(BumpDrawing, RenderNumChunksDrawsAllParallelPassesThenTheSpotPasses) {
    auto* material = Make<KorvalBumpMaterial>("tbumptex");
    ASSERT_NE(material, nullptr);
    GeometryChunk* chunks[3] = {Chunk(*material), Chunk(*material), Chunk(*material)};
    const DisplayLightList plain{Parallel(1.0f, 0.5f)}, spot{Spot()};
    // Entries 0 and 2 have a spot light, so three parallel passes and two spot passes are
    // expected. Texture stage 1 is set once before them and reset once after, while the blend
    // factors are set and put back around each spot pass.
    const DisplayLightList* lights[3] = {&spot, &plain, &spot};
    const DisplayMatrix transforms[3] = {kObject, kObject, kObject};
    material->RenderNumChunks(display_, &viewport_, chunks, lights, transforms, 3);
    EXPECT_EQ(TakeOnly({"SetTexture 1", "RenderGeometry", "SetBlendFactors", "ResetStage"}),
              (Lines{"SetTexture 1 shared0", "RenderGeometry " + kPV + " 1 0", "RenderGeometry " + kPV + " 1 0",
                     "RenderGeometry " + kPV + " 1 0", "SetBlendFactors 4 1", "RenderGeometry " + kSV + " 1 0",
                     "SetBlendFactors 1 0", "SetBlendFactors 4 1", "RenderGeometry " + kSV + " 1 0",
                     "SetBlendFactors 1 0", "ResetStage 1"}));
    // The primitive form draws with the chunk's primitive call.
    const uint16_t indices[3] = {2, 1, 0};
    material->RenderPrimitives(display_, &viewport_, chunks[0], &plain, kObject, 3, indices, 1, 3);
    EXPECT_EQ(TakeOnly({"RenderPrimitives"}), (Lines{"RenderPrimitives " + kPV + " 1 3 1 0 [2,1,0]"}));
}

TEST_F(BumpDrawing, TexturesLoadingAndEquivalence) {
    Testing::TempFolder folder;
    std::ofstream(folder / "bump.texture.txt") << "Primary=bump.tga\n";
    ResourceDatabase database("test", folder.Path());
    auto* material = Make<KorvalBumpMaterial>("tbumptex");
    ASSERT_NE(material, nullptr);
    // A fresh material holds the shared texture as its bump map and no alpha hint.
    ASSERT_NE(material->GetTexture(8), nullptr);
    EXPECT_EQ(material->GetTexture(8)->GetName(), "shared0");
    EXPECT_EQ(material->GetAlphaHint(), 0);

    material->SetResourcePriority(2.0f);
    ASSERT_EQ(material->SetTexture(8, &database, "bump.texture", 0.5f), Material::kResultOk);
    Texture* bump = material->GetTexture(8);
    EXPECT_EQ(bump->GetResourcePriority(), 2.0f);
    EXPECT_EQ(material->GetAlphaHint(), -1);
    // Neither a fresh material (0) nor a successful SetTexture (-1) gives 7, so finding it
    // afterwards proves that the failed calls leave the hint alone.
    material->SetAlphaHint(7);
    EXPECT_EQ(material->SetTexture(8, &database, "missing.texture", 1.0f), Material::kResultMissing);
    EXPECT_EQ(material->GetTexture(8), bump);
    EXPECT_EQ(material->GetAlphaHint(), 7);
    EXPECT_EQ(material->SetTexture(8, static_cast<Texture*>(nullptr), 1.0f), Material::kResultMissing);
    EXPECT_EQ(material->GetTexture(8), bump);
    ASSERT_FALSE(material->GetTextureDefinitions().empty());
    EXPECT_EQ(material->GetTextureDefinitions().back().slot, 8u);
    EXPECT_EQ(material->GetTextureDefinitions().back().name, "bump.texture");

    // Loaded only with the bump map loaded, whatever the base texture does.
    bump->SetLoaded(false);
    EXPECT_EQ(material->IsLoaded(), Material::kResultNotLoaded);
    bump->SetLoaded(true);
    EXPECT_EQ(material->IsLoaded(), Material::kResultOk);

    // A bump-gloss material with the same bump map and settings is equivalent to it (the bump
    // material asks only for its own class or a derived one); not the other way round.
    auto* gloss = Make<KorvalBumpGlossMaterial>("tbumpgloss");
    ASSERT_NE(gloss, nullptr);
    // Both materials now point at the same texture object; duplicating it below gives the first
    // one its own and ends the equivalence.
    gloss->SetTexture(8, bump, 1.0f);
    EXPECT_TRUE(material->IsEquivalent(*gloss));
    EXPECT_FALSE(gloss->IsEquivalent(*material));
    ASSERT_EQ(material->DuplicateTexture(8), Material::kResultOk);
    EXPECT_NE(material->GetTexture(8), bump);
    EXPECT_FALSE(material->IsEquivalent(*gloss));

    Material* copy = material->Clone();
    ASSERT_NE(copy, nullptr);
    // TearDown releases the copy too; it shares the bump map instead of having its own.
    materials_.push_back(copy);
    EXPECT_EQ(copy->GetTexture(8), material->GetTexture(8));
    EXPECT_TRUE(copy->IsEquivalent(*material));
}

TEST_F(BumpDrawing, BumpChunksReadTheHintsOptionBits) {
    auto* material = Make<KorvalBumpMaterial>("tbumptex");
    ASSERT_NE(material, nullptr);
    struct Case {
        uint8_t flags;
        uint32_t vertexUse, indexUse;
        Lines uses;
        uint8_t flagsAfter;  // the hint as the caller sees it afterwards
    };
    // In these rows bit 0 makes the option bits count and is cleared once they are read; bit 1
    // then adds bit 2, so 0x03 ends as 0x06. Without bit 0 the flags come back unchanged. A vertex
    // use of 1 gives the dynamic line by itself, but 2 gives it only when bit 0 is set.
    const std::vector<Case> cases{
        {0x00, 1, 1, {"dynamic 0 -2 1", "index-dynamic"}, 0x00},
        {0x02, 2, 0, {}, 0x02},                                   // option bits unread without bit 0
        {0x07, 2, 0, {"dynamic 0 -2 1", "shared 0 0 0"}, 0x06},   // skinned in software: shared
        {0x03, 2, 0, {"dynamic 0 -2 1", "shared 0 0 0"}, 0x06},   // skinned: made software, shared
        {0x03, 0, 0, {"shared 0 0 0"}, 0x06},
        {0x01, 1, 0, {"dynamic 0 -2 1"}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        StandardChunkHint hint(c.vertexUse, c.indexUse);
        hint.flags = c.flags;
        GeometryChunk* chunk = material->CreateGeometryChunk(4, 2, 6, 0, 4, hint);
        chunks_.push_back(chunk);
        EXPECT_EQ(chunk->GetDataUses(), c.uses);
        EXPECT_EQ(hint.flags, c.flagsAfter);
        EXPECT_EQ(chunk->GetFlags() & 0x1Fu, 4u);
        EXPECT_EQ(chunk->GetVertexBytes(), 44u);
    }
}

} // namespace
} // namespace Vex
