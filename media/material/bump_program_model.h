#pragma once
// A CPU model of what the bump materials' GPU programs compute per vertex and per pixel, used
// to check the programs' arithmetic: vectors are plain floats, colours are 0..1.
#include <array>

namespace Vex::BumpModel {

using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

struct VertexIn {
    Vec3 position, normal, tangent;
};

struct VertexLocals {
    Vec3 lightPosition;   // local 5
    float spotCosine = 0; // local 6 x: cosine of the spot half-angle
    float lightRadius = 1;// radius of the spot light (local 6 y is its inverse)
    Vec3 lightDirection;  // local 7, normalised
    Vec3 cameraPosition;  // local 13
};

struct VertexOut {
    Vec3 primary;   // packed light vector
    Vec3 halfAngle; // coordinate set 2, packed
    float secondary = 0;
};

VertexOut ParallelLight(const VertexIn& in, const VertexLocals& locals);
VertexOut SpotLight(const VertexIn& in, const VertexLocals& locals);

struct PixelIn {
    Vec4 base;      // texture 0
    Vec4 bump;      // texture 1: packed normal, alpha = gloss mask
    Vec3 halfAngle; // coordinate set 2
    Vec3 primary;   // primary colour
    Vec3 secondary; // secondary colour
    Vec4 extra;     // texture 3 (cube map or gloss texture)
};

struct PixelConstants {
    Vec4 lightDiff{0, 0, 0, 1};
    Vec4 lightAmb{0, 0, 0, 1};
    Vec4 specular{0.9f, 0.9f, 0.9f, 0.75f};
    Vec4 lerp{0, 0, 1, 1};      // gloss programs
    Vec4 rustColor{0, 0, 1, 1}; // rust program
};

struct PixelOut {
    Vec4 colour;
    float z = 0;         // choice between per-vertex (1) and per-pixel (0) specular
    float pixelSpecular = 0;
};

PixelOut BumpParallel(const PixelIn& in, const PixelConstants& c);
// "KorvalBumpEnvMat_SpotLight" and "KorvalBumpGlossMat_SpotLight".
PixelOut BumpSpot(const PixelIn& in, const PixelConstants& c);
PixelOut BumpEnvParallel(const PixelIn& in, const PixelConstants& c);
PixelOut BumpGlossParallel(const PixelIn& in, const PixelConstants& c);
PixelOut BumpRustParallel(const PixelIn& in, const PixelConstants& c);

} // namespace Vex::BumpModel
