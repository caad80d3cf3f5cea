/*
 * Runs bump lighting arithmetic on plain floats, split into a vertex half and a pixel half.
 * ParallelLight and SpotLight turn the light and half-angle vectors into tangent space and pack
 * them into 0..1; the pixel functions unpack them, light the base colour and add a specular term
 * chosen between a per-vertex and a per-pixel value. The functions share no state, so the caller
 * carries values from one half to the other. Normal and tangent are used as given and need unit
 * length.
 */
#include "media/material/bump_program_model.h"

#include <algorithm>
#include <cmath>

namespace Vex::BumpModel {

namespace {

float Sat(float x) { return std::clamp(x, 0.0f, 1.0f); }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Normalise(const Vec3& a) {
    const float len = std::sqrt(Dot(a, a));
    // A zero vector comes back unchanged, which avoids dividing by zero; SpotLight meets this when
    // the vertex sits on the light.
    return len > 0 ? Scale(a, 1.0f / len) : a;
}
Vec3 Pack(const Vec3& a) { return {0.5f * a[0] + 0.5f, 0.5f * a[1] + 0.5f, 0.5f * a[2] + 0.5f}; }
Vec3 Unpack(const Vec3& c) { return {2 * c[0] - 1, 2 * c[1] - 1, 2 * c[2] - 1}; }
Vec3 Rgb(const Vec4& c) { return {c[0], c[1], c[2]}; }
// The weight f belongs to a, so f = 1 gives a. This is the operand order of lrp and the reverse of
// std::lerp.
float Lerp(float f, float a, float b) { return f * a + (1 - f) * b; }

Vec3 ToTangent(const VertexIn& in, const Vec3& v) {
    // The operand order sets the sign: tangent +x and normal +z give the binormal -y.
    const Vec3 binormal = Cross(in.tangent, in.normal);
    return {Dot(v, in.tangent), Dot(v, binormal), Dot(v, in.normal)};
}

float Specular32(float hz) {
    // Negative input is clamped first, since an even power would turn it into a highlight. Five
    // squarings give the 32nd power, so 0.9 becomes about 0.034.
    float s = std::max(hz, 0.0f);
    for (int i = 0; i < 5; ++i) s *= s;
    return s;
}

Vec3 HalfAngle(const VertexIn& in, const VertexLocals& locals) {
    const Vec3 view = Normalise(Sub(locals.cameraPosition, in.position));
    // lightDirection points away from the light, so subtracting it adds the direction towards the
    // light. SpotLight shares this, so its half-angle follows the spot's axis, not the line from
    // vertex to light.
    return ToTangent(in, Normalise(Sub(view, locals.lightDirection)));
}

// The shared lighting terms of the pixel programs.
struct Terms {
    Vec3 n;
    float s, d, z;
};

Terms Light(const PixelIn& in, float g) {
    const Vec3 n = Unpack(Rgb(in.bump));
    const Vec3 h = Unpack(in.halfAngle);
    const Vec3 l = Unpack(in.primary);
    // The last term, z, ramps from 0 at n[2] = g to 1 at g + 0.25: with g = 0.75, n[2] = 0.8 gives
    // 0.2.
    return {n, Sat(Dot(n, h)), Sat(Dot(n, l)), Sat(4 * (n[2] - g))};
}

// A fourth power, then a steep ramp above g: s = 0.95 and g = 0.75 give 4 * (0.8145 - 0.75), about
// 0.26.
float PixelSpecular(float s, float g) { return Sat(4 * (s * s * s * s - g)); }

} // namespace

VertexOut ParallelLight(const VertexIn& in, const VertexLocals& locals) {
    VertexOut out;
    out.primary = Pack(ToTangent(in, Scale(locals.lightDirection, -1)));
    const Vec3 h = HalfAngle(in, locals);
    out.halfAngle = Pack(h);
    out.secondary = Specular32(h[2]);
    return out;
}

VertexOut SpotLight(const VertexIn& in, const VertexLocals& locals) {
    Vec3 d = Sub(locals.lightPosition, in.position);
    const float distance = std::sqrt(Dot(d, d));
    // A radius of zero or less gives no light and skips the division.
    const float attenuation = locals.lightRadius > 0 ? Sat(1 - distance / locals.lightRadius) : 0.0f;
    d = Normalise(d);
    const float c = -Dot(d, locals.lightDirection);
    const float k = c >= locals.spotCosine ? 1.0f : 0.0f;
    const float f = c * k * attenuation;
    VertexOut out;
    // Scaling before packing carries the fade to the pixel stage: f = 0 packs to 0.5 in each
    // channel, which unpacks to a zero vector and so to no diffuse light.
    out.primary = Pack(Scale(ToTangent(in, d), f));
    const Vec3 h = Scale(HalfAngle(in, locals), f);
    out.halfAngle = Pack(h);
    // h already contains f, so this highlight fades with the 32nd power of f.
    out.secondary = Specular32(h[2]);
    return out;
}

PixelOut BumpParallel(const PixelIn& in, const PixelConstants& c) {
    const float g = c.specular[3];
    const Terms t = Light(in, g);
    PixelOut out;
    out.z = t.z;
    out.pixelSpecular = PixelSpecular(t.s, g);
    const float p = Lerp(t.z, in.secondary[2], out.pixelSpecular);
    for (int i = 0; i < 3; ++i) {
        // The light is clamped before doubling, so it can reach twice the base colour. The final
        // colour is left unclamped.
        const float lit = 2 * Sat(t.d * c.lightDiff[i] + c.lightAmb[i]) * in.base[i];
        // The bump alpha scales the specular directly here, whereas in Mixed it shifts the
        // threshold g.
        out.colour[i] = lit + p * c.specular[i] * in.bump[3];
    }
    out.colour[3] = in.base[3] * c.lightDiff[3];
    return out;
}

namespace {

// The spot and mixed forms; mix (may be null) blends the lit colour before the specular.
template <class Mix>
PixelOut Mixed(const PixelIn& in, const PixelConstants& c, const Vec4& specular, Mix mix) {
    // Mask 1 gives the specular alpha, mask 0 the ambient alpha; with 0.75 and 1, a mask of 0.5
    // gives 0.875. At g = 1 both ramps are 0 and the specular vanishes.
    const float g = Lerp(in.bump[3], specular[3], c.lightAmb[3]);
    const Terms t = Light(in, g);
    PixelOut out;
    out.z = t.z;
    out.pixelSpecular = PixelSpecular(t.s, g);
    const float p = Lerp(t.z, in.secondary[2], out.pixelSpecular);
    for (int i = 0; i < 3; ++i) {
        const float lit = mix(i, 2 * Sat(t.d * c.lightDiff[i] + c.lightAmb[i]) * in.base[i]);
        out.colour[static_cast<size_t>(i)] = lit + p * specular[static_cast<size_t>(i)];
    }
    out.colour[3] = c.lightDiff[3];
    return out;
}

} // namespace

PixelOut BumpSpot(const PixelIn& in, const PixelConstants& c) {
    return Mixed(in, c, c.specular, [](int, float lit) { return lit; });
}

PixelOut BumpEnvParallel(const PixelIn& in, const PixelConstants& c) {
    return Mixed(in, c, c.specular, [&](int i, float lit) { return Lerp(in.base[3], in.extra[static_cast<size_t>(i)], lit); });
}

PixelOut BumpGlossParallel(const PixelIn& in, const PixelConstants& c) {
    return Mixed(in, c, c.specular, [&](int i, float lit) {
        const size_t k = static_cast<size_t>(i);
        // Each channel has its own weight. The default 0, 0, 1 keeps red and green lit and takes
        // blue wholly from extra.
        return Lerp(c.lerp[k], in.extra[k], lit);
    });
}

PixelOut BumpRustParallel(const PixelIn& in, const PixelConstants& c) {
    const float g = Lerp(in.bump[3], c.specular[3], c.lightAmb[3]);
    const Terms t = Light(in, g);
    // Low base alpha means more rust: alpha 0.25 with rust alpha 1 gives r = 0.75. The base is
    // then three quarters rust colour, and the specular keeps a quarter of its strength.
    const float r = Sat((1 - in.base[3]) * c.rustColor[3]);
    PixelOut out;
    out.z = t.z;
    out.pixelSpecular = PixelSpecular(t.s, g);
    const float p = Lerp(t.z, in.secondary[2], out.pixelSpecular);
    for (size_t i = 0; i < 3; ++i) {
        const float base = Lerp(r, c.rustColor[i], in.base[i]);
        const float lit = 2 * Sat(t.d * c.lightDiff[i] + c.lightAmb[i]) * base;
        out.colour[i] = lit + p * c.specular[i] * (1 - r);
    }
    out.colour[3] = c.lightDiff[3];
    return out;
}

} // namespace Vex::BumpModel
