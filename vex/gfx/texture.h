#pragma once
// Textures as the render kernel hands them out, and the collection of shared textures that
// every render kernel's texture manager keeps (id 0 is the one shared texture there is).
#include <cstdint>
#include <string>
#include <string_view>

#include "vex/base/memory.h"

namespace Vex {

class Bitmap;
class TextureManager;

class Texture : public ReferenceCount {
public:
    explicit Texture(std::string_view name, bool loaded = true) : name_(name), loaded_(loaded) {}
    const std::string& GetName() const { return name_; }
    bool IsLoaded() const { return loaded_; }
    void SetLoaded(bool loaded) { loaded_ = loaded; }
    // Asks the texture to load: true once loaded; false (and failed) when it cannot.
    bool Load() {
        if (!loaded_ && !failed_) failed_ = !loadable_;
        if (!failed_) loaded_ = true;
        return loaded_;
    }
    bool HasFailed() const { return failed_; }
    // For tests: whether a later Load succeeds.
    void SetLoadable(bool loadable) { loadable_ = loadable; }
    float GetResourcePriority() const { return priority_; }
    void SetResourcePriority(float priority) { priority_ = priority; }
    int32_t GetActivations() const { return activations_; }
    void Activate(int32_t n) { activations_ += n; }
    // Takes a bitmap's pixels in the given display format. The two leading integers are
    // passed on by callers and have no meaning to this texture. True; the texture is then
    // loaded and remembers the format.
    bool TakeBitmapPixels(int32_t a, int32_t b, const Bitmap& bitmap, int32_t displayFormat) {
        (void)a;
        (void)b;
        (void)bitmap;
        pixelFormat_ = displayFormat;
        loaded_ = true;
        return true;
    }
    int32_t GetPixelFormat() const { return pixelFormat_; }
    // The texture's kind (1: a cube map, drawn through a texture matrix; 0 otherwise).
    int32_t GetKind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    // A new texture with this one's name and state; the caller holds its reference.
    Texture* Duplicate() const;

private:
    std::string name_;
    bool loaded_;
    bool failed_ = false;
    bool loadable_ = true;
    float priority_ = 0.0f;
    int32_t activations_ = 0;
    int32_t pixelFormat_ = 0;
    int32_t kind_ = 0;
};

class SharedTextureCollection {
public:
    // A counted reference to shared texture `id` of the manager in `out` (the caller releases
    // it); false, with `out` null, for an unknown id or a null manager.
    // VEX_FAIL=shared-texture makes it fail (a test seam).
    static bool GetTexture(uint32_t id, TextureManager* manager, Texture*& out);
};

} // namespace Vex
