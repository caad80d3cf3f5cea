// Loading a binary soup with many children and reading it by index and by name; the
// figures must grow linearly with the child count. The load-and-walk figure stands beside a
// plain copy of the same file's bytes, measured in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"
#include "vex/base/file_system.h"

namespace {

// Builds a flat container of n string children, "key-0" onwards, and returns its serialised bytes.
// They are copied out because the stream is local to this function.
std::vector<uint8_t> WrittenFile(int64_t n) {
    ACSChunkRef root;
    for (int64_t i = 0; i < n; ++i) root.SetString(Vex::PString("key-" + std::to_string(i)), "value");
    TBuffer stream;
    WriteBinarySoup(root, stream);
    const Vex::DynamicBuffer* b = stream.GetBuffer();
    return std::vector<uint8_t>(b->Data(), b->Data() + b->Length());
}

ACSChunkRef Load(const std::vector<uint8_t>& bytes) {
    TBuffer stream;
    // The length is narrowed to 32 bits, so the file has to stay below 2 GiB.
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, so without going back the reader would start after
    // the last byte.
    stream.Seek(0, 0);
    auto file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    file->Read(stream);
    // The file object goes out of scope here, so callers depend on the returned reference to keep
    // the tree alive.
    return file->GetRoot();
}

void BM_BinarySoupLoadAndWalk(benchmark::State& state) {
    const auto bytes = WrittenFile(state.range(0));
    for (auto _ : state) {
        ACSChunkRef root = Load(bytes);
        size_t total = 0;
        const uint32_t count = root.GetChildCount();
        // Goes from index to name and from name to value, so a linear search in either step would
        // make the walk quadratic.
        for (uint32_t i = 0; i < count; ++i) total += root.GetString(root.GetChildName(i)).size();
        benchmark::DoNotOptimize(total);
    }
    // Counts file bytes, as the plain copy does, so the two throughput figures can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.SetComplexityN(state.range(0));
}

// The same file's bytes read from one file and written to another with stdio, no sync.
void BM_BinarySoupPlainFileCopy(benchmark::State& state) {
    const auto bytes = WrittenFile(state.range(0));
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/korval-bench-binary-XXXXXX";
    const std::string folder = mkdtemp(tmpl);
    const std::string from = folder + "/from.cdp";
    const std::string to = folder + "/to.cdp";
    FILE* seed = std::fopen(from.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), seed);
    std::fclose(seed);
    // Sized to the whole file, so one read suffices, and allocated outside the timed loop.
    std::vector<char> buffer(bytes.size());
    for (auto _ : state) {
        FILE* in = std::fopen(from.c_str(), "rb");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        // Opening for writing truncates the file, so each round writes it in full.
        FILE* out = std::fopen(to.c_str(), "wb");
        if (!out || std::fwrite(buffer.data(), 1, got, out) != got) state.SkipWithError("write failed");
        if (out) std::fclose(out);
    }
    Vex::FileOps::Prune(folder);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_BinarySoupRewrite(benchmark::State& state) {
    const auto bytes = WrittenFile(state.range(0));
    for (auto _ : state) {
        ACSChunkRef root = Load(bytes);
        // One value changes, yet the whole tree is loaded and written again, so the cost follows
        // the child count.
        root.SetString("key-0", "changed");
        TBuffer out;
        WriteBinarySoup(root, out);
        benchmark::DoNotOptimize(out.GetBuffer()->Length());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Runs 1,000, 10,000, 100,000 and 1,000,000 children; the plain copy below uses 100,000, which is
// one of these sizes.
BENCHMARK(BM_BinarySoupLoadAndWalk)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();
BENCHMARK(BM_BinarySoupPlainFileCopy)->Arg(100000);
BENCHMARK(BM_BinarySoupRewrite)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
