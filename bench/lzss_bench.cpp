// LZSS level 9 and its decoder beside zlib level 9 and inflate, on one generated mixed
// corpus: config text, mesh-like binary and image-like data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/compress/lzss_compress.h"
#include "core/compress/lzss_test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The corpus, compressed in blocks of 1 MB the way package entries are: 12 MB of each kind
// (kind 0 is all of them; 1 text, 2 mesh, 3 image).
struct Corpus {
    std::vector<Bytes> blocks;
    // Sum of the uncompressed block sizes. The cases report their throughput against it, whether
    // they pack or unpack.
    size_t bytes = 0;
    explicit Corpus(int kind) {
        using namespace Vex::LZSSTestData;
        const size_t block = 1 << 20;
        // With kind 0 the three generators take turns, so the blocks begin with text 100, mesh
        // 200, image 300, text 101, mesh 201 and image 301, and there are 36 of them. A single
        // kind gets 12 blocks, made by the same calls with the same arguments.
        for (uint32_t i = 0; i < 12; ++i) {
            if (kind == 0 || kind == 1) blocks.push_back(Text(block, 100 + i));
            if (kind == 0 || kind == 2) blocks.push_back(Mesh(block, 200 + i));
            if (kind == 0 || kind == 3) blocks.push_back(Image(block, 300 + i));
        }
        for (const Bytes& b : blocks) bytes += b.size();
    }
};

// The first call builds all four corpora, whatever the kind, and they live until the program ends.
// The kind indexes the array directly, so it must be 0 to 3. The cases call this before their
// timing loop, which keeps the generating out of the measured time.
const Corpus& TheCorpus(int kind = 0) {
    static const Corpus corpora[4] = {Corpus(0), Corpus(1), Corpus(2), Corpus(3)};
    return corpora[kind];
}

// Compresses each block on its own, so stream i decodes to block i of the same corpus; the
// decoding cases rely on that pairing.
std::vector<Bytes> LZSSStreams(int kind = 0) {
    std::vector<Bytes> out;
    Vex::LZSSCompress coder;
    for (const Bytes& b : TheCorpus(kind).blocks) {
        // The buffer is larger than the input, to leave room for data that does not shrink: a
        // block of 1,048,576 bytes gets 1,179,712. The resize then cuts it to the length that
        // CompressBlock returns.
        Bytes s(b.size() + b.size() / 8 + 64);
        s.resize(coder.CompressBlock(s.data(), s.size(), b.data(), b.size(), 9));
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<Bytes> ZlibStreams(int kind = 0) {
    std::vector<Bytes> out;
    for (const Bytes& b : TheCorpus(kind).blocks) {
        // compress2 takes n as the room in the buffer and overwrites it with the compressed
        // length, so the buffer can be cut to n only after the call. compressBound gives the
        // worst-case size for this input.
        uLongf n = compressBound(b.size());
        Bytes s(n);
        compress2(s.data(), &n, b.data(), b.size(), 9);
        s.resize(n);
        out.push_back(std::move(s));
    }
    return out;
}

// The streams of each corpus kind, made once for all the decoding cases.
const std::vector<Bytes>& KeptLZSSStreams(int kind) {
    static std::vector<Bytes> kept[4];
    if (kept[kind].empty()) kept[kind] = LZSSStreams(kind);
    return kept[kind];
}

const std::vector<Bytes>& KeptZlibStreams(int kind) {
    static std::vector<Bytes> kept[4];
    if (kept[kind].empty()) kept[kind] = ZlibStreams(kind);
    return kept[kind];
}

size_t Total(const std::vector<Bytes>& v) {
    size_t n = 0;
    for (const Bytes& b : v) n += b.size();
    return n;
}

void BM_LZSSCompressLevel9(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    size_t packed = 0;
    // Each iteration packs the whole mixed corpus, allocation of the output buffers included. The
    // last pass supplies the packed_MB counter.
    for (auto _ : state) packed = Total(LZSSStreams());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
    state.counters["plain_MB"] = double(c.bytes) / 1e6;
    state.counters["packed_MB"] = double(packed) / 1e6;
}

void BM_ZlibCompressLevel9(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    size_t packed = 0;
    for (auto _ : state) packed = Total(ZlibStreams());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
    state.counters["plain_MB"] = double(c.bytes) / 1e6;
    state.counters["packed_MB"] = double(packed) / 1e6;
}

// Decodes the streams of one kind into the same buffer again and again. The streams are fetched
// before the loop, so compressing them on first use is not timed.
void BM_LZSSDecompress(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Corpus& c = TheCorpus(kind);
    const std::vector<Bytes>& streams = KeptLZSSStreams(kind);
    Bytes out(1 << 20);
    Vex::LZSSCompress coder;
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            int64_t n = coder.DecompressBlock(out.data(), out.size(), streams[i].data(), streams[i].size());
            if (n != int64_t(c.blocks[i].size())) state.SkipWithError("bad stream");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
}

void BM_ZlibInflate(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Corpus& c = TheCorpus(kind);
    const std::vector<Bytes>& streams = KeptZlibStreams(kind);
    Bytes out(1 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            // uncompress reads the room in the buffer from n and leaves the decoded length there,
            // so n is set anew for each stream. Otherwise a short block would shrink the room
            // offered to the next one.
            uLongf n = out.size();
            if (uncompress(out.data(), &n, streams[i].data(), streams[i].size()) != Z_OK ||
                n != c.blocks[i].size())
                state.SkipWithError("bad stream");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
}

// Both decoders over the whole corpus in turn, pass after pass, so that a slow spell of the
// machine falls on both alike; each pass runs its blocks back to back as the plain cases do.
// The counters give each one's throughput and their ratio.
void BM_DecompressRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Corpus& c = TheCorpus();
    const std::vector<Bytes>& lzss = KeptLZSSStreams(0);
    const std::vector<Bytes>& zlib = KeptZlibStreams(0);
    Bytes out(1 << 20);
    Vex::LZSSCompress coder;
    // The library's own timer covers both decoders together, so each one's share is added up here
    // from the three clock readings of a pass.
    Clock::duration lzssTime{}, zlibTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            int64_t n = coder.DecompressBlock(out.data(), out.size(), lzss[i].data(), lzss[i].size());
            if (n != int64_t(c.blocks[i].size())) state.SkipWithError("bad stream");
        }
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            uLongf m = out.size();
            if (uncompress(out.data(), &m, zlib[i].data(), zlib[i].size()) != Z_OK || m != c.blocks[i].size())
                state.SkipWithError("bad stream");
        }
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        lzssTime += t1 - t0;
        zlibTime += t2 - t1;
    }
    // Each decoder unpacks the whole corpus once per pass, so both rates share this byte count and
    // it cancels out in the ratio: 2 s for LZSS against 4 s for zlib gives 2.0. Values above 1
    // mean that LZSS is faster.
    const double bytes = double(state.iterations()) * double(c.bytes);
    const double lzssRate = bytes / std::chrono::duration<double>(lzssTime).count() / 1e6;
    const double zlibRate = bytes / std::chrono::duration<double>(zlibTime).count() / 1e6;
    state.counters["lzss_MBps"] = lzssRate;
    state.counters["zlib_MBps"] = zlibRate;
    state.counters["ratio"] = lzssRate / zlibRate;
}

BENCHMARK(BM_LZSSCompressLevel9)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibCompressLevel9)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Argument: the corpus kind (0 mixed, 1 text, 2 mesh, 3 image); each beside the other.
BENCHMARK(BM_LZSSDecompress)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0);
BENCHMARK(BM_DecompressRatio)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_LZSSDecompress)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(1);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(1);
BENCHMARK(BM_LZSSDecompress)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(2);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(2);
BENCHMARK(BM_LZSSDecompress)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(3);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(3);

} // namespace
