/*
 * Implements the engine's plain material. Each entry of the slot map holds one reference to its
 * texture; PutTexture is where entries change and the destructor gives the references back. The
 * drawing calls follow one sequence: set the display state, record the lighting, set the
 * transform, draw, clear the state. The set and clear steps are virtual and empty here, so a kind
 * can replace them and still use the rest.
 */
#include "vex/gfx/material.h"

#include <cstdio>
#include <string>

#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/texture.h"

namespace Vex {

namespace {

// Four %g values of at most 12 characters and three commas fit well inside the 96 bytes.
std::string ColourText(const float* c) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", c[0], c[1], c[2], c[3]);
    return text;
}

} // namespace

Material::~Material() {
    for (auto& [slot, entry] : slots_) {
        if (entry.texture) entry.texture->Release();
    }
}

// The manager works out the kind again from the name, not from kind_. The caller owns the
// reference of the new material.
Material* Material::Clone() const {
    if (!manager_) return nullptr;
    Material* copy = nullptr;
    if (manager_->Load(name_, copy) != MaterialManager::kLoadOk || !copy) return nullptr;
    copy->InitInstance(*this);
    return copy;
}

// Compares kind, flags and the float exactly; names, textures and colours play no part.
bool Material::IsEquivalent(const Material& other) const {
    return other.kind_ == kind_ && other.flags_ == flags_ && other.value_ == value_;
}

void Material::SetResourcePriority(float priority) {
    // Kept as well as passed on, because textures later set by name receive it too.
    priority_ = priority;
    for (auto& [slot, entry] : slots_) {
        if (entry.texture) entry.texture->SetResourcePriority(priority);
    }
}

void Material::Activate(int32_t n) {
    for (auto& [slot, entry] : slots_) {
        if (entry.texture) entry.texture->Activate(n);
    }
}

int32_t Material::SetTexture(uint32_t slot, Texture* texture, float weight) {
    PutTexture(slot, texture, weight);
    return kResultOk;
}

void Material::PutTexture(uint32_t slot, Texture* texture, float weight) {
    // The new reference comes before the release: if the slot already holds this texture and has
    // the last reference, the other order would destroy it.
    if (texture) texture->AddReference();
    Slot& entry = slots_[slot];
    if (entry.texture) entry.texture->Release();
    entry.texture = texture;
    entry.weight = weight;
    // The lookup above creates an entry if there was none, so a null texture has to erase it
    // again. This keeps empty slots out of GetTextureSlots.
    if (!texture) slots_.erase(slot);
}

int32_t Material::SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name, float weight) {
    Texture* texture = nullptr;
    if (!manager_ || manager_->FindTexture(database, name, texture) != kResultOk || !texture) return kResultMissing;
    texture->SetResourcePriority(priority_);
    PutTexture(slot, texture, weight);
    // FindTexture handed over a reference and PutTexture took another for the slot, so the first
    // is dropped here.
    texture->Release();
    RecordTextureDefinition(slot, name, weight);
    return kResultOk;
}

Texture* Material::GetTexture(uint32_t slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? nullptr : it->second.texture;
}

float Material::GetTextureWeight(uint32_t slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? 0.0f : it->second.weight;
}

std::vector<uint32_t> Material::GetTextureSlots() const {
    std::vector<uint32_t> slots;
    for (const auto& [slot, entry] : slots_) slots.push_back(slot);
    return slots;
}

// Replaces the slot's texture with a copy at the same weight; other holders of the old texture
// keep it. The reference that came with the copy is dropped once the slot has its own.
int32_t Material::DuplicateTexture(uint32_t slot) {
    Texture* texture = GetTexture(slot);
    if (!texture) return kResultMissing;
    Texture* copy = texture->Duplicate();
    PutTexture(slot, copy, GetTextureWeight(slot));
    copy->Release();
    return kResultOk;
}

GeometryChunk* Material::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                             int32_t type, StandardChunkHint& hint) {
    return new GeometryChunk(name_, {count0, count1, count2, count3}, type, hint);
}

// Leaves the state set until Unbind, unlike the render calls, which set and clear it themselves.
void Material::Bind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    (void)pass;
    SetDisplayState(display);
}

void Material::Unbind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    (void)pass;
    ClearDisplayState(display);
}

void Material::CacheChunk(Display* display, Viewport*, GeometryChunk* chunk, const DisplayLightList*,
                          const DisplayMatrix&) {
    if (display) display->Record("CacheChunk " + name_ + " " + (chunk ? chunk->GetMaterialName() : std::string("none")));
}

void Material::RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                const DisplayLightList* lights, const DisplayMatrix& transform, uint32_t indexCount,
                                const uint16_t* indices, uint32_t primitiveCount, int32_t primitiveType) {
    if (!display || !chunk) return;
    SetDisplayState(display);
    SetLightingState(display, nullptr, chunk, nullptr, lights, transform, value_, false);
    display->SetObjectTransform(transform);
    // The chunk takes the primitive count before the indices and the index count after them, the
    // reverse of this method's own order.
    chunk->RenderPrimitives(display, viewport, nullptr, primitiveCount, indices, indexCount, primitiveType, true, 0);
    ClearDisplayState(display);
}

void Material::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                               const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                               uint32_t count) {
    // The list of lights may be null as a whole, but chunks and transforms need count entries.
    // RenderChunk is virtual, so a kind's own version is used for each chunk.
    for (uint32_t i = 0; i < count; ++i) RenderChunk(display, viewport, chunks[i], lights ? lights[i] : nullptr, transforms[i]);
}

void Material::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                           const DisplayMatrix& transform) {
    (void)viewport;
    if (!display) return;
    SetDisplayState(display);
    SetLightingState(display, nullptr, chunk, nullptr, lights, transform, value_, false);
    display->SetObjectTransform(transform);
    display->Record("RenderGeometry");
    ClearDisplayState(display);
}

// A material without textures counts as loaded, as the loop finds nothing to object to.
int32_t Material::IsLoaded() const {
    for (const auto& [slot, entry] : slots_) {
        if (!entry.texture || !entry.texture->IsLoaded()) return kResultNotLoaded;
    }
    return kResultOk;
}

void Material::CacheAlphaHint() { alphaHint_ = -1; }

void Material::SetDisplayState(Display* display) { (void)display; }

void Material::ClearDisplayState(Display* display) { (void)display; }

// Lights, chunk and transform do not affect the record. For a new material drawn by RenderChunk it
// reads "SetLightingState view=none program=none opacity=1.000000 flag=0 specular=1,1,1,1".
void Material::SetLightingState(Display* display, const DisplayMatrix* view, GeometryChunk* chunk,
                                GpuProgram* program, const DisplayLightList* lights, const DisplayMatrix& transform,
                                float opacity, bool flag) {
    (void)chunk;
    (void)lights;
    (void)transform;
    if (!display) return;
    display->Record(std::string("SetLightingState view=") + (view ? "yes" : "none") +
                    " program=" + (program ? "yes" : "none") + " opacity=" + std::to_string(opacity) +
                    " flag=" + (flag ? "1" : "0") + " specular=" + ColourText(display_.colours[DisplayMaterial::kSpecular]));
}

void Material::AddProperty(std::string_view key, std::string_view value) {
    properties_.emplace_back(std::string(key), std::string(value));
}

// Appends without replacing: setting a slot twice by name leaves two records, in call order.
void Material::RecordTextureDefinition(uint32_t slot, std::string_view name, float weight) {
    definitions_.push_back({slot, std::string(name), weight});
}

void Material::VerifyDecoratedName(std::string& name, uint32_t textureCount, const void* textures) {
    (void)textureCount;
    (void)textures;
    // "wall" becomes "wall.m.onetex", while "wall.m.gloss" is left alone.
    if (name.find(DecoratedTypeToken()) == std::string::npos) name += std::string(DecoratedTypeToken()) + "onetex";
}

uint32_t Material::MakeGeometryChunkFlags(int32_t type, const StandardChunkHint* hint) {
    (void)hint;
    // Higher bits of the type are cut off: 0x25 gives 0x05.
    return static_cast<uint32_t>(type) & 0x1Fu;
}

// Name, kind, plug-in, texture slots and texture definitions are not copied, so a clone does not
// receive this material's textures here.
void Material::InitInstance(const Material& from) {
    flags_ = from.flags_;
    value_ = from.value_;
    priority_ = from.priority_;
    display_ = from.display_;
    properties_ = from.properties_;
}

} // namespace Vex
