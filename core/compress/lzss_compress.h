#pragma once
// The program's compressor: LZSS with three window sizes, written as flag groups of
// literals and back-references (levels 1 to 6), through two adaptive Huffman trees
// (levels 7 to 9), or stored (level 0).
#include <cstdint>
#include <vector>

#include "vex/core/compress.h"

namespace Vex {

class LZSSCompress : public Compressor {
public:
    LZSSCompress() = default;

    // Writes the stream for length bytes of in; the level is taken unsigned and limited to
    // 9. A coded form that cannot be written falls back to the stored form; false only when
    // the stored form cannot be written either.
    bool Compress(CompressSlave& out, CompressSlave& in, uint64_t length, int level) override;
    // Decodes a stream of length bytes. False for an empty or damaged stream or a failed
    // write; what was written until then stays in the output.
    bool Decompress(CompressSlave& out, CompressSlave& in, uint64_t length) override;
    void ReleaseBuffers() override;

    int Level() const { return level_; }

private:
    bool Code(CompressWriteCursor& out, const uint8_t* data, uint32_t length, int level, int window);

    int level_ = 5;
    int window_ = 0;
    std::vector<uint8_t> input_;
    std::vector<int32_t> tables_;
};

} // namespace Vex
