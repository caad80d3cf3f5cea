/*
 * Draws geometry with a bump map in up to two passes: a pass lit by one parallel light plus
 * ambient and emissive colour, then a pass for one spot light that is blended on top. The draw
 * entry points bind the textures, pick the lights for each chunk, load the program constants in
 * object space, draw, and clear the texture state again. The passes rely on that order, since they
 * set constants and programs but no textures. The rest manages the bump texture and the GPU
 * programs, on which the material holds counted references from construction to destruction.
 */
#include "media/material/bump_material.h"

#include <algorithm>
#include <cmath>

#include "media/material/object_space.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/geometry_chunk_template.h"
#include "vex/gfx/programs.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/vertex_type.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

namespace {

constexpr float kPi = 3.1415927f;
// Blend factor codes of the spot pass: source 4, destination 1 (added on top).
constexpr int32_t kSpotSource = 4;
constexpr int32_t kSpotDestination = 1;

// The inner max raises negatives to 0 and the outer min cuts at 1, so -0.2 gives 0 and 1.15 gives
// 1.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Strength used to rank lights: an unweighted sum without alpha. A pure red light (1, 0, 0) scores
// 1 and loses to a grey one of (0.4, 0.4, 0.4), which scores 1.2.
float DiffuseSum(const DisplayLight& light) { return light.diffuse[0] + light.diffuse[1] + light.diffuse[2]; }

// Multiplies light and material per channel, but takes alpha from the caller: the diffuse
// constants pass the material's own alpha, the specular ones a fixed 0.75.
DisplayColor LitColour(const float* light, const float* material, float alpha) {
    return {light[0] * material[0], light[1] * material[1], light[2] * material[2], alpha};
}

// The fourth component is 0 for a direction and 1 for a point, the usual homogeneous convention
// under which translation affects points only.
DisplayColor Direction(const Vector3& v) { return {v.x, v.y, v.z, 0.0f}; }
DisplayColor Point(const Vector3& v) { return {v.x, v.y, v.z, 1.0f}; }

// The object-space transform R = V × M⁻¹ (view space into the object).
DisplayMatrix ObjectSpace(const Viewport* viewport, const DisplayMatrix& transform) {
    // Without a viewport the view matrix is the identity, so the result is just the inverse of the
    // object's transform.
    const DisplayMatrix& view = viewport ? viewport->GetViewTransform() : kIdentityMatrix;
    return MultiplyRowMajor(view, InvertRowMajor(transform));
}

} // namespace

void ChunkDraw::operator()(Display* display, Viewport* viewport, GpuProgram* program) const {
    // A null chunk draws nothing, though the calling pass has still set its constants and bound
    // its pixel program.
    if (!chunk) return;
    if (primitives) {
        chunk->RenderPrimitives(display, viewport, program, primitiveCount, indices, indexCount, primitiveType, true, 0);
    } else {
        chunk->RenderGeometry(display, viewport, program, true, 0);
    }
}

KorvalBumpMaterial::KorvalBumpMaterial(std::string_view kind, MaterialManager* manager, RenderingCache* chunkCache,
                                       RenderingCache* maskCache, RenderingCache* blendCache,
                                       const std::vector<GpuProgram*>& programs)
    : OneTextureMaterial(kind, kind, manager, chunkCache, maskCache, blendCache), programs_(programs) {
    // Pads the list with nulls to at least four entries, because the program getters index 0 to 3
    // unchecked. Two programs become four with entries 2 and 3 null; a list of six stays at six.
    programs_.resize(std::max<size_t>(programs_.size(), 4), nullptr);
    for (GpuProgram* program : programs_) {
        // Pairs with the Release in the destructor; the caller's own references are left as they
        // were.
        if (program) program->AddReference();
    }
    if (manager && manager->GetRenderKernel()) {
        // Gives the material a starting bump map from the shared collection. Without a manager or
        // render kernel the field stays null, so other methods test it before use.
        SharedTextureCollection::GetTexture(0, &manager->GetRenderKernel()->GetTextureManager(), bumpMap_);
    }
    SetAlphaHint(0);
}

KorvalBumpMaterial::~KorvalBumpMaterial() {
    for (GpuProgram* program : programs_) {
        if (program) program->Release();
    }
    // Gives back the one reference the field holds, whichever way the texture got there.
    if (bumpMap_) bumpMap_->Release();
}

// The new reference is taken before the old one is dropped. If both are the same texture and the
// field held its last reference, the reverse order would destroy it before it was stored. A null
// texture simply empties the field.
void KorvalBumpMaterial::Hold(Texture*& field, Texture* texture) {
    if (texture) texture->AddReference();
    if (field) field->Release();
    field = texture;
}

void KorvalBumpMaterial::CopyBumpInto(KorvalBumpMaterial& copy) const {
    copy.InitInstance(static_cast<const OneTextureMaterial&>(*this));
    // The clone already has a bump map from its constructor, which Hold releases as it shares this
    // one. Both materials then point at the same texture, each with its own reference.
    Hold(copy.bumpMap_, bumpMap_);
}

Material* KorvalBumpMaterial::Clone() const {
    // Goes through the manager, so the copy gets its programs from there and not from this object.
    // The result is null when there is no manager, loading fails or the loaded material has
    // another class.
    auto* copy = MakeSameKind<KorvalBumpMaterial>();
    if (copy) CopyBumpInto(*copy);
    return copy;
}

bool KorvalBumpMaterial::IsEquivalent(const Material& other) const {
    const auto* bump = dynamic_cast<const KorvalBumpMaterial*>(&other);
    // Bump maps are compared by pointer, so two separate textures with identical content count as
    // different.
    return bump && bump->bumpMap_ == bumpMap_ && Equals(*bump);
}

void KorvalBumpMaterial::Activate(int32_t n) {
    if (bumpMap_) bumpMap_->Activate(n);
    OneTextureMaterial::Activate(n);
}

GeometryChunk* KorvalBumpMaterial::CreateBumpChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                                   int32_t type, StandardChunkHint& hint) {
    // The hint's option bits: skinned (bit 1) together with software skinning (bit 2) makes
    // the vertex data shared; skinned alone is turned into software skinning. The caller sees
    // the adjusted hint.
    StandardChunkHint& options = hint;
    // Stays false unless the software lighting bit is set, even if both skinning bits are on.
    bool shared = false;
    if (options.flags & StandardChunkHint::kSoftwareLighting) {
        const bool skinned = options.flags & StandardChunkHint::kSkinned;
        const bool software = options.flags & StandardChunkHint::kSoftwareSkinning;
        shared = skinned && software;
        // The bit is cleared before the chunk flags are built, so it never reaches them. For
        // example, lighting plus skinned leaves here as skinned plus software skinning, with
        // shared true.
        options.flags &= static_cast<uint8_t>(~StandardChunkHint::kSoftwareLighting);
        if (skinned && !software) {
            options.flags |= StandardChunkHint::kSoftwareSkinning;
            shared = true;
        }
    }
    const uint32_t flags = MakeGeometryChunkFlags(type, &options);
    auto* chunk = new GeometryChunkTemplate<PackedVertexPNTA, GeometryChunkSingleStream>(count0, count1, count2,
                                                                                         count3, flags);
    // A vertex use of 0 is never dynamic, 1 always is, and any other value is dynamic only for
    // shared data. So a use of 2 gives dynamic vertices for a software-skinned chunk with the
    // lighting bit and leaves the others alone.
    if (hint.vertexBufferUse != 0 && (hint.vertexBufferUse == 1 || shared)) chunk->SetVertexDataDynamic(0, -2, true);
    if (shared) chunk->SetVertexDataShared(0, 0, false);
    if (hint.indexBufferUse == 1) chunk->SetIndexDataDynamic();
    return chunk;
}

GeometryChunk* KorvalBumpMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                       uint32_t count3, int32_t type, StandardChunkHint& hint) {
    return CreateBumpChunk(count0, count1, count2, count3, type, hint);
}

int32_t KorvalBumpMaterial::DuplicateTexture(uint32_t slot) {
    if (slot != kBumpSlot) return OneTextureMaterial::DuplicateTexture(slot);
    if (!bumpMap_) return kResultMissing;
    // The duplicate is made while the original is still referenced, then takes its place. Other
    // holders of the original keep it unchanged.
    Texture* copy = bumpMap_->Duplicate();
    bumpMap_->Release();
    bumpMap_ = copy;
    return kResultOk;
}

Texture* KorvalBumpMaterial::GetTexture(uint32_t slot) const {
    // The pointer is returned without an extra reference, so a caller that keeps it must add its
    // own.
    return slot == kBumpSlot ? bumpMap_ : OneTextureMaterial::GetTexture(slot);
}

int32_t KorvalBumpMaterial::SetTexture(uint32_t slot, Texture* texture, float factor) {
    if (slot != kBumpSlot) return OneTextureMaterial::SetTexture(slot, texture, factor);
    // A null texture is refused and the current bump map stays; this call cannot be used to clear
    // the slot.
    if (!texture) return kResultMissing;
    Hold(bumpMap_, texture);
    bumpMap_->SetResourcePriority(GetResourcePriority());
    RecordTextureDefinition(kBumpSlot, texture->GetName(), factor);
    return kResultOk;
}

int32_t KorvalBumpMaterial::SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name,
                                       float factor) {
    if (slot != kBumpSlot) return OneTextureMaterial::SetTexture(slot, database, name, factor);
    Texture* found = nullptr;
    // Every failure returns before the old bump map is released, so a name that is not found
    // leaves the material as it was.
    if (!GetManager() || GetManager()->FindTexture(database, name, found) != kResultOk || !found) return kResultMissing;
    if (bumpMap_) bumpMap_->Release();
    // Stored without AddReference, unlike the overload that takes a pointer: the reference that
    // came with the lookup becomes the material's own.
    bumpMap_ = found;
    bumpMap_->SetResourcePriority(GetResourcePriority());
    RecordTextureDefinition(kBumpSlot, name, factor);
    SetAlphaHint(-1);
    return kResultOk;
}

int32_t KorvalBumpMaterial::IsLoaded() const {
    // A missing bump map counts as not loaded, so the material reports ready only once both the
    // bump map and the base material are.
    if (!bumpMap_ || !bumpMap_->IsLoaded()) return kResultNotLoaded;
    return OneTextureMaterial::IsLoaded();
}

void KorvalBumpMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    display->SetTexture(1, bumpMap_);
    OneTextureMaterial::SetDisplayState(display);
}

void KorvalBumpMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    display->ResetStage(1);
    OneTextureMaterial::ClearDisplayState(display);
}

KorvalBumpMaterial::LightChoice KorvalBumpMaterial::SelectLights(const Display& display,
                                                                 const DisplayLightList* lights) {
    LightChoice choice;
    const DisplayColor& global = display.GetGlobalAmbient();
    // The sum starts from the display's global ambient, which is all that remains when the list is
    // null.
    for (int i = 0; i < 4; ++i) choice.ambientSum[i] = global[i];
    if (!lights) return choice;
    for (const DisplayLight& light : *lights) {
        if (light.kind == DisplayLight::kParallel) {
            // The strict comparison keeps the first of equals: with sums 1.2, 2.0 and 2.0 the
            // second light wins. The pointer refers into the caller's list, which must outlive the
            // choice.
            if (!choice.parallel || DiffuseSum(light) > DiffuseSum(*choice.parallel)) choice.parallel = &light;
        } else if (light.kind == DisplayLight::kSpot) {
            if (!choice.spot || DiffuseSum(light) > DiffuseSum(*choice.spot)) choice.spot = &light;
        }
        // Each ambient and parallel light adds its ambient part, including parallel lights that
        // lose the selection. The ambient part of a spot light is not counted.
        if (light.kind == DisplayLight::kAmbient || light.kind == DisplayLight::kParallel) {
            for (int i = 0; i < 4; ++i) choice.ambientSum[i] += light.ambient[i];
        }
    }
    return choice;
}

void KorvalBumpMaterial::SetParallelConstants(Display* display, Viewport* viewport, const LightChoice& lights,
                                              const DisplayMatrix& transform, GpuProgram* vertex, GpuProgram* pixel,
                                              int32_t specularRegister) const {
    const DisplayMaterial& colours = GetDisplayMaterial();
    const float* diffuse = colours.colours[DisplayMaterial::kDiffuse];
    const float* specular = colours.colours[DisplayMaterial::kSpecular];
    // Runs before the constants below are written, so if an override writes one of the same
    // registers, the values set here win.
    PrepareConstants(display, viewport);
    display->SetObjectTransform(transform);
    if (const DisplayLight* light = lights.parallel) {
        const DisplayMatrix r = ObjectSpace(viewport, transform);
        // Normalising comes after the transform because R contains the inverse of the object's
        // scale: an object scaled by 2 would turn a unit direction into one of length 0.5.
        display->SetProgramConstant(vertex, 7, Direction(Normalised(TransformDirection(r, light->direction))));
        display->SetProgramConstant(pixel, 0, LitColour(light->diffuse, diffuse, diffuse[3]));
        // The view-space origin is the camera, so this is the eye position in object space. With
        // an unrotated camera at (0, 0, 10) and an unrotated, unscaled object at (0, 0, 4), it is
        // (0, 0, 6).
        display->SetProgramConstant(vertex, 13, Point(TransformPoint(r, Vector3{})));
        display->SetProgramConstant(pixel, specularRegister, LitColour(light->specular, specular, 0.75f));
    } else {
        // Constants persist on the display between draws, so without a parallel light they are
        // overwritten with neutral values. Otherwise the light of an earlier chunk could still
        // show.
        display->SetProgramConstant(vertex, 7, {0, 0, 0, 0});
        display->SetProgramConstant(pixel, 0, {0, 0, 0, 1});
        display->SetProgramConstant(vertex, 13, {0, 0, 0, 1});
        display->SetProgramConstant(pixel, specularRegister, {0, 0, 0, 1});
    }
    const float* ambient = colours.colours[DisplayMaterial::kAmbient];
    const float* emissive = colours.colours[DisplayMaterial::kEmissive];
    DisplayColor lit{};
    // Ambient is scaled by the summed light before emissive is added, and the clamp comes last:
    // 0.5 times 1.5 plus 0.4 is 1.15, stored as 1. This runs with or without a parallel light.
    for (int i = 0; i < 3; ++i) lit[i] = Clamp01(ambient[i] * lights.ambientSum[i] + emissive[i]);
    lit[3] = 1.0f;
    display->SetProgramConstant(pixel, 1, lit);
}

void KorvalBumpMaterial::SetSpotConstants(Display* display, Viewport* viewport, const DisplayLight& spot,
                                          const DisplayMatrix& transform, GpuProgram* vertex, GpuProgram* pixel,
                                          int32_t specularRegister) const {
    const DisplayMaterial& colours = GetDisplayMaterial();
    const float* diffuse = colours.colours[DisplayMaterial::kDiffuse];
    const float* specular = colours.colours[DisplayMaterial::kSpecular];
    PrepareConstants(display, viewport);
    display->SetObjectTransform(transform);
    const DisplayMatrix r = ObjectSpace(viewport, transform);
    display->SetProgramConstant(vertex, 7, Direction(Normalised(TransformDirection(r, spot.direction))));
    display->SetProgramConstant(vertex, 13, Point(TransformPoint(r, Vector3{})));
    display->SetProgramConstant(vertex, 5, Point(TransformPoint(r, spot.position)));
    // A spot light of radius 0 has no fall-off term rather than a division by zero.
    const float inverseRadius = spot.radius != 0.0f ? 1.0f / spot.radius : 0.0f;
    // The angle is in degrees and is passed as a cosine, the radius as its reciprocal: 60 degrees
    // and radius 20 give about 0.5 and 0.05.
    display->SetProgramConstant(vertex, 6, {std::cos(spot.spotAngle * kPi / 180.0f), inverseRadius, 0, 0});
    display->SetProgramConstant(pixel, 0, LitColour(spot.diffuse, diffuse, diffuse[3]));
    // The parallel pass puts ambient and emissive in this register. It is black here because the
    // result is added to that pass, which would count them twice.
    display->SetProgramConstant(pixel, 1, {0, 0, 0, 1});
    display->SetProgramConstant(pixel, specularRegister, LitColour(spot.specular, specular, 0.75f));
}

void KorvalBumpMaterial::DrawParallelPass(Display* display, Viewport* viewport, const LightChoice& lights,
                                          const DisplayMatrix& transform, const ChunkDraw& draw, GpuProgram* vertex,
                                          GpuProgram* pixel, int32_t specularRegister) const {
    SetParallelConstants(display, viewport, lights, transform, vertex, pixel, specularRegister);
    display->BindPixelProgram(pixel);
    draw(display, viewport, vertex);
    display->UnbindPixelProgram(pixel);
}

void KorvalBumpMaterial::DrawSpotPass(Display* display, Viewport* viewport, const DisplayLight& spot,
                                      const DisplayMatrix& transform, const ChunkDraw& draw, GpuProgram* vertex,
                                      GpuProgram* pixel, int32_t specularRegister, int32_t sourceFactor,
                                      int32_t destinationFactor, int32_t extraRegister,
                                      const DisplayColor& extraValue) const {
    // The caller's blend state is read before anything changes and written back after the draw, so
    // the next parallel pass does not inherit the spot blending.
    const bool blending = display->GetBlendEnable();
    int32_t source = 0, destination = 0;
    display->GetBlendFactors(source, destination);
    display->SetBlendEnable(true);
    display->SetBlendFactors(sourceFactor, destinationFactor);
    // Written before the spot constants, so an extra register equal to 0, 1 or the specular
    // register would be overwritten by them.
    if (extraRegister >= 0) display->SetProgramConstant(pixel, extraRegister, extraValue);
    SetSpotConstants(display, viewport, spot, transform, vertex, pixel, specularRegister);
    display->BindPixelProgram(pixel);
    draw(display, viewport, vertex);
    display->UnbindPixelProgram(pixel);
    display->SetBlendEnable(blending);
    display->SetBlendFactors(source, destination);
}

void KorvalBumpMaterial::DrawBump(Display* display, Viewport* viewport, const DisplayLightList* lights,
                                  const DisplayMatrix& transform, const ChunkDraw& draw) {
    if (!display || !viewport) return;
    SetDisplayState(display);
    const LightChoice choice = SelectLights(*display, lights);
    // Drawn even when no parallel light was chosen, since this pass also supplies the ambient and
    // emissive colour that the spot pass is added to.
    DrawParallelPass(display, viewport, choice, transform, draw, GetParallelVertexProgram(), GetParallelPixelProgram(), 2);
    if (choice.spot) {
        DrawSpotPass(display, viewport, *choice.spot, transform, draw, GetSpotVertexProgram(), GetSpotPixelProgram(), 2,
                     kSpotSource, kSpotDestination);
    }
    ClearDisplayState(display);
}

void KorvalBumpMaterial::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                     const DisplayLightList* lights, const DisplayMatrix& transform) {
    // The primitives flag keeps its default of false, which selects the whole geometry.
    ChunkDraw draw;
    draw.chunk = chunk;
    DrawBump(display, viewport, lights, transform, draw);
}

void KorvalBumpMaterial::RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                          const DisplayLightList* lights, const DisplayMatrix& transform,
                                          uint32_t indexCount, const uint16_t* indices, uint32_t primitiveCount,
                                          int32_t primitiveType) {
    // Filled by position in the struct's member order, which differs from the parameter order: the
    // primitive count comes first and the index count follows the indices. The index array is only
    // pointed to and must stay valid during the draw.
    ChunkDraw draw{chunk, true, primitiveCount, indices, indexCount, primitiveType};
    DrawBump(display, viewport, lights, transform, draw);
}

void KorvalBumpMaterial::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                         const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                         uint32_t count) {
    if (!display || !viewport) return;
    // Textures are bound once for the whole batch, as all chunks share this material.
    SetDisplayState(display);
    for (uint32_t i = 0; i < count; ++i) {
        ChunkDraw draw;
        draw.chunk = chunks[i];
        // Both the light array and its individual entries may be null; such a chunk gets only the
        // global ambient and the emissive colour. The chunk and transform arrays need an entry for
        // each index below count.
        const LightChoice choice = SelectLights(*display, lights ? lights[i] : nullptr);
        DrawParallelPass(display, viewport, choice, transforms[i], draw, GetParallelVertexProgram(),
                         GetParallelPixelProgram(), 2);
    }
    // Spot passes wait until every chunk has had its parallel pass. With chunks A and B and a spot
    // light on B only, the order is A parallel, B parallel, B spot, so blending is switched on
    // just for the last draw.
    for (uint32_t i = 0; i < count; ++i) {
        const LightChoice choice = SelectLights(*display, lights ? lights[i] : nullptr);
        if (!choice.spot) continue;
        ChunkDraw draw;
        draw.chunk = chunks[i];
        DrawSpotPass(display, viewport, *choice.spot, transforms[i], draw, GetSpotVertexProgram(),
                     GetSpotPixelProgram(), 2, kSpotSource, kSpotDestination);
    }
    ClearDisplayState(display);
}

} // namespace Vex
