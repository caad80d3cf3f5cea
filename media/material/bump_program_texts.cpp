/*
 * Holds the shader texts and hands them to the engine's program managers by name.
 * RegisterBumpProgramTexts registers the whole vertex set and the pixel texts of one family; the
 * factories then load by the same names, so a pixel name has to agree in the text's own header, in
 * kPixelTexts, in the family list and in the load table. The vertex and pixel stages meet in the
 * two colours, read as v0 and v1, and in texture coordinate sets 0 to 3.
 */
#include "media/material/bump_program_texts.h"

#include "vex/gfx/programs.h"

namespace Vex {

namespace {

// Fragments switched on per program; each program lists its fragments in order.
constexpr std::string_view kVertexSet = R"(vertexprogramset "KorvalBumpMaterial_Vtx" version "2.0"
format PNTA
program KorvalBump_ParallelLight fragments ParallelLight OneTex Fog
program KorvalBump_SpotLight fragments SpotLight OneTex Fog
program KorvalBumpGloss_ParallelLight fragments ParallelLight OneTex SphereMap Fog
program KorvalBumpGloss_SpotLight fragments SpotLight OneTex SphereMap Fog
program KorvalBumpEnv_ParallelLight fragments ParallelLight OneTex cubeMap Fog
program KorvalBumpEnv_SpotLight fragments SpotLight OneTex cubeMap Fog
header
!!ARBvp1.0
ATTRIB iPos = vertex.position;
ATTRIB iNrm = vertex.normal;
ATTRIB iTan = vertex.attrib[4];
ATTRIB iTex = vertex.texcoord[0];
PARAM mvp[4] = { state.matrix.mvp };
PARAM mv[4] = { state.matrix.modelview };
PARAM tex1[4] = { state.matrix.texture[1] };
PARAM lCol = program.local[4];
PARAM lPos = program.local[5];
PARAM lSpot = program.local[6];
PARAM lDir = program.local[7];
PARAM lAmb = program.local[8];
PARAM basis0 = program.local[9];
PARAM basis1 = program.local[10];
PARAM basis2 = program.local[11];
PARAM gAmb = program.local[12];
PARAM camPos = program.local[13];
PARAM half = { 0.5, 0.5, 0.5, 0.5 };
PARAM small = { 0.05, 0.05, 0.05, 0.05 };
PARAM up = { 0, 1, 0, 0 };
TEMP bin, l, v, h, d, t, e;
DP4 result.position.x, mvp[0], iPos;
DP4 result.position.y, mvp[1], iPos;
DP4 result.position.z, mvp[2], iPos;
DP4 result.position.w, mvp[3], iPos;
XPD bin, iTan, iNrm;
fragment ParallelLight
MOV t, -lDir;
DP3 l.x, t, iTan;
DP3 l.y, t, bin;
DP3 l.z, t, iNrm;
MAD result.color.primary, l, half, half;
ADD v, camPos, -iPos;
DP3 v.w, v, v;
RSQ v.w, v.w;
MUL v.xyz, v, v.w;
ADD h, v, -lDir;
DP3 h.w, h, h;
RSQ h.w, h.w;
MUL h.xyz, h, h.w;
DP3 t.x, h, iTan;
DP3 t.y, h, bin;
DP3 t.z, h, iNrm;
MAD result.texcoord[2], t, half, half;
MAX t.z, t.z, up.x;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MOV result.color.secondary, t.z;
fragment SpotLight
ADD d, lPos, -iPos;
DP3 d.w, d, d;
RSQ e.x, d.w;
RCP e.y, e.x;
MUL e.y, e.y, lSpot.y;
ADD e.y, up.y, -e.y;
MAX e.y, e.y, up.x;
MIN e.y, e.y, up.y;
MUL d.xyz, d, e.x;
DP3 e.z, d, -lDir;
SGE e.w, e.z, lSpot.x;
MUL e.w, e.w, e.z;
MUL e.w, e.w, e.y;
DP3 l.x, d, iTan;
DP3 l.y, d, bin;
DP3 l.z, d, iNrm;
MUL l, l, e.w;
MAD result.color.primary, l, half, half;
ADD v, camPos, -iPos;
DP3 v.w, v, v;
RSQ v.w, v.w;
MUL v.xyz, v, v.w;
ADD h, v, -lDir;
DP3 h.w, h, h;
RSQ h.w, h.w;
MUL h.xyz, h, h.w;
DP3 t.x, h, iTan;
DP3 t.y, h, bin;
DP3 t.z, h, iNrm;
MUL t, t, e.w;
MAD result.texcoord[2], t, half, half;
MAX t.z, t.z, up.x;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MUL t.z, t.z, t.z;
MOV result.color.secondary, t.z;
fragment OneTex
MOV result.texcoord[0], iTex;
MOV result.texcoord[1], iTex;
fragment SphereMap
DP3 t.x, mv[0], iNrm;
DP3 t.y, mv[1], iNrm;
DP3 t.z, mv[2], iNrm;
MOV t.y, -t.y;
MAD t, t, half, half;
MAD t.xyz, iTex, small, t;
MOV t.w, up.y;
MOV result.texcoord[3], t;
fragment cubeMap
DP4 e.x, mv[0], iPos;
DP4 e.y, mv[1], iPos;
DP4 e.z, mv[2], iPos;
DP3 t.x, mv[0], iNrm;
DP3 t.y, mv[1], iNrm;
DP3 t.z, mv[2], iNrm;
MOV e, -e;
DP3 e.w, e, e;
RSQ e.w, e.w;
MUL e.xyz, e, e.w;
DP3 d.w, t, e;
MUL d.w, d.w, up.y;
ADD d.w, d.w, d.w;
MAD d.xyz, t, d.w, -e;
MOV d.w, up.y;
DP4 result.texcoord[3].x, tex1[0], d;
DP4 result.texcoord[3].y, tex1[1], d;
DP4 result.texcoord[3].z, tex1[2], d;
DP4 result.texcoord[3].w, tex1[3], d;
fragment Fog
DP4 e.x, mv[0], iPos;
DP4 e.y, mv[1], iPos;
DP4 e.z, mv[2], iPos;
DP3 e.w, e, e;
RSQ e.w, e.w;
RCP result.fogcoord.x, e.w;
footer
END
)";

// r0 collects the specular and r1 the lit colour. Two squarings raise the normal-half product to
// its fourth power, and r0.b must be read by the second sub_x4_sat before r0.rgb is overwritten
// with the masked specular colour. The alpha output comes last because r0.a carries the specular
// strength up to the mad. This text multiplies the base alpha into the output, while the other
// five write c0.a alone.
constexpr std::string_view kBumpParallel = R"(pixelprogram "KorvalBumpMat_ParallelLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
dp3_sat r0, t1_bx2, t2_bx2
+mov r1.a, c2.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul r0.rgb, r0, r0
sub_x4_sat r1.a, t1.b, r1.a
mad_sat r1.rgb, r1, c0, c1
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t0
sub_x4_sat r0.a, r0.b, c2.a
mul r0.rgb, c2, t1.a
lrp r0.a, r1.a, v1.b, r0.a
mad r0.rgb, r0, r0.a, r1
mul r0.a, t0.a, c0.a
)";

// The base alpha t0.a serves as the weight of the cube map t3, so it is not available as opacity
// and the output alpha is c0.a. The lrp with t3 stands after the lit colour is complete and before
// the final mad, so the highlight is added on top of the reflection. The bump alpha t1.a blends
// c2.a with c1.a into the level subtracted from t1.b: with the defaults, 1 gives 0.75 and 0 gives
// 1.
constexpr std::string_view kEnvParallel = R"(pixelprogram "KorvalBumpEnvMat_ParallelLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
tex t3
dp3_sat r0, t1_bx2, t2_bx2
lrp r1.a, t1.a, c2.a, c1.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul r0.rgb, r0, r0
sub_x4_sat r1.a, t1.b, r1.a
mad_sat r1.rgb, r1, c0, c1
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t0
lrp r1.rgb, t0.a, t3, r1
sub_x4_sat r0.a, r0.b, r1.a
lrp r0.a, r1.a, v1.b, r0.a
mad r0.rgb, c2, r0.a, r1
mov r0.a, c0.a
)";

// The same instructions as the parallel text, less the t3 sample and its lrp, so a change to the
// shared lines belongs in both. Cone and distance do not appear here: the vertex program has
// already scaled the vectors behind v0 and t2 by them.
constexpr std::string_view kEnvSpot = R"(pixelprogram "KorvalBumpEnvMat_SpotLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
dp3_sat r0, t1_bx2, t2_bx2
lrp r1.a, t1.a, c2.a, c1.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul r0.rgb, r0, r0
sub_x4_sat r1.a, t1.b, r1.a
mad_sat r1.rgb, r1, c0, c1
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t0
sub_x4_sat r0.a, r0.b, r1.a
lrp r0.a, r1.a, v1.b, r0.a
mad r0.rgb, c2, r0.a, r1
mov r0.a, c0.a
)";

// Lerp takes register 2, so Specular sits in c3 here, not in c2 as in the bump and environment
// texts. The blend with t3 is weighted per channel by c2: the default 0 0 1 takes blue from the
// texture and leaves red and green lit.
constexpr std::string_view kGlossParallel = R"(pixelprogram "KorvalBumpGlossMat_ParallelLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 Lerp 0 0 1 1
constant 3 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
tex t3
dp3_sat r0, t1_bx2, t2_bx2
lrp r1.a, t1.a, c3.a, c1.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul r0.rgb, r0, r0
sub_x4_sat r1.a, t1.b, r1.a
mad_sat r1.rgb, r1, c0, c1
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t0
lrp r1.rgb, c2, t3, r1
sub_x4_sat r0.a, r0.b, r1.a
lrp r0.a, r1.a, v1.b, r0.a
mad r0.rgb, c3, r0.a, r1
mov r0.a, c0.a
)";

// The constants are declared as in the parallel gloss text, which keeps Specular in c3 for both.
// There is no t3 sample, so the lit colour goes straight to the final mad.
constexpr std::string_view kGlossSpot = R"(pixelprogram "KorvalBumpGlossMat_SpotLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 Lerp 0 0 1 1
constant 3 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
dp3_sat r0, t1_bx2, t2_bx2
lrp r1.a, t1.a, c3.a, c1.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul r0.rgb, r0, r0
sub_x4_sat r1.a, t1.b, r1.a
mad_sat r1.rgb, r1, c0, c1
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t0
sub_x4_sat r0.a, r0.b, r1.a
lrp r0.a, r1.a, v1.b, r0.a
mad r0.rgb, c3, r0.a, r1
mov r0.a, c0.a
)";

// Texture registers double as temporaries. t2.a takes the rust weight, (1 - t0.a) * c2.a, after
// t2's vector has been read: a base alpha of 0.25 with rust alpha 1 gives 0.75. t3, which no tex
// line loads, first holds the rusted base colour and, once mul_x2 has used it, the specular colour
// scaled by 1 - t2.a. Moving the second write to t3 above that mul_x2 would light the wrong
// colour.
constexpr std::string_view kRustParallel = R"(pixelprogram "KorvalBumpRustMat_ParallelLight" version "1.1"
constant 0 LightDiff 0 0 0 1
constant 1 LightAmb 0 0 0 1
constant 2 RustColor 0 0 1 1
constant 3 Specular 0.9 0.9 0.9 0.75
code
ps.1.1
tex t0
tex t1
texcoord t2
dp3_sat r0, t1_bx2, t2_bx2
lrp r1.a, t1.a, c3.a, c1.a
dp3_sat r1.rgb, t1_bx2, v0_bx2
mul_sat t2.a, 1-t0.a, c2.a
mad_sat r1.rgb, r1, c0, c1
sub_x4_sat r1.a, t1.b, r1.a
lrp t3.rgb, t2.a, c2, t0
mul r0.rgb, r0, r0
mul_x2 r1.rgb, r1, t3
mul r0.rgb, r0, r0
sub_x4_sat r0.a, r0.b, r1.a
lrp r0.a, r1.a, v1.b, r0.a
mul t3.rgb, c3, 1-t2.a
mad r0.rgb, t3, r0.a, r1
mov r0.a, c0.a
)";

// Both views point at string literals, which live as long as the program, so nothing is copied or
// freed.
struct NamedText {
    std::string_view name;
    std::string_view text;
};

// Each name repeats the one quoted in its text's first line. A new pixel text needs an entry here,
// or the lookup returns an empty view for it.
constexpr NamedText kPixelTexts[] = {
    {"KorvalBumpMat_ParallelLight", kBumpParallel},
    {"KorvalBumpEnvMat_ParallelLight", kEnvParallel},
    {"KorvalBumpEnvMat_SpotLight", kEnvSpot},
    {"KorvalBumpGlossMat_ParallelLight", kGlossParallel},
    {"KorvalBumpGlossMat_SpotLight", kGlossSpot},
    {"KorvalBumpRustMat_ParallelLight", kRustParallel},
};

} // namespace

// In this set the header part computes the position and the binormal bin, which both light
// fragments need. SpotLight forms 1 - distance * lSpot.y and clamps it with the 0 and 1 held in
// up; SGE then gives 0 outside the cone, and the product scales both vectors before they are
// packed. OneTex sends the same coordinates to sets 0 and 1, so base and bump textures share one
// mapping. Set 2 carries the half-angle, and set 3 is written by SphereMap or cubeMap.
std::string_view BumpVertexSetText() { return kVertexSet; }

std::string_view BumpPixelProgramText(std::string_view name) {
    for (const NamedText& entry : kPixelTexts) {
        // The match is exact, case included.
        if (entry.name == name) return entry.text;
    }
    return {};
}

void RegisterBumpProgramTexts(BumpProgramFamily family) {
    // The full set is registered whatever the family, and the gloss factory depends on that: its
    // rust slots load the plain KorvalBump vertex programs.
    VertexProgramManager::RegisterBuiltInPrograms(kBumpVertexSetName, kVertexSet);
    static constexpr std::string_view kBump[] = {"KorvalBumpMat_ParallelLight"};
    static constexpr std::string_view kEnv[] = {"KorvalBumpEnvMat_ParallelLight", "KorvalBumpEnvMat_SpotLight"};
    // Three names serve four pixel slots of the gloss factory, because the rust program is loaded
    // twice.
    static constexpr std::string_view kGloss[] = {"KorvalBumpGlossMat_ParallelLight", "KorvalBumpGlossMat_SpotLight",
                                                  "KorvalBumpRustMat_ParallelLight"};
    // The lambda is generic because the lists are arrays of different lengths. It fetches each
    // text by name, so a name absent from kPixelTexts would be registered with an empty text.
    auto add = [](const auto& names) {
        for (std::string_view name : names) TextureCombinerManager::RegisterBuiltInPrograms(name, BumpPixelProgramText(name));
    };
    // There is no default branch: a new family would get the vertex set but no pixel texts until a
    // case is added.
    switch (family) {
    case BumpProgramFamily::Bump: add(kBump); break;
    case BumpProgramFamily::BumpEnv: add(kEnv); break;
    case BumpProgramFamily::BumpGloss: add(kGloss); break;
    }
}

} // namespace Vex
