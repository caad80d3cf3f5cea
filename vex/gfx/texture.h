#pragma once
// Textures as the render kernel hands them out, and the collection of shared textures that
// every render kernel's texture manager keeps (id 0 is the one shared texture there is).
#include <cstdint>
#include <string>
#include <string_view>

#include "vex/base/memory.h"

namespace Vex {

class TextureManager;

class Texture : public ReferenceCount {
public:
    explicit Texture(std::string_view name) : name_(name) {}
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

class SharedTextureCollection {
public:
    // A counted reference to shared texture `id` of the manager in `out` (the caller releases
    // it); false, with `out` null, for an unknown id or a null manager.
    // VEX_FAIL=shared-texture makes it fail (a test seam).
    static bool GetTexture(uint32_t id, TextureManager* manager, Texture*& out);
};

} // namespace Vex
