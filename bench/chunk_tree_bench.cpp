// Building, reading and rewriting one container with many named children; every figure
// must grow linearly with the child count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/soup/acs_chunk_ref.h"

namespace {

// The names are made before timing starts, so formatting the numbers does not count in the
// figures.
std::vector<Vex::PString> MakeNames(int64_t n) {
    std::vector<Vex::PString> names;
    names.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) names.emplace_back("key-" + std::to_string(i));
    return names;
}

// Gives the children the values 0 to n-1 in name order. The names are distinct, so each call adds
// a child and none replaces one.
ACSChunkRef Build(const std::vector<Vex::PString>& names) {
    ACSChunkRef root;
    int32_t v = 0;
    for (const auto& name : names) root.SetInt(name, v++);
    return root;
}

void BM_ChunkTreeBuild(benchmark::State& state) {
    const auto names = MakeNames(state.range(0));
    for (auto _ : state) {
        // The container is also destroyed within the iteration, so the figure covers building and
        // freeing.
        ACSChunkRef root = Build(names);
        benchmark::DoNotOptimize(root.Get());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ChunkTreeReadByName(benchmark::State& state) {
    const auto names = MakeNames(state.range(0));
    ACSChunkRef root = Build(names);
    for (auto _ : state) {
        // 64 bits are needed: for 100,000 children the values 0 to 99,999 add up to 4,999,950,000.
        int64_t sum = 0;
        for (const auto& name : names) sum += root.GetInt(name, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ChunkTreeWalkByIndex(benchmark::State& state) {
    const auto names = MakeNames(state.range(0));
    ACSChunkRef root = Build(names);
    for (auto _ : state) {
        size_t bytes = 0;
        const uint32_t count = root.GetChildCount();
        // Each step needs a name by index and then a child by name; if either searched from the
        // start, the total would grow with the square of the count.
        for (uint32_t i = 0; i < count; ++i) bytes += static_cast<size_t>(root->GetChild(root.GetChildName(i))->GetSize());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetComplexityN(state.range(0));
}

// Setting every existing name again: each setter removes from the middle and appends.
void BM_ChunkTreeReplaceAll(benchmark::State& state) {
    const auto names = MakeNames(state.range(0));
    ACSChunkRef root = Build(names);
    // Runs on across rounds: with 1,024 children the first round sets 0 to 1,023 again, as built,
    // and the second starts at 1,024. The child count stays the same throughout.
    int32_t v = 0;
    for (auto _ : state) {
        for (const auto& name : names) root.SetInt(name, v++);
        benchmark::DoNotOptimize(root.Get());
    }
    state.SetComplexityN(state.range(0));
}

// A deep copy of the whole container, which fetches every child by name.
void BM_ChunkTreeCopy(benchmark::State& state) {
    const auto names = MakeNames(state.range(0));
    ACSChunkRef root = Build(names);
    for (auto _ : state) {
        // A new target each time, so no round copies over the children of the one before.
        ACSChunkRef copy;
        copy.AssignCopyOf(root);
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// The sizes are 1,024, 4,096, 16,384, 65,536 and finally 100,000. Complexity fits a growth curve
// to the times, using the count each benchmark reports through SetComplexityN.
BENCHMARK(BM_ChunkTreeBuild)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
BENCHMARK(BM_ChunkTreeReadByName)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
BENCHMARK(BM_ChunkTreeWalkByIndex)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
BENCHMARK(BM_ChunkTreeReplaceAll)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
BENCHMARK(BM_ChunkTreeCopy)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();
