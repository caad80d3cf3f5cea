#pragma once
// The render kernel's texture manager. It owns the shared textures, made on first request.
#include <cstdint>

namespace Vex {

class Texture;

class TextureManager {
public:
    TextureManager() = default;
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The manager's own reference to shared texture `id`; null for an id it does not have.
    Texture* GetSharedTexture(uint32_t id);

private:
    Texture* shared0_ = nullptr;
};

} // namespace Vex
