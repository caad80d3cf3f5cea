/*
 * Shared textures are made on first request, held by the manager until it is destroyed, and handed
 * out by the collection with a counted reference.
 */
#include "vex/gfx/texture.h"

#include "vex/base/options.h"
#include "vex/gfx/texture_manager.h"

namespace Vex {

Texture* Texture::Duplicate() const {
    auto* copy = new Texture(name_, loaded_);
    copy->priority_ = priority_;
    copy->kind_ = kind_;
    return copy;
}

bool SharedTextureCollection::GetTexture(uint32_t id, TextureManager* manager, Texture*& out) {
    out = nullptr;
    if (!manager || FailSeam("shared-texture")) return false;
    Texture* texture = manager->GetSharedTexture(id);
    if (!texture) return false;
    // The manager keeps its own reference, so this one balances the Release the caller owes.
    texture->AddReference();
    out = texture;
    return true;
}

TextureManager::~TextureManager() {
    if (shared0_) shared0_->Release();
}

Texture* TextureManager::GetSharedTexture(uint32_t id) {
    if (id != 0) return nullptr;
    if (!shared0_) shared0_ = new Texture("shared0");
    return shared0_;
}

} // namespace Vex
