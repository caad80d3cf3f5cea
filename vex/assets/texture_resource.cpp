/*
 * Turns a text description into a texture in memory and writes a locked texture out as container
 * chunks. LoadTxt parses the keys, loads the primary image, merges an optional mask into its alpha
 * and settles the alpha kind. LoadTextureOptions writes some of the same members, so whichever of
 * the two runs later wins for a setting both give. To save an AsciiTextureResource, call
 * GetMipLock first, then SaveLockedInternal, then GetMipUnlock, because its GetMip returns null
 * without the lock.
 */
#include "vex/assets/texture_resource.h"

#include <algorithm>

#include "vex/assets/resource_database.h"
#include "vex/base/path.h"
#include "vex/base/qofr.h"

namespace Vex {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    // One pair of quotes comes off after the outer blanks, so blanks inside the quotes are kept.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// An unrecognised word returns false and leaves out as it was.
bool ParseFlag(std::string_view value, bool& out) {
    const std::string v = Lower(value);
    if (v == "1" || v == "true" || v == "yes" || v == "on") out = true;
    else if (v == "0" || v == "false" || v == "no" || v == "off" || v == "none") out = false;
    else return false;
    return true;
}

bool ParseInt(std::string_view value, int32_t& out) {
    // Nine characters allow at most 999999999, which fits an int32_t, so the loop needs no
    // overflow check. A minus sign uses up one of the nine.
    if (value.empty() || value.size() > 9) return false;
    int32_t v = 0;
    size_t i = 0;
    const bool negative = value[0] == '-';
    if (negative) i = 1;
    if (i == value.size()) return false;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        v = v * 10 + (value[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

} // namespace

Bitmap* TextureResource::GetMip(int32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }

// Counts halvings of the longer side: 256x64 takes 8 steps to reach 1, giving 9 levels. A zero
// size gives 1.
int32_t TextureResource::FullMipCount(uint32_t width, uint32_t height) {
    uint32_t side = std::max(width, height);
    int32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

bool TextureResource::SaveLockedInternal(QOFRFile& file, void* /*display*/) {
    uint32_t width = 0, height = 0;
    GetSize(width, height);
    const int32_t format = GetFormat();
    const int32_t levels = GetNumMipLevels();
    const uint32_t depth = GetDepth();
    for (uint32_t image = 0; image < depth; ++image) {
        // The levels are gathered before anything is written, because the chunk header stores how
        // many were really delivered. The first null ends the chain.
        std::vector<Bitmap*> mips;
        for (int32_t level = 0; level < levels; ++level) {
            Bitmap* mip = GetMip(level, image, width, height);
            if (!mip) break;
            mips.push_back(mip);
        }
        const bool ok = !mips.empty();
        if (ok) {
            file.BeginChunk(kImageChunkTag, kImageChunkVersion);
            file.WriteU32(static_cast<uint32_t>(format));
            file.WriteU32(width);
            file.WriteU32(height);
            file.WriteU32(static_cast<uint32_t>(mips.size()));
            for (Bitmap* mip : mips) {
                file.WriteU32(static_cast<uint32_t>(mip->GetDataSize()));
                file.Write(mip->GetData(), mip->GetDataSize());
            }
            file.EndChunk();
        }
        // GetMip hands over ownership, so the bitmaps are freed on both paths. On failure, the
        // chunks of earlier images have already been written.
        for (Bitmap* mip : mips) delete mip;
        if (!ok) return false;
    }
    return true;
}

// The letters name the axes that repeat, and the other axis clamps. An unknown value changes
// neither.
bool AsciiTextureResource::ApplyTile(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "st") wrapS_ = wrapT_ = kWrapRepeat;
    else if (v == "s") wrapS_ = kWrapRepeat, wrapT_ = kWrapClamp;
    else if (v == "t") wrapS_ = kWrapClamp, wrapT_ = kWrapRepeat;
    else if (v == "none") wrapS_ = wrapT_ = kWrapClamp;
    else return false;
    return true;
}

bool AsciiTextureResource::ApplyAlphaKind(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "none" || v == "opaque") alphaKind_ = kAlphaNone;
    else if (v == "full") alphaKind_ = kAlphaFull;
    else if (v == "onebit") alphaKind_ = kAlphaOneBit;
    else if (v == "unknown") alphaKind_ = kAlphaUnknown;
    else return false;
    // Stops LoadTxt from deriving the kind from the pixels, even when the value given was
    // "unknown".
    alphaKindGiven_ = true;
    return true;
}

bool AsciiTextureResource::LoadTextureOptions(const TextureOptionList& options) {
    // Bad values are tolerated here, unlike in LoadTxt: an unknown tile or alpha hint keeps the
    // earlier setting. The "hint" key can only turn the normal map hint on.
    for (const auto& [key, value] : options) {
        const std::string k = Lower(key);
        if (k == "tile") ApplyTile(value);
        else if (k == "hint") normalMapHint_ = Lower(value) == "normalmap" ? 1 : normalMapHint_;
        else if (k == "alphahint") ApplyAlphaKind(value);
        else if (k == "automip") autoMip_ = value;  // "none" forbids only run-time generation
    }
    return true;
}

int AsciiTextureResource::LoadTxt(std::string_view text) {
    std::string primary, alpha;
    size_t pos = 0;
    while (pos < text.size()) {
        // Either character ends a line, so a CR LF pair yields an extra empty line, which is
        // skipped below.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // The first "=" splits the line, so a value may itself contain one.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string_view value = Trim(line.substr(eq + 1));
        // Unknown keys are ignored, but a bad value for most of the known ones fails the load.
        // Settings from the lines before it stay changed.
        if (key == "primary") {
            primary = std::string(value);
        } else if (key == "alpha") {
            alpha = std::string(value);
        } else if (key == "compression") {
            const std::string v = Lower(value);
            if (v == "none") compression_ = 0;
            else if (v == "dxt1") compression_ = 1;
            else if (v == "dxt3") compression_ = 2;
            else if (v == "dxt5") compression_ = 3;
            else if (v == "auto") compression_ = -1;
            else return 1;
        } else if (key == "alphakind") {
            if (!ApplyAlphaKind(value)) return 1;
        } else if (key == "tile") {
            if (!ApplyTile(value)) return 1;
        } else if (key == "normalmap") {
            bool on = false;
            if (!ParseFlag(value, on)) return 1;
            normalMapHint_ = on ? 1 : 0;
        } else if (key == "modifymap") {
            if (!ParseInt(value, modifyMap_)) return 1;
        } else if (key == "mipmaps") {
            if (!ParseFlag(value, useMipMaps_)) return 1;
        }
    }
    if (primary.empty() || !GetDatabase()) return 1;

    // Image names are relative to the description's folder and must stay inside the root.
    FilePath folder(GetSourceFile());
    folder.RemoveLastName();
    auto load = [&](const std::string& name, Bitmap& out) {
        // The name is checked alone first, because the drive test looks only at the second
        // character and would miss "c:x" once a folder stands before it. The joined path is then
        // checked again.
        if (GetDatabase()->GetFileName(name).empty()) return false;
        FilePath relative(folder);
        relative.AddPath(name);
        const std::string path = GetDatabase()->GetFileName(relative.View());
        return !path.empty() && out.Load(path);
    };
    Bitmap image;
    if (!load(primary, image)) return 1;
    if (!alpha.empty()) {
        Bitmap mask;
        // Both sizes must match, since the loop below walks the two pixel arrays with one index.
        if (!load(alpha, mask) || mask.GetWidth() != image.GetWidth() || mask.GetHeight() != image.GetHeight())
            return 1;
        uint32_t* px = image.GetPixels();
        const uint32_t* m = mask.GetPixels();
        const size_t count = size_t(image.GetWidth()) * image.GetHeight();
        // Bits 8 to 15 of the mask, its green channel, become the alpha: pixel 0xFF102030 with
        // mask 0xFF408060 gives 0x80102030.
        for (size_t i = 0; i < count; ++i) px[i] = (px[i] & 0x00FFFFFFu) | (((m[i] >> 8) & 0xFF) << 24);
        image.SetFormat(Bitmap::kFormatArgb);
    }
    if (!alphaKindGiven_) {
        // The kind follows the pixels: every alpha 255 is opaque, only 0 and 255 one-bit.
        int8_t kind = kAlphaNone;
        // An image in another format keeps the kind none without a scan.
        if (image.GetFormat() == Bitmap::kFormatArgb) {
            const uint32_t* px = image.GetPixels();
            const size_t count = size_t(image.GetWidth()) * image.GetHeight();
            // Alphas 255, 0, 128 move the kind from none to one-bit to full. Full is final, so the
            // scan stops there.
            for (size_t i = 0; i < count && kind != kAlphaFull; ++i) {
                const uint32_t a = px[i] >> 24;
                if (a == 0) kind = kAlphaOneBit;
                else if (a != 255) kind = kAlphaFull;
            }
        }
        alphaKind_ = kind;
    }
    // Size and images change only here, after every check has passed, so a failed load keeps the
    // previous ones. The size is read before the image is moved away.
    width_ = image.GetWidth();
    height_ = image.GetHeight();
    images_.clear();
    images_.push_back(std::move(image));
    return 0;
}

void AsciiTextureResource::GetSize(uint32_t& width, uint32_t& height) {
    width = width_;
    height = height_;
}

int32_t AsciiTextureResource::GetNumMipLevels() {
    return useMipMaps_ ? FullMipCount(width_, height_) : 1;
}

bool AsciiTextureResource::GetMipLock() {
    // The lock does not nest: a second call before GetMipUnlock returns false.
    if (images_.empty() || mipLocked_) return false;
    mipLocked_ = true;
    return true;
}

bool AsciiTextureResource::GetMipUnlock() {
    if (!mipLocked_) return false;
    mipLocked_ = false;
    return true;
}

Bitmap* AsciiTextureResource::GetMip(int32_t level, uint32_t image, uint32_t width, uint32_t height) {
    // Shifting a 32-bit size by 32 or more is undefined, hence the upper limit on level.
    if (!mipLocked_ || image >= images_.size() || level < 0 || level >= 32) return nullptr;
    const Bitmap& source = images_[image];
    // Each side stops at 1: 256x64 at level 7 gives 2x1, not 2x0.
    const uint32_t w = std::max<uint32_t>(1, width >> level);
    const uint32_t h = std::max<uint32_t>(1, height >> level);
    if (w == source.GetWidth() && h == source.GetHeight()) return new Bitmap(source);
    // Each level is scaled from the full image, not from the level before it, so levels can be
    // asked for in any order.
    Bitmap scaled = source.Scale(w, h);
    if (scaled.IsEmpty()) return nullptr;
    return new Bitmap(std::move(scaled));
}

} // namespace Vex
