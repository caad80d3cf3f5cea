#pragma once
// One compressed image: its mip levels as format-5 bitmaps, largest first, in the order the
// compressor delivered them.
#include <memory>
#include <vector>

#include "vex/base/bitmap.h"

class TextureCompress {
public:
    TextureCompress() = default;
    virtual ~TextureCompress() = default;
    TextureCompress(const TextureCompress&) = delete;
    TextureCompress& operator=(const TextureCompress&) = delete;

    void Append(std::unique_ptr<Vex::Bitmap> level) { levels_.push_back(std::move(level)); }
    size_t GetLevelCount() const { return levels_.size(); }
    const Vex::Bitmap& GetLevel(size_t index) const { return *levels_[index]; }

private:
    std::vector<std::unique_ptr<Vex::Bitmap>> levels_;
};
