// Loading a binary soup with many children and reading it by index and by name; the
// figures must grow linearly with the child count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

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
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    auto file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    file->Read(stream);
    return file->GetRoot();
}

void BM_BinarySoupLoadAndWalk(benchmark::State& state) {
    const auto bytes = WrittenFile(state.range(0));
    for (auto _ : state) {
        ACSChunkRef root = Load(bytes);
        size_t total = 0;
        const uint32_t count = root.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) total += root.GetString(root.GetChildName(i)).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(state.range(0));
}

void BM_BinarySoupRewrite(benchmark::State& state) {
    const auto bytes = WrittenFile(state.range(0));
    for (auto _ : state) {
        ACSChunkRef root = Load(bytes);
        root.SetString("key-0", "changed");
        TBuffer out;
        WriteBinarySoup(root, out);
        benchmark::DoNotOptimize(out.GetBuffer()->Length());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_BinarySoupLoadAndWalk)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
BENCHMARK(BM_BinarySoupRewrite)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
