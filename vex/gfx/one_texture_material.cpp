/*
 * Implements comparison, display state and copying for one-texture and reflective materials. The
 * reflective versions of the comparison and the copy run the one-texture version first, then
 * handle the reflection texture and settings. SetDisplayState goes before a draw and
 * ClearDisplayState after it, and both depend on the same optional stage-0 state.
 */
#include "vex/gfx/one_texture_material.h"

#include <string>

#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/texture.h"

namespace Vex {

OneTextureMaterial::OneTextureMaterial(std::string_view name, std::string_view kind, MaterialManager* manager,
                                       RenderingCache* chunkCache, RenderingCache* maskCache,
                                       RenderingCache* blendCache)
    : Material(name, kind, manager), caches_{chunkCache, maskCache, blendCache} {
    // The material takes references of its own, so the caller still has to release the ones it
    // holds.
    for (RenderingCache* cache : caches_) {
        if (cache) cache->AddReference();
    }
}

OneTextureMaterial::~OneTextureMaterial() {
    for (RenderingCache* cache : caches_) {
        if (cache) cache->Release();
    }
}

bool OneTextureMaterial::Equals(const OneTextureMaterial& other) const {
    return GetTexture(kBaseSlot) == other.GetTexture(kBaseSlot) && GetFlags() == other.GetFlags() &&
           GetValue() == other.GetValue();
}

bool OneTextureMaterial::IsEquivalent(const Material& other) const {
    const auto* one = dynamic_cast<const OneTextureMaterial*>(&other);
    // The cast also accepts derived classes, so the type names must match too: a "gloss" and a
    // "onetex" material differ even when their settings are equal.
    return one && one->GetTypeName() == GetTypeName() && Equals(*one);
}

void OneTextureMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    // Set even when null, so that the texture of an earlier draw does not stay bound to stage 0.
    display->SetTexture(0, GetTexture(kBaseSlot));
    if (stage0_) display->ApplyStageState(stage0_);
}

void OneTextureMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    // The state pointer must not change between set and clear, or the reset would not match what
    // was applied.
    if (stage0_) display->ResetStage(0);
}

// The caches and the stage-0 state are not copied; the target keeps its own.
void OneTextureMaterial::InitInstance(const OneTextureMaterial& from) {
    Material::InitInstance(from);
    PutTexture(kBaseSlot, from.GetTexture(kBaseSlot), from.GetTextureWeight(kBaseSlot));
}

bool ReflectiveMaterial::Equals(const ReflectiveMaterial& other) const {
    // Reflectivity is compared exactly, without a tolerance.
    return OneTextureMaterial::Equals(other) && GetReflectionTexture() == other.GetReflectionTexture() &&
           reflectivity_ == other.reflectivity_ && reflectionFlags_ == other.reflectionFlags_;
}

void ReflectiveMaterial::ChangeTexGen(Display* display, bool noVertexProgram) {
    if (display) display->Record(std::string("ChangeTexGen ") + (noVertexProgram ? "1" : "0"));
}

void ReflectiveMaterial::SetSphericalTexureCoordinates(Display* display, GeometryChunk* chunk,
                                                       const DisplayMatrix& transform) {
    (void)chunk;
    (void)transform;
    if (display) display->Record("SetSphericalTexureCoordinates");
}

void ReflectiveMaterial::InitInstance(const ReflectiveMaterial& from) {
    OneTextureMaterial::InitInstance(from);
    PutTexture(kReflectionSlot, from.GetReflectionTexture(), from.GetTextureWeight(kReflectionSlot));
    reflectivity_ = from.reflectivity_;
    reflectionFlags_ = from.reflectionFlags_;
    reflectionMatrix_ = from.reflectionMatrix_;
}

} // namespace Vex
