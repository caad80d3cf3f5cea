// KUID parse and print, and stream round trips. Each benchmark also reports the heap
// allocations per item, which the common paths keep at zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/kuid/kuid.h"
#include "core/streams/stream.h"
#include "core/streams/stream_obfuscated.h"
#include "vex/base/buffer.h"

namespace {
// Atomic because any thread may allocate. Its constant initialiser takes effect before dynamic
// initialisation, so allocations made by static objects at start-up find it ready.
std::atomic<uint64_t> g_allocations{0};
}

// A counting replacement of the global allocator (malloc and free underneath).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
    // The default array form of new forwards here, so arrays are counted too. Relaxed order is
    // enough, as the counter guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of 0, which new must not do, so one byte is asked for
    // instead.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Counts allocations made while the benchmark loop runs.
class AllocationMeter {
public:
    // Takes the starting count, so create the meter after the inputs and directly before the loop:
    // whatever is allocated between here and Report is charged to the items.
    AllocationMeter() : start_(g_allocations.load()) {}
    void Report(benchmark::State& state, int64_t itemsPerIteration) {
        const double items = static_cast<double>(state.iterations()) * itemsPerIteration;
        // With 10 iterations of 1,000 items, 5,000 allocations show as 0.5. The right side is
        // evaluated before the left, so the counter entry made by the subscript isn't included.
        state.counters["allocs/item"] = static_cast<double>(g_allocations.load() - start_) / items;
        state.SetItemsProcessed(static_cast<int64_t>(items));
    }

private:
    uint64_t start_;
};

std::vector<std::string> TagTexts(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // Every third KUID has 0 as its third number and the others stay within 0 to 127: index 1
        // gives (100037, 1011, 1) and index 3 gives (100111, 1033, 0).
        const KUID k(100000 + i * 37, 1000 + i * 11, i % 3 == 0 ? 0 : i % 128);
        texts.emplace_back(k.ToTagText().c_str());
    }
    return texts;
}

void BM_KuidParse(benchmark::State& state) {
    const bool strict = state.range(0) != 0;
    const std::vector<std::string> texts = TagTexts(1000);
    AllocationMeter meter;
    for (auto _ : state) {
        for (const std::string& t : texts) benchmark::DoNotOptimize(KUID::Parse(t.c_str(), strict));
    }
    meter.Report(state, static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_KuidParse)->Arg(1)->Arg(0)->ArgName("strict");

void BM_KuidParseLenientBare(benchmark::State& state) {
    std::vector<std::string> texts;
    // Gives bare number pairs without the tag, such as "1954:2" for index 2, which are parsed with
    // strict off.
    for (int i = 0; i < 1000; ++i) texts.push_back(std::to_string(i * 977) + ":" + std::to_string(i));
    AllocationMeter meter;
    for (auto _ : state) {
        for (const std::string& t : texts) benchmark::DoNotOptimize(KUID::Parse(t.c_str(), false));
    }
    meter.Report(state, static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_KuidParseLenientBare);

void BM_KuidTagText(benchmark::State& state) {
    std::vector<KUID> kuids;
    for (int i = 0; i < 1000; ++i) kuids.emplace_back(100000 + i * 37, 1000 + i * 11, i % 3 == 0 ? 0 : i % 128);
    for (const KUID& k : kuids) benchmark::DoNotOptimize(k.ToTagText());  // interned once, as an index does
    AllocationMeter meter;
    for (auto _ : state) {
        for (const KUID& k : kuids) benchmark::DoNotOptimize(k.ToTagText());
    }
    meter.Report(state, static_cast<int64_t>(kuids.size()));
}
BENCHMARK(BM_KuidTagText);

void BM_KuidCompactText(benchmark::State& state) {
    std::vector<KUID> kuids;
    for (int i = 0; i < 1000; ++i) kuids.emplace_back(100000 + i * 37, 1000 + i * 11, 0);
    AllocationMeter meter;
    for (auto _ : state) {
        for (const KUID& k : kuids) benchmark::DoNotOptimize(k.ToCompactText());
    }
    meter.Report(state, static_cast<int64_t>(kuids.size()));
}
BENCHMARK(BM_KuidCompactText);

// 100,000 KUIDs written to a memory stream and read back, as an index body carries them.
void BM_StreamKuidRoundTrip(benchmark::State& state) {
    constexpr int kCount = 100000;
    Vex::DynamicBuffer memory(kCount * 8);
    TBuffer stream(&memory);
    AllocationMeter meter;
    for (auto _ : state) {
        // Each pass refills the same stream, which keeps the making of the stream and its memory
        // outside the meter.
        stream.Truncate();
        // The third number wraps at 128: index 130 writes (130, 390, 2).
        for (int i = 0; i < kCount; ++i) KUID(i, i * 3, i & 127).Write(stream);
        // Writing leaves the position at the end, so it must go back to the start before the
        // reads.
        stream.Seek(0, 0);
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(KUID::Read(stream));
    }
    // An item is one KUID both written and read, so the allocations of the two directions are
    // added together.
    meter.Report(state, kCount);
}
BENCHMARK(BM_StreamKuidRoundTrip)->Unit(benchmark::kMillisecond);

// Records of a few words and short strings, the shape of an index record.
void BM_StreamRecordRoundTrip(benchmark::State& state) {
    constexpr int kCount = 10000;
    // Made before the meter, so creating the name isn't counted, only writing and reading it.
    const Vex::PString name("Some asset name");
    Vex::DynamicBuffer memory(kCount * 64);
    TBuffer stream(&memory);
    AllocationMeter meter;
    for (auto _ : state) {
        stream.Truncate();
        for (int i = 0; i < kCount; ++i) {
            // The read loop below must take the four values in this same order and with the
            // matching calls, as each read continues where the last one stopped.
            KUID(i, i, 0).Write(stream);
            stream.WriteInt32(i);
            stream.WritePString(name);
            stream.WriteString("short text");
        }
        stream.Seek(0, 0);
        for (int i = 0; i < kCount; ++i) {
            benchmark::DoNotOptimize(KUID::Read(stream));
            uint32_t v = 0;
            stream.ReadInt32(v);
            benchmark::DoNotOptimize(stream.ReadPString());
            benchmark::DoNotOptimize(stream.ReadString());
        }
    }
    meter.Report(state, kCount);
}
BENCHMARK(BM_StreamRecordRoundTrip)->Unit(benchmark::kMillisecond);

// An index-sized body (1 MiB) through the obfuscating stream and back, in 64-byte pieces.
void BM_ObfuscatedRoundTrip(benchmark::State& state) {
    constexpr int32_t kBytes = 1 << 20;
    std::vector<char> piece(64, 'x'), back(64);
    Vex::DynamicBuffer memory(kBytes + 16);
    TBuffer inner(&memory);
    AllocationMeter meter;
    for (auto _ : state) {
        inner.Truncate();
        // A new writer and a new reader are attached in each pass, so their set-up is part of the
        // measured time and of the allocation count.
        TStreamObfuscated w;
        w.Attach(true, &inner, 1);
        for (int32_t at = 0; at < kBytes; at += 64) w.Write(piece.data(), 64);
        // Rewound before the reader attaches, so that it starts where the writer did. The reader
        // is given the same last argument as the writer.
        inner.Seek(0, 0);
        TStreamObfuscated r;
        r.Attach(false, &inner, 1);
        for (int32_t at = 0; at < kBytes; at += 64) r.Read(back.data(), 64);
        benchmark::DoNotOptimize(back.data());
    }
    // Here an item is a whole pass, so the figure is allocations per 1 MiB round trip and not per
    // 64-byte piece.
    meter.Report(state, 1);
    // Doubled because each pass both writes and reads the body. The cast keeps the product in 64
    // bits; at 2,097,152 bytes a pass, 32 signed bits would overflow at 1,024 iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 2);
}
BENCHMARK(BM_ObfuscatedRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
