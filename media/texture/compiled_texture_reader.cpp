/*
 * Unpacks the image chunks of a compiled texture held in memory into formats, sizes and level
 * bytes. Chunks with other tags are skipped, but one malformed image chunk fails the whole read,
 * and out is then left empty.
 */
#include "media/texture/compiled_texture_reader.h"

#include "media/texture/compress_ascii_resource.h"
#include "vex/base/qofr.h"

namespace {

// The top byte is widened first, since shifting a value of 128 or more by 24 would overflow int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

constexpr uint32_t kMaxLevels = 32;

} // namespace

bool ReadCompiledTexture(const uint8_t* data, size_t size, std::vector<CompiledTextureImage>& out) {
    out.clear();
    Vex::QOFRReader reader;
    if (!reader.Open(data, size) || reader.GetForm() != CompressAsciiResource::kFormCode) return false;
    std::vector<CompiledTextureImage> images;
    for (const Vex::QOFRReader::Chunk& chunk : reader.GetChunks()) {
        if (chunk.tag != Vex::TextureResource::kImageChunkTag) continue;
        if (chunk.version != Vex::TextureResource::kImageChunkVersion || chunk.size < 16) return false;
        const uint8_t* p = chunk.data;
        size_t left = chunk.size;
        CompiledTextureImage image;
        image.format = static_cast<int32_t>(U32(p));
        image.width = U32(p + 4);
        image.height = U32(p + 8);
        const uint32_t levels = U32(p + 12);
        p += 16;
        left -= 16;
        if (levels == 0 || levels > kMaxLevels) return false;
        for (uint32_t i = 0; i < levels; ++i) {
            if (left < 4) return false;
            const uint32_t bytes = U32(p);
            p += 4;
            left -= 4;
            // Checked before p and left move, so left cannot wrap below zero.
            if (bytes > left) return false;
            image.levels.emplace_back(p, p + bytes);
            p += bytes;
            left -= bytes;
        }
        // The levels must fill the chunk exactly: 16 + 4 + 8 bytes for one level of 8.
        if (left != 0) return false;
        images.push_back(std::move(image));
    }
    if (images.empty()) return false;
    out = std::move(images);
    return true;
}
