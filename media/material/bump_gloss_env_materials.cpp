/*
 * Draws bump-mapped chunks in a parallel-light pass and, when a spot light is chosen, a spot pass
 * added on top, with either a gloss or an environment texture blended in. Whole-chunk,
 * primitive-list and multi-chunk calls all end in the virtual DrawChunk, which binds the stages,
 * selects the lights, runs the passes and resets the stages. The shared base holds one reference
 * to the slot-9 texture and its amount, and leaves the other slots to the bump material. The
 * environment kind puts the texture of a process-wide provider on stage 3, not its slot-9 texture.
 */
#include "media/material/bump_gloss_env_materials.h"

#include <atomic>

#include "media/material/object_space.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

namespace {

// Atomic, so the provider can be swapped while another thread draws. Only the pointer is covered,
// not the data the provider function reads.
std::atomic<KorvalBumpEnvMaterial::EnvironmentMapProvider> g_environmentProvider{nullptr};

// The spot pass of the gloss programs adds with factors 1 and 1; the plain bump spot pass,
// with 4 and 1.
constexpr int32_t kGlossSpotSource = 1;
constexpr int32_t kGlossSpotDestination = 1;
// The environment kind's spot pass uses this pair too.
constexpr int32_t kPlainSpotSource = 4;
constexpr int32_t kPlainSpotDestination = 1;
// Pixel registers of the gloss and rust programs.
constexpr int32_t kLerpRegister = 2;
constexpr int32_t kRustColorRegister = 2;
constexpr int32_t kGlossSpecularRegister = 3;
// Register 2 takes the specular colour in the environment programs, but the lerp factor or the
// rust colour in the others, so the specular register given to a pass must match its pixel
// program.
constexpr int32_t kBumpSpecularRegister = 2;

} // namespace

KorvalBumpSlot9Material::KorvalBumpSlot9Material(std::string_view kind, MaterialManager* manager,
                                                 RenderingCache* chunkCache, RenderingCache* maskCache,
                                                 RenderingCache* blendCache, const std::vector<GpuProgram*>& programs)
    : KorvalBumpMaterial(kind, manager, chunkCache, maskCache, blendCache, programs) {
    // Without a manager or a kernel the slot stays null, so the methods that use slot9_ have to
    // test it. The destructor drops the reference obtained here.
    if (manager && manager->GetRenderKernel()) {
        SharedTextureCollection::GetTexture(0, &manager->GetRenderKernel()->GetTextureManager(), slot9_);
    }
}

KorvalBumpSlot9Material::~KorvalBumpSlot9Material() {
    if (slot9_) slot9_->Release();
}

int32_t KorvalBumpSlot9Material::DuplicateTexture(uint32_t slot) {
    if (slot != kSlot9) return KorvalBumpMaterial::DuplicateTexture(slot);
    if (!slot9_) return kResultMissing;
    // The copy is made before the old reference is dropped, since that reference may be the last
    // one. Clones that share the old texture keep it, and the amount does not change.
    Texture* copy = slot9_->Duplicate();
    slot9_->Release();
    slot9_ = copy;
    return kResultOk;
}

Texture* KorvalBumpSlot9Material::GetTexture(uint32_t slot) const {
    return slot == kSlot9 ? slot9_ : KorvalBumpMaterial::GetTexture(slot);
}

int32_t KorvalBumpSlot9Material::SetTexture(uint32_t slot, Texture* texture, float factor) {
    if (slot != kSlot9) return KorvalBumpMaterial::SetTexture(slot, texture, factor);
    // Null is refused before anything changes, so the slot cannot be emptied through this call.
    if (!texture) return kResultMissing;
    // The destructor releases slot9_, so the slot needs a reference of its own besides the
    // caller's.
    Hold(slot9_, texture);
    amount_ = factor;
    slot9_->SetResourcePriority(GetResourcePriority());
    RecordTextureDefinition(kSlot9, texture->GetName(), factor);
    return kResultOk;
}

int32_t KorvalBumpSlot9Material::SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name,
                                            float factor) {
    if (slot != kSlot9) return KorvalBumpMaterial::SetTexture(slot, database, name, factor);
    Texture* found = nullptr;
    // A failed lookup leaves the old texture, amount and recorded definition as they were.
    if (!GetManager() || GetManager()->FindTexture(database, name, found) != kResultOk || !found) return kResultMissing;
    if (slot9_) slot9_->Release();
    // The reference from FindTexture is taken over as it is, hence no Hold as in the overload for
    // a texture pointer.
    slot9_ = found;
    slot9_->SetResourcePriority(GetResourcePriority());
    amount_ = factor;
    RecordTextureDefinition(kSlot9, name, factor);
    // Only this overload resets the alpha hint; setting the slot by pointer leaves the hint alone.
    SetAlphaHint(-1);
    return kResultOk;
}

int32_t KorvalBumpSlot9Material::IsLoaded() const {
    if (!slot9_ || !slot9_->IsLoaded()) return kResultNotLoaded;
    return KorvalBumpMaterial::IsLoaded();
}

void KorvalBumpSlot9Material::CacheAlphaHint() { SetAlphaHint(0); }

void KorvalBumpSlot9Material::ClearDisplayState(Display* display) {
    if (!display) return;
    display->ResetStage(3);
    display->ResetStage(1);
    // The bump material's own clear is bypassed: stages 3 and 1 are reset above, and the rest is
    // left to the one-texture material.
    OneTextureMaterial::ClearDisplayState(display);
}

void KorvalBumpSlot9Material::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                          const DisplayLightList* lights, const DisplayMatrix& transform) {
    // The fields left at their defaults select the whole chunk instead of a primitive list.
    ChunkDraw draw;
    draw.chunk = chunk;
    DrawChunk(display, viewport, lights, transform, draw);
}

void KorvalBumpSlot9Material::RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                               const DisplayLightList* lights, const DisplayMatrix& transform,
                                               uint32_t indexCount, const uint16_t* indices, uint32_t primitiveCount,
                                               int32_t primitiveType) {
    // The sorted alpha-blend cache draws its near chunks through this call: they are drawn
    // with the kind's passes rather than left out.
    DrawChunk(display, viewport, lights, transform,
              ChunkDraw{chunk, true, primitiveCount, indices, indexCount, primitiveType});
}

void KorvalBumpSlot9Material::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                              const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                              uint32_t count) {
    if (!viewport) return;
    // A null lights array means no light list for any chunk, but transforms must have count
    // entries.
    for (uint32_t i = 0; i < count; ++i) RenderChunk(display, viewport, chunks[i], lights ? lights[i] : nullptr, transforms[i]);
}

bool KorvalBumpSlot9Material::SameSlot9AndBump(const KorvalBumpSlot9Material& other) const {
    // Textures are compared by pointer, so two textures with the same content count as different.
    // The amounts must match exactly.
    return other.slot9_ == slot9_ && other.amount_ == amount_ && other.GetBumpMap() == GetBumpMap() && Equals(other);
}

void KorvalBumpSlot9Material::CopySlot9Into(KorvalBumpSlot9Material& copy) const {
    CopyBumpInto(copy);
    // The copy shares the texture object but holds its own reference, so either material can be
    // released first.
    Hold(copy.slot9_, slot9_);
    copy.amount_ = amount_;
}

GeometryChunk* KorvalBumpSlot9Material::CreateSlot9Chunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                         uint32_t count3, int32_t type, StandardChunkHint& hint) {
    GeometryChunk* chunk = CreateBumpChunk(count0, count1, count2, count3, type, hint);
    if (chunk && !(chunk->GetFlags() & 0x1000u)) chunk->SetVertexDataShared(0, -3, false);
    return chunk;
}

Material* KorvalBumpGlossMaterial::Clone() const {
    auto* copy = MakeSameKind<KorvalBumpGlossMaterial>();
    if (copy) CopySlot9Into(*copy);
    return copy;
}

bool KorvalBumpGlossMaterial::IsEquivalent(const Material& other) const {
    const auto* gloss = dynamic_cast<const KorvalBumpGlossMaterial*>(&other);
    return gloss && SameSlot9AndBump(*gloss);
}

void KorvalBumpGlossMaterial::Activate(int32_t n) {
    // The bump material knows nothing of slot 9, so its texture is activated here. The environment
    // kind has no such override.
    if (GetSlot9Texture()) GetSlot9Texture()->Activate(n);
    KorvalBumpMaterial::Activate(n);
}

GeometryChunk* KorvalBumpGlossMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                            uint32_t count3, int32_t type,
                                                            StandardChunkHint& hint) {
    GeometryChunk* chunk = CreateSlot9Chunk(count0, count1, count2, count3, type, hint);
    // DrawChunk reads this property again for each draw, so rust can change during the chunk's
    // life.
    if (chunk) chunk->AddProperty("RustAge", 0.0f);
    return chunk;
}

void KorvalBumpGlossMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    display->SetTexture(3, GetSlot9Texture());
    display->SetTexture(1, GetBumpMap());
    OneTextureMaterial::SetDisplayState(display);
}

void KorvalBumpGlossMaterial::DrawChunk(Display* display, Viewport* viewport, const DisplayLightList* lights,
                                        const DisplayMatrix& transform, const ChunkDraw& draw) {
    if (!display || !viewport) return;
    GeometryChunk* chunk = draw.chunk;
    // The ambient register becomes the ambient sum plus the emissive colour for the drawing.
    float* ambient = GetDisplayMaterial().colours[DisplayMaterial::kAmbient];
    // Nothing may return between here and the loop that puts these values back, or the material
    // would keep an ambient colour of 1 for later draws.
    const DisplayColor kept{ambient[0], ambient[1], ambient[2], ambient[3]};
    for (int i = 0; i < 4; ++i) ambient[i] = 1.0f;
    // A null chunk, or one without the property, counts as free of rust.
    const float rust = chunk ? chunk->GetFloatProperty("RustAge", 0.0f) : 0.0f;
    const LightChoice choice = SelectLights(*display, lights);
    SetDisplayState(display);
    const float g = (1.0f - 2.0f * rust) * GetAmount();
    // With amount 1, a rust age of 0.25 gives (1 - 0.5) × 1 = 0.5 and draws gloss. An age of 0.5
    // gives 0, and older chunks go negative, so both take the plain branch.
    if (g > kGlossThreshold) {
        const DisplayColor lerp{g, g, g, g};
        display->SetProgramConstant(GetParallelPixelProgram(), kLerpRegister, lerp);
        DrawParallelPass(display, viewport, choice, transform, draw, GetParallelVertexProgram(),
                         GetParallelPixelProgram(), kGlossSpecularRegister);
        if (choice.spot) {
            // The lerp factor is passed along because the constant set above belongs to the
            // parallel pixel program only; the spot program needs its own.
            DrawSpotPass(display, viewport, *choice.spot, transform, draw, GetSpotVertexProgram(), GetSpotPixelProgram(),
                         kGlossSpecularRegister, kGlossSpotSource, kGlossSpotDestination, kLerpRegister, lerp);
        }
    } else {
        // No gloss left: the plain bump passes, the rust program with no rust colour.
        const DisplayColor noRust{0, 0, 0, 0};
        // The rust programs keep the gloss layout: colour in register 2, specular in register 3.
        display->SetProgramConstant(GetRustPixelProgram(), kRustColorRegister, noRust);
        DrawParallelPass(display, viewport, choice, transform, draw, GetPlainParallelVertexProgram(),
                         GetRustPixelProgram(), kGlossSpecularRegister);
        if (choice.spot) {
            DrawSpotPass(display, viewport, *choice.spot, transform, draw, GetPlainSpotVertexProgram(),
                         GetRustSpotPixelProgram(), kGlossSpecularRegister, kPlainSpotSource, kPlainSpotDestination,
                         kRustColorRegister, noRust);
        }
    }
    ClearDisplayState(display);
    for (int i = 0; i < 4; ++i) ambient[i] = kept[i];
}

void KorvalBumpEnvMaterial::SetEnvironmentMapProvider(EnvironmentMapProvider provider) {
    g_environmentProvider.store(provider);
}

KorvalBumpEnvMaterial::KorvalBumpEnvMaterial(std::string_view kind, MaterialManager* manager,
                                             RenderingCache* chunkCache, RenderingCache* maskCache,
                                             RenderingCache* blendCache, const std::vector<GpuProgram*>& programs)
    : KorvalBumpSlot9Material(kind, manager, chunkCache, maskCache, blendCache, programs) {}

Material* KorvalBumpEnvMaterial::Clone() const {
    auto* copy = MakeSameKind<KorvalBumpEnvMaterial>();
    if (!copy) return nullptr;
    CopySlot9Into(*copy);
    copy->orientation_ = orientation_;
    return copy;
}

bool KorvalBumpEnvMaterial::IsEquivalent(const Material& other) const {
    const auto* env = dynamic_cast<const KorvalBumpEnvMaterial*>(&other);
    // The orientation is left out, so two materials that count as equivalent can still reflect
    // differently.
    return env && SameSlot9AndBump(*env);
}

GeometryChunk* KorvalBumpEnvMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                          uint32_t count3, int32_t type, StandardChunkHint& hint) {
    return CreateSlot9Chunk(count0, count1, count2, count3, type, hint);
}

void KorvalBumpEnvMaterial::PrepareConstants(Display* display, Viewport* viewport) const {
    // The test is on the slot-9 texture, not on the provider's, so the matrix is also set when
    // stage 3 has only the fallback texture.
    if (!GetSlot9Texture() || !viewport) return;
    // Dropping the translation makes the reflection depend on where the camera looks, not on where
    // it stands. For a pure rotation the transpose is the inverse.
    const DisplayMatrix t = TransposeRowMajor(RotationPart(viewport->GetViewTransform()));
    // The order matters: the orientation is the right-hand factor, and swapping the two gives
    // another matrix.
    display->SetTextureMatrix(1, MultiplyRowMajor(t, orientation_));
}

void KorvalBumpEnvMaterial::DrawChunk(Display* display, Viewport* viewport, const DisplayLightList* lights,
                                      const DisplayMatrix& transform, const ChunkDraw& draw) {
    if (!display || !viewport) return;
    // Called by its qualified name for stages 1 and 0; stage 3 is filled below.
    KorvalBumpMaterial::SetDisplayState(display);
    Texture* environment = nullptr;
    // The pointer is loaded once, so the null test and the call see the same provider even if it
    // is replaced meanwhile. The returned texture is not released here and stays the provider's.
    if (EnvironmentMapProvider provider = g_environmentProvider.load()) environment = provider(this, viewport);
    if (environment) display->SetTexture(3, environment);
    else display->SetStageFallbackTexture(3);
    const LightChoice choice = SelectLights(*display, lights);
    // Unlike the gloss kind, this one leaves the material's ambient colour in force during its
    // passes.
    DrawParallelPass(display, viewport, choice, transform, draw, GetParallelVertexProgram(), GetParallelPixelProgram(),
                     kBumpSpecularRegister);
    if (choice.spot) {
        DrawSpotPass(display, viewport, *choice.spot, transform, draw, GetSpotVertexProgram(), GetSpotPixelProgram(),
                     kBumpSpecularRegister, kPlainSpotSource, kPlainSpotDestination);
    }
    ClearDisplayState(display);
}

} // namespace Vex
