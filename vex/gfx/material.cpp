#include "vex/gfx/material.h"

#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"

namespace Vex {

Material::~Material() {
    for (auto& [slot, entry] : slots_) {
        if (entry.texture) entry.texture->Release();
    }
}

bool Material::SetTexture(uint32_t slot, Texture* texture, float weight) {
    if (texture) texture->AddReference();
    Slot& entry = slots_[slot];
    if (entry.texture) entry.texture->Release();
    entry.texture = texture;
    entry.weight = weight;
    if (!texture) slots_.erase(slot);
    return true;
}

Texture* Material::GetTexture(uint32_t slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? nullptr : it->second.texture;
}

float Material::GetTextureWeight(uint32_t slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? 0.0f : it->second.weight;
}

GeometryChunk* Material::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                             int32_t type, const StandardChunkHint& hint) {
    return new GeometryChunk(name_, {count0, count1, count2, count3}, type, hint);
}

} // namespace Vex
