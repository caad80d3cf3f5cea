#pragma once
// Texture resources. TextureResource is the locked texture the container writer reads back
// through its virtual queries; AsciiTextureResource reads a texture description (lines of
// "Key=Value", see media/texture/README.md) and the images it names.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vex/assets/resource.h"
#include "vex/base/bitmap.h"

namespace Vex {

class QOFRFile;

class TextureResource : public Resource {
public:
    // The chunk tag of one image in the container body ("TIMG" as bytes) and its version.
    static constexpr uint32_t kImageChunkTag = 0x474D4954;
    static constexpr uint32_t kImageChunkVersion = 1;
    // Texture format codes the writer stores.
    enum : int32_t { kFormatRgba = 1, kFormatRgb = 3, kFormatDxt1 = 10, kFormatDxt3 = 11, kFormatDxt5 = 12 };

    using Resource::Resource;

    virtual void GetSize(uint32_t& width, uint32_t& height) { width = height = 0; }
    virtual uint32_t GetDepth() const { return 0; }
    // The first format query answers what the second answers.
    virtual int32_t GetFormat() { return GetStoredFormat(); }
    virtual int32_t GetStoredFormat() { return kFormatRgba; }
    virtual int32_t GetNumMipLevels() { return 1; }
    virtual bool GetMipLock() { return false; }
    // A new bitmap of a mip level of an image, or null.
    virtual Bitmap* GetMip(int32_t level, uint32_t image, uint32_t width, uint32_t height);
    virtual bool GetMipUnlock() { return false; }

    // Writes the locked texture into an open container: one image chunk per image holding
    // format, width, height, level count, then per level a u32 byte size and the bytes. The
    // levels written are those GetMip delivers, up to GetNumMipLevels. False when an image
    // has no level at all.
    bool SaveLockedInternal(QOFRFile& file, void* display);

    // Levels of a full chain down to 1x1 for a size.
    static int32_t FullMipCount(uint32_t width, uint32_t height);
};

// Option entries handed to LoadTextureOptions: a key and its text, in order.
using TextureOptionList = std::vector<std::pair<std::string, std::string>>;

class AsciiTextureResource : public TextureResource {
public:
    // Alpha kinds.
    enum : int8_t { kAlphaUnknown = -1, kAlphaNone = 0, kAlphaFull = 1, kAlphaOneBit = 2 };
    // Wrap modes.
    enum : int32_t { kWrapClamp = 1, kWrapRepeat = 2 };

    using TextureResource::TextureResource;

    // Reads the description and its images; 0 on success, 1 on failure. Only the keys the
    // description holds change what options set before.
    int LoadTxt(std::string_view text) override;
    // Applies "Tile", "Hint" ("normalmap"), "AlphaHint" and "AutoMip"; others are kept only.
    bool LoadTextureOptions(const TextureOptionList& options);

    void GetSize(uint32_t& width, uint32_t& height) override;
    uint32_t GetDepth() const override { return static_cast<uint32_t>(images_.size()); }
    int32_t GetNumMipLevels() override;
    bool GetMipLock() override;
    // Level 0 is the image at the given size; later levels halve it.
    Bitmap* GetMip(int32_t level, uint32_t image, uint32_t width, uint32_t height) override;
    bool GetMipUnlock() override;

    int8_t GetAlphaKind() const { return alphaKind_; }
    void SetAlphaKind(int8_t kind) { alphaKind_ = kind; }
    // 0 uncompressed, 1 DXT1, 2 DXT3, 3 DXT5; -1 no preference.
    int8_t GetCompression() const { return compression_; }
    int32_t GetWrapS() const { return wrapS_; }
    int32_t GetWrapT() const { return wrapT_; }
    int32_t GetNormalMapHint() const { return normalMapHint_; }
    int32_t GetModifyMap() const { return modifyMap_; }
    bool UseMipMaps() const { return useMipMaps_; }
    const std::string& GetAutoMip() const { return autoMip_; }

private:
    bool ApplyTile(std::string_view value);
    bool ApplyAlphaKind(std::string_view value);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<Bitmap> images_;
    int8_t alphaKind_ = kAlphaUnknown;
    bool alphaKindGiven_ = false;
    int8_t compression_ = -1;
    int32_t wrapS_ = kWrapRepeat;
    int32_t wrapT_ = kWrapRepeat;
    int32_t normalMapHint_ = 0;
    int32_t modifyMap_ = 0;
    bool useMipMaps_ = true;
    std::string autoMip_;
    bool mipLocked_ = false;
};

} // namespace Vex
