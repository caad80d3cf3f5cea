#pragma once
// The resource under which a texture description is compiled: the engine's text texture
// plus a few options (see README.md beside this file), the choice of the stored format, a
// clamp of the size, the compression of every image's mip chain and the writing of the
// compiled container.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/texture/texture_compress.h"
#include "vex/assets/texture_resource.h"
#include "vex/base/options.h"

class CompressAsciiResource : public Vex::AsciiTextureResource {
public:
    // The container's form code, written as a little-endian u32 (the bytes "MMTF").
    static constexpr uint32_t kFormCode = 0x46544D4D;

    using Vex::AsciiTextureResource::AsciiTextureResource;
    ~CompressAsciiResource() override;

    // The options object stays the caller's; it must outlive the load.
    void SetOptions(const Vex::Options* options) { options_ = options; }

    int LoadTxt(std::string_view text) override;
    void GetSize(uint32_t& width, uint32_t& height) override;
    int32_t GetStoredFormat() override { return ChooseTextureFormat(); }
    int32_t GetNumMipLevels() override;
    bool GetMipLock() override;
    Vex::Bitmap* GetMip(int32_t level, uint32_t image, uint32_t width, uint32_t height) override;
    bool GetMipUnlock() override;

    // The format code to store; also sets the keep-alpha flag.
    int32_t ChooseTextureFormat();
    // The "Compression" list: three format codes and alpha flags, one per alpha kind
    // (opaque, one-bit, full).
    void ParseCompressionOption(int32_t formats[3], bool alphas[3]) const;
    // Compresses every image; true when all were compressed. Needs the base mip lock.
    bool BuildCompressedMips(bool acceleration);
    // Writes the compiled container as one whole-file write; true when the file was written.
    bool CompressTextureToFile(const char* path, bool acceleration);
    bool Save(const char* path, void* display);

    // The compressor's error text of this resource's last compression, empty when none.
    const std::string& GetLastCompressionError() const { return lastCompressionError_; }
    bool GetKeepAlpha() const { return keepAlpha_; }
    bool GetBumpMap() const { return bumpMap_; }
    bool GetForceOptions() const { return forceOptions_; }
    size_t GetCompressedCount() const { return compressed_.size(); }

    // The base class's own mip lock, without compressing (the conversion job takes it).
    bool GetBaseMipLock() { return Vex::AsciiTextureResource::GetMipLock(); }

private:
    bool WriteLocked(const char* path, void* display);

    std::vector<std::unique_ptr<TextureCompress>> compressed_;
    const Vex::Options* options_ = nullptr;
    bool forceOptions_ = false;
    bool keepAlpha_ = false;
    bool bumpMap_ = false;
    uint32_t maxWidth_ = 0xFFFFFFFFu;
    uint32_t maxHeight_ = 0xFFFFFFFFu;
    std::string lastCompressionError_;
};

// Registers the resource type "convert-tex.txt" that makes CompressAsciiResource objects
// (once; later calls do nothing).
void RegisterCompressTextureType();
