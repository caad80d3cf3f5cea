// Decodes arbitrary bytes as an LZSS stream with a 1 MB output cap, through the block helper
// and through the slave interface with a small write cursor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/compress/lzss_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> out(1 << 20);
    Vex::LZSSCompress coder;
    int64_t n = coder.DecompressBlock(out.data(), out.size(), data, size);
    if (n > static_cast<int64_t>(out.size())) __builtin_trap();
    // A small capacity makes the cap trip in the middle of back-references and runs.
    size_t small = size % 4096;
    Vex::MemorySlave in(data, size);
    Vex::MemorySlave sink(out.data(), small, 0);
    coder.Decompress(sink, in, size);
    if (sink.Tell() > small) __builtin_trap();
    return 0;
}
