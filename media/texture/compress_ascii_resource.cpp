/*
 * Turns a texture description into a compiled texture file. Loading merges the caller's options
 * with the description, and both feed the choice of the stored format. Compression takes each
 * image's largest level from the base class under its mip lock, scales it to the clamped size and
 * keeps the finished chain in a list, which the mip getter reads until the unlock empties it. The
 * order is therefore options, load, lock, compress, write, unlock. Saving does the last four
 * itself, while the direct write to a file expects the lock to be held already.
 */
#include "media/texture/compress_ascii_resource.h"

#include <algorithm>

#include "vex/base/atomic_file.h"
#include "media/texture/nvtt_compress.h"
#include "vex/assets/resource_type.h"
#include "vex/base/qofr.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An unsigned decimal number, or nothing.
bool ParseUnsigned(const std::string& text, uint32_t& out) {
    // Ten digits are enough for 4294967295 and keep the sum far below the 64-bit limit;
    // "4294967296" passes this test and is refused by the range check below. On failure out keeps
    // its old value.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

const char* const kPassedOptions[] = {"Hint", "AlphaHint", "Anisotropy", "AutoMip",
                                      "MagFilter", "MinFilter", "MipFilter", "Tile"};

} // namespace

CompressAsciiResource::~CompressAsciiResource() = default;

int CompressAsciiResource::LoadTxt(std::string_view text) {
    if (!options_) return 1;
    forceOptions_ = options_->Has("forceOptions");
    bumpMap_ = options_->Has("BumpMap");
    const std::vector<std::string> sizes = options_->GetList("MaxTextureSize", ',');
    // A part that is missing or not a number leaves its limit as it was, by default the largest
    // u32, which clamps nothing. "512" sets the width limit alone.
    if (!sizes.empty()) {
        ParseUnsigned(sizes[0], maxWidth_);
        if (sizes.size() > 1) ParseUnsigned(sizes[1], maxHeight_);
    }
    // The order decides which source is read over the other: with forceOptions the description
    // comes first and the options after it, otherwise the options come first and the description
    // after them.
    if (forceOptions_ && Vex::AsciiTextureResource::LoadTxt(text) != 0) return 1;
    Vex::TextureOptionList passed;
    for (const char* key : kPassedOptions) {
        if (auto value = options_->Get(key)) passed.emplace_back(key, *value);
    }
    if (!LoadTextureOptions(passed)) return 1;
    if (!forceOptions_ && Vex::AsciiTextureResource::LoadTxt(text) != 0) return 1;
    return 0;
}

void CompressAsciiResource::ParseCompressionOption(int32_t formats[3], bool alphas[3]) const {
    for (int i = 0; i < 3; ++i) {
        formats[i] = 1;
        alphas[i] = true;
    }
    if (!options_) return;
    const std::vector<std::string> list = options_->GetList("Compression", ',');
    // Entries that are absent or hold an unknown word keep the uncompressed default. "auto" counts
    // only as the first word and then fills the whole table; in a later place it leaves its entry
    // at 1, so "none,auto,dxt5" gives 1, 1, 12.
    for (size_t i = 0; i < list.size() && i < 3; ++i) {
        const std::string word = Lower(list[i]);
        if (word == "auto") {
            if (i == 0) {
                formats[0] = 10, formats[1] = 10, formats[2] = 12;
                alphas[0] = false, alphas[1] = true, alphas[2] = true;
                return;
            }
        } else if (word == "dxt1") {
            formats[i] = 10, alphas[i] = false;
        } else if (word == "dxt1a") {
            formats[i] = 10, alphas[i] = true;
        } else if (word == "dxt3") {
            formats[i] = 11, alphas[i] = true;
        } else if (word == "dxt5") {
            formats[i] = 12, alphas[i] = true;
        } else if (word == "none") {
            formats[i] = 1, alphas[i] = true;
        }
    }
}

// Later steps override earlier ones: the list's entry, the description's code, force, and last the
// block size rule. For a 130x128 opaque image with dxt5 in the description the code gives 12 with
// alpha, and as 130 is no multiple of 4 the result ends as 1.
int32_t CompressAsciiResource::ChooseTextureFormat() {
    keepAlpha_ = true;
    if (!options_ || GetAlphaKind() == kAlphaUnknown) return 1;

    // The option list's choice for this alpha kind.
    int32_t listFormat = 1;
    bool listAlpha = false;
    if (options_->Has("Compression")) {
        // A normal map has its one-bit alpha treated as full, so it takes the third entry; the new
        // kind stays set on the resource.
        if (GetNormalMapHint() != 0 && GetAlphaKind() == kAlphaOneBit) SetAlphaKind(kAlphaFull);
        int32_t formats[3];
        bool alphas[3];
        ParseCompressionOption(formats, alphas);
        int entry = -1;
        if (GetAlphaKind() == kAlphaNone) entry = 0;
        else if (GetAlphaKind() == kAlphaOneBit) entry = 1;
        else if (GetAlphaKind() == kAlphaFull) entry = 2;
        if (entry >= 0) {
            listFormat = formats[entry];
            listAlpha = alphas[entry];
        }
    }
    int32_t result = listFormat;
    keepAlpha_ = listAlpha;

    // The description's own preference; small textures are never compressed.
    uint32_t width = 0, height = 0;
    // This is the clamped size, so a large source limited to 64 or less counts as small.
    GetSize(width, height);
    int32_t code = GetCompression();
    if (std::max(width, height) <= 64) code = 0;
    if (code >= 0 && code <= 3) {
        switch (code) {
        case 0:
            if (GetAlphaKind() == kAlphaNone) result = 3, keepAlpha_ = false;
            else result = 1, keepAlpha_ = true;
            break;
        case 1: result = 10, keepAlpha_ = GetAlphaKind() != kAlphaNone; break;
        case 2: result = 11, keepAlpha_ = true; break;
        default: result = 12, keepAlpha_ = true; break;
        }
    }
    // Force also sets aside the rule for small sizes: a 64x64 opaque image with "auto" gets 10
    // here.
    if (forceOptions_) {
        result = listFormat;
        keepAlpha_ = listAlpha;
    }
    // Block formats need sides that are multiples of 4.
    if (width % 4 != 0 || height % 4 != 0) result = keepAlpha_ ? 1 : 3;
    return result;
}

void CompressAsciiResource::GetSize(uint32_t& width, uint32_t& height) {
    Vex::AsciiTextureResource::GetSize(width, height);
    // The height limit works on the already reduced size: 1024x256 under 512 and 64 becomes
    // 512x128, then 256x64. The lower bound of 1 keeps a thin image from losing a side.
    if (width > maxWidth_) {
        height = std::max<uint32_t>(1, static_cast<uint32_t>(double(height) / width * maxWidth_));
        width = maxWidth_;
    }
    if (height > maxHeight_) {
        width = std::max<uint32_t>(1, static_cast<uint32_t>(double(width) / height * maxHeight_));
        height = maxHeight_;
    }
}

int32_t CompressAsciiResource::GetNumMipLevels() {
    uint32_t width = 0, height = 0;
    GetSize(width, height);
    return std::min(FullMipCount(width, height), Vex::AsciiTextureResource::GetNumMipLevels());
}

// The old set is cleared first. A failure partway leaves the images done so far in the list, and
// the unlock drops them.
bool CompressAsciiResource::BuildCompressedMips(bool acceleration) {
    compressed_.clear();
    uint32_t ownWidth = 0, ownHeight = 0, width = 0, height = 0;
    Vex::AsciiTextureResource::GetSize(ownWidth, ownHeight);
    GetSize(width, height);
    for (uint32_t image = 0; image < GetDepth(); ++image) {
        // The base class is called by name because this class's own getter reads the compressed
        // list that is being built here.
        std::unique_ptr<Vex::Bitmap> bitmap(Vex::AsciiTextureResource::GetMip(0, image, ownWidth, ownHeight));
        if (!bitmap) return false;
        if (width != ownWidth || height != ownHeight) {
            Vex::Bitmap scaled = bitmap->Scale(width, height);
            if (scaled.IsEmpty()) return false;
            *bitmap = std::move(scaled);
        }
        if (GetModifyMap() == 1 && bitmap->GetFormat() != Vex::Bitmap::kFormatXrgb) {
            // Flips the green channel of a normal map (the other bytes stay).
            uint32_t* px = bitmap->GetPixels();
            const size_t count = size_t(bitmap->GetWidth()) * bitmap->GetHeight();
            for (size_t i = 0; i < count; ++i) {
                // 0x80102030 becomes 0x8010DF30; a word of 0 stays 0.
                if (px[i] != 0) px[i] = (px[i] & 0xFFFF00FFu) | ((255 - ((px[i] >> 8) & 0xFF)) << 8);
            }
        }
        const bool wrap = GetWrapS() == kWrapRepeat || GetWrapT() == kWrapRepeat;
        const bool normalMap = GetNormalMapHint() != 0;
        // This has to run before the compression call below, as it also sets keepAlpha_.
        const int32_t format = ChooseTextureFormat();
        auto target = std::make_unique<TextureCompress>();
        if (!NvttCompress(*bitmap, *target, format, keepAlpha_, wrap, normalMap, UseMipMaps(), acceleration,
                          lastCompressionError_))
            return false;
        compressed_.push_back(std::move(target));
    }
    return true;
}

bool CompressAsciiResource::WriteLocked(const char* path, void* display) {
    Vex::AtomicFileWrite output;
    if (!path || !output.Begin(path)) return false;
    Vex::QOFRFile file;
    Vex::QOFRWriteHeader(file, kFormCode);
    // Nothing is written or committed until the whole container has been built in memory.
    if (!SaveLockedInternal(file, display) || !file.CloseHeader()) return false;
    return output.Write(file.Bytes().data(), file.Bytes().size()) && output.Commit();
}

bool CompressAsciiResource::CompressTextureToFile(const char* path, bool acceleration) {
    if (!BuildCompressedMips(acceleration)) return false;
    return WriteLocked(path, nullptr);
}

bool CompressAsciiResource::Save(const char* path, void* display) {
    if (!GetMipLock()) return false;
    const bool written = WriteLocked(path, display);
    GetMipUnlock();
    return written;
}

bool CompressAsciiResource::GetMipLock() {
    if (!Vex::AsciiTextureResource::GetMipLock()) return false;
    if (!BuildCompressedMips(true)) {
        // This also discards the images compressed before the failure.
        GetMipUnlock();
        return false;
    }
    return true;
}

bool CompressAsciiResource::GetMipUnlock() {
    if (!Vex::AsciiTextureResource::GetMipUnlock()) return false;
    compressed_.clear();
    return true;
}

// The caller owns the new bitmap. The requested size is ignored, since the stored levels have
// fixed sizes.
Vex::Bitmap* CompressAsciiResource::GetMip(int32_t level, uint32_t image, uint32_t, uint32_t) {
    if (image >= compressed_.size() || level < 0) return nullptr;
    const TextureCompress& levels = *compressed_[image];
    if (static_cast<size_t>(level) >= levels.GetLevelCount()) return nullptr;
    return new Vex::Bitmap(levels.GetLevel(static_cast<size_t>(level)));
}

void RegisterCompressTextureType() {
    // The local static is initialised once, even with several threads, and the object is never
    // deleted.
    static Vex::ResourceType<CompressAsciiResource>* type =
        new Vex::ResourceType<CompressAsciiResource>("convert-tex.txt", 0x54455843, 2);
    (void)type;
}
