/*
 * Checks the shader texts as strings and the lighting model as numbers, without a GPU. The text
 * tests look for headers, registers and program lines and then confirm that registration makes
 * them findable by name. The model tests feed hand-made vertices and pixels whose results can be
 * worked out on paper. The two groups are independent: no test here compares a text with the
 * model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/material/bump_program_model.h"
#include "media/material/bump_program_texts.h"
#include "vex/gfx/programs.h"

namespace Vex {
namespace {

TEST(BumpProgramTexts, PixelHeadersDeclareTheirRegistersAndDefaults) {
    using R = ProgramRegister;
    const R diff{0, "LightDiff", {0, 0, 0, 1}}, amb{1, "LightAmb", {0, 0, 0, 1}};
    // Specular appears twice because its register depends on the program: 2 where no blend colour
    // is declared, 3 where Lerp or RustColor takes register 2.
    const R spec2{2, "Specular", {0.9f, 0.9f, 0.9f, 0.75f}}, spec3{3, "Specular", {0.9f, 0.9f, 0.9f, 0.75f}};
    const struct {
        const char* name;
        std::vector<R> registers;
    } cases[] = {
        {"KorvalBumpMat_ParallelLight", {diff, amb, spec2}},
        {"KorvalBumpEnvMat_ParallelLight", {diff, amb, spec2}},
        {"KorvalBumpEnvMat_SpotLight", {diff, amb, spec2}},
        {"KorvalBumpGlossMat_ParallelLight", {diff, amb, {2, "Lerp", {0, 0, 1, 1}}, spec3}},
        {"KorvalBumpGlossMat_SpotLight", {diff, amb, {2, "Lerp", {0, 0, 1, 1}}, spec3}},
        {"KorvalBumpRustMat_ParallelLight", {diff, amb, {2, "RustColor", {0, 0, 1, 1}}, spec3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view text = BumpPixelProgramText(c.name);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find(std::string("pixelprogram \"") + c.name + "\" version \"1.1\""), std::string_view::npos);
        EXPECT_NE(text.find("ps.1.1"), std::string_view::npos);
        GpuProgram* program = new GpuProgram(c.name, text);
        const auto& got = program->GetRegisters();
        // The size has to match before the loop, which indexes both lists by i.
        ASSERT_EQ(got.size(), c.registers.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, c.registers[i].index);
            EXPECT_EQ(got[i].name, c.registers[i].name);
            // Values are compared exactly, so 0.9 in the text has to parse to the same float as
            // the literal 0.9f.
            EXPECT_EQ(got[i].value, c.registers[i].value);
        }
        // The program is reference counted, so it is given up with Release and not with delete.
        program->Release();
    }
    // The plain bump kind has no spot pixel text, and an unknown name must give an empty view.
    EXPECT_TRUE(BumpPixelProgramText("KorvalBumpMat_SpotLight").empty());
}

TEST(BumpProgramTexts, TheVertexSetHoldsSixProgramsWithTheirFragments) {
    const std::string_view set = BumpVertexSetText();
    // rfind with position 0 can match at the very start alone, so this is a prefix test.
    EXPECT_EQ(set.rfind("vertexprogramset \"KorvalBumpMaterial_Vtx\" version \"2.0\"", 0), 0u);
    EXPECT_NE(set.find("format PNTA"), std::string_view::npos);
    // The closing newline makes each match run to the end of its line, so an extra fragment added
    // to a program would fail the check.
    for (const char* line : {"program KorvalBump_ParallelLight fragments ParallelLight OneTex Fog\n",
                             "program KorvalBump_SpotLight fragments SpotLight OneTex Fog\n",
                             "program KorvalBumpGloss_ParallelLight fragments ParallelLight OneTex SphereMap Fog\n",
                             "program KorvalBumpGloss_SpotLight fragments SpotLight OneTex SphereMap Fog\n",
                             "program KorvalBumpEnv_ParallelLight fragments ParallelLight OneTex cubeMap Fog\n",
                             "program KorvalBumpEnv_SpotLight fragments SpotLight OneTex cubeMap Fog\n"}) {
        EXPECT_NE(set.find(line), std::string_view::npos) << line;
    }
    for (const char* input : {"vertex.attrib[4]", "program.local[5]", "program.local[6]", "program.local[7]",
                              "program.local[13]", "state.matrix.texture[1]", "result.fogcoord"}) {
        EXPECT_NE(set.find(input), std::string_view::npos) << input;
    }
    RegisterBumpProgramTexts(BumpProgramFamily::BumpGloss);
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(VertexProgramManager::FindBuiltInSet(kBumpVertexSetName), nullptr);
    EXPECT_EQ(*VertexProgramManager::FindBuiltInSet(kBumpVertexSetName), set);
    for (const char* name : {"KorvalBumpGlossMat_ParallelLight", "KorvalBumpGlossMat_SpotLight",
                             "KorvalBumpRustMat_ParallelLight"}) {
        ASSERT_NE(TextureCombinerManager::FindBuiltInProgram(name), nullptr) << name;
    }
}

using namespace BumpModel;

// A flat surface facing +z with tangent +x; colours packed as the programs read them.
PixelIn FlatPixel(const Vec3& normal, float gloss) {
    PixelIn in;
    // Alpha 1 means no rust in the rust program and full cube-map weight in the environment
    // program.
    in.base = {0.5f, 0.5f, 0.5f, 1};
    in.bump = {0.5f * normal[0] + 0.5f, 0.5f * normal[1] + 0.5f, 0.5f * normal[2] + 0.5f, gloss};
    // This unpacks to (0, 0, 1), as does primary below, so both the half-angle and light products
    // equal the z of the normal passed in.
    in.halfAngle = {0.5f, 0.5f, 1};
    in.primary = {0.5f, 0.5f, 1};
    in.secondary = {0.25f, 0.25f, 0.25f};
    in.extra = {0, 0, 0, 0};
    return in;
}

TEST(BumpProgramModel, SpecularChoiceFollowsTheBumpNormal) {
    PixelConstants c;
    c.lightDiff = {1, 1, 1, 1};
    // Straight out of the surface: z = 1, so the per-vertex specular is used.
    PixelOut up = BumpParallel(FlatPixel({0, 0, 1}, 1), c);
    EXPECT_FLOAT_EQ(up.z, 1);
    // Diffuse 2 * 1 * 0.5 plus specular 0.25 * 0.9 gives 1.225, which also shows that the model
    // does not clamp its colour.
    EXPECT_NEAR(up.colour[0], 2 * 1 * 0.5f + 0.25f * 0.9f, 1e-5);
    // N.b at 0.75 or below: z = 0, the per-pixel specular is used.
    PixelOut tilted = BumpParallel(FlatPixel({0.66f, 0, 0.75f}, 1), c);
    EXPECT_FLOAT_EQ(tilted.z, 0);
    // The diffuse part is 2 * 0.75 * 0.5 = 0.75. The per-pixel specular is 0 for this tilt, as
    // 0.75 to the fourth is about 0.32 and lies below the threshold 0.75.
    EXPECT_NEAR(tilted.colour[0] - 2 * std::min(1.0f, 0.75f) * 0.5f, tilted.pixelSpecular * 0.9f, 1e-5);
    EXPECT_FLOAT_EQ(up.colour[3], 1);
}

TEST(BumpProgramModel, ZeroGlossMaskTurnsThePerPixelSpecularOff) {
    PixelConstants c;
    c.lightDiff = {1, 1, 1, 1};
    // BumpParallel is left out because its threshold ignores the gloss mask; there the mask scales
    // the specular colour.
    for (auto program : {&BumpSpot, &BumpEnvParallel, &BumpGlossParallel, &BumpRustParallel}) {
        // The normal's z of 0.8 gives a fourth power of about 0.41. Both it and 0.8 lie below g =
        // 1, so both ramps clamp to 0.
        PixelOut out = program(FlatPixel({0.6f, 0, 0.8f}, 0), c);
        EXPECT_FLOAT_EQ(out.pixelSpecular, 0);  // g = 1 with LightAmb alpha 1
        EXPECT_FLOAT_EQ(out.z, 0);
    }
}

TEST(BumpProgramModel, SpotLightOutsideItsConeGivesNoLight) {
    VertexIn in{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    VertexLocals locals;
    locals.lightDirection = {0, 0, -1};
    locals.cameraPosition = {0, 0, 5};
    locals.lightRadius = 20;
    locals.spotCosine = 0.9f;  // a narrow cone
    // The distance is about 10.05, within the radius of 20, but the cosine to the axis is about
    // 0.1 against the required 0.9. The cone test alone removes the light.
    locals.lightPosition = {10, 0, 1};  // far off the cone's axis
    VertexOut out = SpotLight(in, locals);
    // 0.5 is the packed form of zero, so the pixel stage sees no light vector.
    for (float v : out.primary) EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(out.secondary, 0);
    // Inside the cone and in range: lit, attenuated linearly with distance.
    locals.lightPosition = {0, 0, 10};
    out = SpotLight(in, locals);
    // On the axis the cosine is 1, and distance 10 of 20 leaves a factor of 0.5, so the packed z
    // is 0.75.
    EXPECT_NEAR(out.primary[2], 0.5f + 0.5f * (1 - 10.0f / 20), 1e-5);
    // Beyond the radius: attenuation 0.
    locals.lightPosition = {0, 0, 30};
    // On the axis the cone test passes, so the 0 comes from the distance: 1 - 30 / 20 is negative
    // and clamps.
    EXPECT_FLOAT_EQ(SpotLight(in, locals).primary[2], 0.5f);
    // The parallel light ignores position: light straight down gives l = (0,0,1).
    EXPECT_NEAR(ParallelLight(in, locals).primary[2], 1, 1e-5);
    // Camera and light both lie straight above the vertex, so the half-angle is (0, 0, 1) and its
    // 32nd power is 1.
    EXPECT_NEAR(ParallelLight(in, locals).secondary, 1, 1e-5);
}

} // namespace
} // namespace Vex
