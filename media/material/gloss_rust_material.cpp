/*
 * Draws geometry either as a mirror-like surface or as a rusted one, chosen per chunk from its
 * "RustAge" and the material's reflectivity. The plugin creates the stage states and lends them to
 * its materials, which apply one pair per pass. Single chunks and primitive lists go through
 * DrawOne, while RenderNumChunks sets the shared state once and makes two loops, one per pass.
 * Both paths change the ambient and specular colours of the material in place, so those are saved
 * first and restored after drawing. Lighting must be set after the colours are changed and before
 * the geometry is drawn.
 */
#include "media/material/gloss_rust_material.h"

#include <algorithm>

#include "media/material/object_space.h"
#include "vex/gfx/material_manager.h"

#include "media/material/material_kinds.h"
#include "media/material/stage_state_sets.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

namespace {

// A NaN comes out as 0, because std::max keeps its first argument when the comparison is false.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// A null chunk and a chunk without the property both read as 0, which is the fully reflective end.
float RustAge(const GeometryChunk* chunk) { return chunk ? chunk->GetFloatProperty("RustAge", 0.0f) : 0.0f; }

void SetColour(float* target, const float* source) {
    for (int i = 0; i < 4; ++i) target[i] = source[i];
}

} // namespace

// The drawing call of one chunk: the whole geometry or the caller's primitive list.
struct KorvalGlossRustMaterial::Draw {
    bool primitives = false;
    uint32_t primitiveCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t primitiveType = 0;

    // A null chunk draws nothing, though the callers still set and clear the display state around
    // it. The aggregate defaults select the whole geometry; the primitive fields are read only
    // when the flag is set.
    void operator()(Display* display, Viewport* viewport, GeometryChunk* chunk) const {
        if (!chunk) return;
        GpuProgram* program = chunk->GetVertexProgram(0);
        if (primitives) {
            chunk->RenderPrimitives(display, viewport, program, primitiveCount, indices, indexCount, primitiveType, true, 0);
        } else {
            chunk->RenderGeometry(display, viewport, program, true, 0);
        }
    }
};

// The state pointers are borrowed from the plugin and must outlive the material. stateCount tells
// how many leading entries may be applied; the draws test it before touching a pair.
KorvalGlossRustMaterial::KorvalGlossRustMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                 RenderingCache* blendCache, uint32_t stateCount,
                                                 const std::array<const StageState*, 4>& states)
    : ReflectiveMaterial("tglossrust", "tglossrust", manager, chunkCache, nullptr, blendCache),
      stateCount_(stateCount), states_(states) {}

// Loads a new material of the same name and kind instead of constructing one, because the stage
// states are given in at creation and are not part of what InitInstance receives. Returns null
// without a manager or when loading fails.
Material* KorvalGlossRustMaterial::Clone() const {
    MaterialManager* manager = GetManager();
    if (!manager) return nullptr;
    Material* made = nullptr;
    if (manager->LoadKind(GetName(), GetTypeName(), made) != MaterialManager::kLoadOk || !made) return nullptr;
    auto* copy = dynamic_cast<KorvalGlossRustMaterial*>(made);
    // The manager may answer with another class; that object is then released here, since nobody
    // else holds the result.
    if (!copy) {
        made->Release();
        return nullptr;
    }
    copy->InitInstance(static_cast<const ReflectiveMaterial&>(*this));
    return copy;
}

// A material of another class is unequal before any value is compared.
bool KorvalGlossRustMaterial::IsEquivalent(const Material& other) const {
    const auto* same = dynamic_cast<const KorvalGlossRustMaterial*>(&other);
    return same && Equals(*same);
}

GeometryChunk* KorvalGlossRustMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                            uint32_t count3, int32_t type,
                                                            StandardChunkHint& hint) {
    GeometryChunk* chunk = ReflectiveMaterial::CreateGeometryChunk(count0, count1, count2, count3, type, hint);
    if (!chunk) return nullptr;
    // A chunk that already carries this flag keeps its vertex data setting. The property is added
    // either way, so a new chunk starts without rust.
    if (!(chunk->GetFlags() & 0x1000u)) chunk->SetVertexDataShared(0, -3, false);
    chunk->AddProperty("RustAge", 0.0f);
    return chunk;
}

// Ends each draw. The base class clears its own state first, then stage 1 is reset before stage 0.
void KorvalGlossRustMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    OneTextureMaterial::ClearDisplayState(display);
    display->ResetStage(1);
    display->ResetStage(0);
}

// Applies two neighbouring states, with first being 0 for the reflective pass or 2 for the rust
// pass. There is no check here, so the caller must have compared stateCount_ first.
void KorvalGlossRustMaterial::ApplyStates(Display* display, size_t first) const {
    display->ApplyStageState(states_[first]);
    display->ApplyStageState(states_[first + 1]);
}

// Passes on the material colours as they stand at this moment, so callers change ambient and
// specular beforehand. The opacity is the chunk's times the material's value, with 1 for a null
// chunk; a null viewport gives a null view transform.
void KorvalGlossRustMaterial::SetLighting(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                          const DisplayLightList* lights, const DisplayMatrix& transform) {
    const float opacity = chunk ? chunk->GetOpacity() : 1.0f;
    SetLightingState(display, viewport ? &viewport->GetViewTransform() : nullptr, chunk,
                     chunk ? chunk->GetVertexProgram(0) : nullptr, lights, transform, opacity * GetValue(), false);
    display->SetObjectTransform(transform);
}

// Needs the saved ambient because the material's own is 1 while drawing. For a lit sum of 0.6 and
// a saved ambient of 0.5 the colour is 0.3; a sum of 1.4 is clamped to 1 first and gives 0.5. Null
// lights leave just the global ambient.
void KorvalGlossRustMaterial::SetRustColours(Display* display, const DisplayLightList* lights,
                                             const float* keptAmbient, float rust) const {
    DisplayColor lit = display->GetGlobalAmbient();
    if (lights) {
        for (const DisplayLight& light : *lights) {
            for (int i = 0; i < 4; ++i) lit[i] += light.ambient[i];
        }
    }
    // Alpha comes from the rust and not from the lights: 0.5 or less gives 0, 0.75 gives 0.5 and 1
    // gives 1.
    const DisplayColor colour{Clamp01(lit[0]) * keptAmbient[0], Clamp01(lit[1]) * keptAmbient[1],
                              Clamp01(lit[2]) * keptAmbient[2], std::max(0.0f, (rust - 0.5f) * 2.0f)};
    display->SetStageConstantColor(0, colour);
    display->SetStageConstantColor(1, colour);
}

// Chooses how stage 1 gets its coordinates. A texture of kind 1, or flag bit 0, leads to the
// matrix branch, and anything else gets spherical coordinates computed for the chunk. The texture
// must not be null, which both drawing paths check at their start.
void KorvalGlossRustMaterial::SetUpReflection(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                              const DisplayMatrix& transform) {
    Texture* reflection = GetReflectionTexture();
    const uint32_t flags = GetReflectionFlags();
    if (reflection->GetKind() == 1 || (flags & 1u)) {
        if (viewport && (flags & 2u) && reflection->IsLoaded() && reflection->GetKind() == 1) {
            // Only the rotation of the view is used, so moving the camera without turning it
            // leaves the reflection matrix unchanged.
            DisplayMatrix q = MultiplyRowMajor(RotationPart(viewport->GetViewTransform()), GetReflectionMatrix());
            display->PrepareTextureMatrix(q);
            display->SetTextureMatrix(1, q);
        }
    } else {
        SetSphericalTexureCoordinates(display, chunk, transform);
    }
}

// Uses the flags differently by texture kind: bit 1 counts for kind 1 and bit 0 for the others. In
// the remaining cases the coordinate generation is left as it is.
void KorvalGlossRustMaterial::ResetTexCoords(Display* display) const {
    const bool cube = GetReflectionTexture()->GetKind() == 1;
    const uint32_t flags = GetReflectionFlags();
    if ((cube && (flags & 2u)) || (!cube && (flags & 1u))) display->SetTexCoordGeneration(1, 0, 2);
}

// Draws one chunk with exactly one of the two passes. Without a display or a reflection texture it
// returns before any state or colour is changed.
void KorvalGlossRustMaterial::DrawOne(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                      const DisplayLightList* lights, const DisplayMatrix& transform, const Draw& draw) {
    if (!display || !GetReflectionTexture()) return;
    DisplayMaterial& colours = GetDisplayMaterial();
    float* ambient = colours.colours[DisplayMaterial::kAmbient];
    float* specular = colours.colours[DisplayMaterial::kSpecular];
    float keptAmbient[4], keptSpecular[4];
    SetColour(keptAmbient, ambient);
    SetColour(keptSpecular, specular);
    // The lighting runs with a neutral ambient; the rust pass brings the real one back through the
    // stage colour.
    for (int i = 0; i < 4; ++i) ambient[i] = 1.0f;
    const float rust = RustAge(chunk);
    // At a rust of 0.75 the specular keeps 0.75 of its value, at 1 it keeps half. This has to
    // precede SetLighting, which both passes share.
    if (rust > 0.5f) {
        for (int i = 0; i < 4; ++i) specular[i] = keptSpecular[i] * (1.0f - (rust - 0.5f));
    }
    OneTextureMaterial::SetDisplayState(display);
    if (stateCount_ > 0) display->SetTexture(1, GetReflectionTexture());
    SetLighting(display, viewport, chunk, lights, transform);
    // With a reflectivity of 1, a rust of 0.25 gives 0.5 and 0.5 gives 0. A rust above 0.5 makes
    // it negative, which also selects the rust pass.
    const float g = (1.0f - 2.0f * rust) * GetReflectivity();
    if (g > kReflectThreshold) {
        ChangeTexGen(display, !chunk || !chunk->GetVertexProgram(0));
        if (stateCount_ >= 2) ApplyStates(display, 0);
        display->SetStageConstantColor(0, {g, g, g, g});
        display->SetStageConstantColor(1, {g, g, g, g});
        SetUpReflection(display, viewport, chunk, transform);
        draw(display, viewport, chunk);
        ResetTexCoords(display);
        display->ClearTextureMatrix(1);
    } else {
        if (stateCount_ >= 4) ApplyStates(display, 2);
        SetRustColours(display, lights, keptAmbient, rust);
        draw(display, viewport, chunk);
    }
    ClearDisplayState(display);
    SetColour(ambient, keptAmbient);
    SetColour(specular, keptSpecular);
}

void KorvalGlossRustMaterial::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                          const DisplayLightList* lights, const DisplayMatrix& transform) {
    DrawOne(display, viewport, chunk, lights, transform, Draw{});
}

void KorvalGlossRustMaterial::RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                               const DisplayLightList* lights, const DisplayMatrix& transform,
                                               uint32_t indexCount, const uint16_t* indices, uint32_t primitiveCount,
                                               int32_t primitiveType) {
    DrawOne(display, viewport, chunk, lights, transform, Draw{true, primitiveCount, indices, indexCount, primitiveType});
}

// Here chunks, lights and transforms are parallel arrays of count entries; lights itself may be
// null, and so may single chunks. Chunks are drawn grouped by pass, not strictly in array order.
void KorvalGlossRustMaterial::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                              const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                              uint32_t count) {
    if (!display || !GetReflectionTexture()) return;
    DisplayMaterial& colours = GetDisplayMaterial();
    float* ambient = colours.colours[DisplayMaterial::kAmbient];
    float* specular = colours.colours[DisplayMaterial::kSpecular];
    float keptAmbient[4], keptSpecular[4];
    SetColour(keptAmbient, ambient);
    SetColour(keptSpecular, specular);
    for (int i = 0; i < 4; ++i) ambient[i] = 1.0f;
    const Draw draw;
    auto lightsOf = [&](uint32_t i) { return lights ? lights[i] : nullptr; };
    auto gloss = [&](uint32_t i) { return (1.0f - 2.0f * RustAge(chunks[i])) * GetReflectivity(); };

    OneTextureMaterial::SetDisplayState(display);
    if (stateCount_ > 0) display->SetTexture(1, GetReflectionTexture());
    // The first chunk decides the starting mode even if the reflective loop skips it. The count is
    // tested first, so an empty array is not read.
    bool noProgram = count == 0 || !chunks[0] || !chunks[0]->GetVertexProgram(0);
    ChangeTexGen(display, noProgram);
    if (stateCount_ > 1) ApplyStates(display, 0);

    for (uint32_t i = 0; i < count; ++i) {
        const float g = gloss(i);
        // Written as a negated comparison so that a NaN is skipped here as well.
        if (!(g > kReflectThreshold)) continue;
        display->SetStageConstantColor(0, {g, g, g, g});
        display->SetStageConstantColor(1, {g, g, g, g});
        SetUpReflection(display, viewport, chunks[i], transforms[i]);
        const bool none = !chunks[i] || !chunks[i]->GetVertexProgram(0);
        // Texture generation is switched only when a drawn chunk differs from the mode in force,
        // which saves repeated calls for uniform batches.
        if (none != noProgram) {
            noProgram = none;
            ChangeTexGen(display, noProgram);
        }
        SetLighting(display, viewport, chunks[i], lightsOf(i), transforms[i]);
        draw(display, viewport, chunks[i]);
    }

    // Stage 1 must lose its reflection matrix and generated coordinates before the rust states use
    // it.
    display->ClearTextureMatrix(1);
    ResetTexCoords(display);
    if (stateCount_ > 3) ApplyStates(display, 2);

    for (uint32_t i = 0; i < count; ++i) {
        const float rust = RustAge(chunks[i]);
        // A chunk the reflective loop passed over is drawn here too, so that every chunk is
        // drawn once; its specular colour stays as it is below r = 0.5.
        const bool rusted = rust >= 0.5f;
        if (!rusted && gloss(i) > kReflectThreshold) continue;
        if (rusted) {
            // Starts from the saved colour, not the current one, so factors do not pile up: a rust
            // of 0.9 gives 0.8 × 0.6 = 0.48.
            for (int k = 0; k < 4; ++k) specular[k] = keptSpecular[k] * (1.0f - (rust - 0.5f));
        }
        SetRustColours(display, lightsOf(i), keptAmbient, rust);
        SetLighting(display, viewport, chunks[i], lightsOf(i), transforms[i]);
        draw(display, viewport, chunks[i]);
        // Restored per chunk, because the next one may be below 0.5 and must see the full
        // specular.
        SetColour(specular, keptSpecular);
    }

    ClearDisplayState(display);
    SetColour(ambient, keptAmbient);
}

KorvalGlossRustMaterialPlugin::KorvalGlossRustMaterialPlugin()
    : OneTextureMaterialPlugin(KorvalMaterialKindWord(KorvalMaterialKind::GlossRust),
                               KorvalMaterialTypeId(KorvalMaterialKind::GlossRust)) {}

// The fallback is written only on refusal, and a null display counts as refusal.
bool KorvalGlossRustMaterialPlugin::IsSupported(Display* display, std::string& fallback) {
    if (display && display->GetCapability(1)) return true;
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
}

bool KorvalGlossRustMaterialPlugin::PrepareResources(RenderKernel* kernel) {
    CreatePluginResources(kernel);
    if (!kernel || !kernel->GetDisplay()) return false;
    // A count above 0 means the set is complete, since a failure below resets it to 0.
    if (stateCount_ > 0) return true;
    Display* display = kernel->GetDisplay();
    for (const StageStateSets& sets : kGlossRustStageSets) {
        StageState* state = display->CreateStageState(sets.stage, sets.colour, sets.alpha);
        if (!state) {
            for (HeldStageState& held : states_) held.Release();
            stateCount_ = 0;
            return false;
        }
        // The count grows with each stored state and serves as the next index, so the table must
        // not hold more than the four sets that fit.
        states_[stateCount_++] = HeldStageState(display, state);
    }
    return true;
}

// The material gets plain pointers while the plugin goes on holding the states. If they cannot be
// prepared, no material is made.
Material* KorvalGlossRustMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    if (!PrepareResources(kernel)) return nullptr;
    std::array<const StageState*, 4> states{};
    for (size_t i = 0; i < states.size(); ++i) states[i] = states_[i].Get();
    auto* material = new KorvalGlossRustMaterial(manager, GetChunkCache(), GetBlendCache(), stateCount_, states);
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
