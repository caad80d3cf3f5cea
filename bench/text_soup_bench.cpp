// Reading and writing a keyword dump in the text form: one entry per asset, named by its
// KUID, holding its ";"-joined words. Every figure must grow linearly with the entry count;
// the file figures stand beside a plain copy of the same bytes, measured in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vex/base/atomic_file.h"
#include "core/soup/soup_file.h"
#include "core/streams/stream.h"
#include "core/soup/text_soup.h"
#include "vex/base/buffer.h"
#include "vex/base/file_system.h"

namespace {

ACSChunkRef KeywordDump(int64_t n) {
    static const char* const kWords[] = {"station", "brick", "victorian", "platform", "canopy", "red", "lamp", "rural"};
    ACSChunkRef root;
    for (int64_t i = 0; i < n; ++i) {
        const KUID kuid(static_cast<int32_t>(100000 + i % 5000), static_cast<int32_t>(i), static_cast<int32_t>(i % 3));
        std::string words = "asset " + std::to_string(i);
        for (int w = 0; w < 5; ++w) words += std::string(";") + kWords[(i + w * 3) % 8];
        root.SetString(kuid.ToTagText(), words);
    }
    return root;
}

std::string TextOf(const ACSChunkRef& tree) {
    std::string text;
    AppendSoupText(tree, text);
    return text;
}

struct TempFolder {
    TempFolder() {
        char tmpl[] = "/tmp/korval-bench-soup-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() { Vex::FileOps::Prune(path); }
    std::string path;
};

void BM_TextSoupWrite(benchmark::State& state) {
    const ACSChunkRef tree = KeywordDump(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        TBuffer stream;
        WriteSoupText(tree, stream);
        bytes += stream.GetBuffer()->Length();
    }
    state.SetBytesProcessed(bytes);
    state.SetComplexityN(state.range(0));
}

void BM_TextSoupRead(benchmark::State& state) {
    const std::string text = TextOf(KeywordDump(state.range(0)));
    TBuffer stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        stream.Seek(0, 0);
        ACSChunkRef tree;
        ReadTextSoup(tree, stream, false);
        benchmark::DoNotOptimize(tree.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_TextSoupLoadFile(benchmark::State& state) {
    TempFolder folder;
    const std::string path = folder.path + "/KeywordsDump.dat";
    const std::string text = TextOf(KeywordDump(state.range(0)));
    Vex::WriteWholeFile(path, text.data(), text.size());
    for (auto _ : state) {
        ACSChunkRef tree;
        if (!LoadSoupFile(tree, nullptr, path.c_str(), "txt")) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(tree.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Saving writes a temporary file, syncs it and renames it over the target.
void BM_TextSoupSaveFile(benchmark::State& state) {
    TempFolder folder;
    const std::string path = folder.path + "/KeywordsBackup.dat";
    const ACSChunkRef tree = KeywordDump(state.range(0));
    const size_t size = TextOf(tree).size();
    for (auto _ : state) {
        if (!SaveSoupFile(tree, nullptr, path.c_str(), "txt")) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Copies the keyword dump's bytes from one file to another, `write` doing the writing.
template <class Write>
void CopyDumpFile(benchmark::State& state, Write write) {
    TempFolder folder;
    const std::string from = folder.path + "/from.dat";
    const std::string to = folder.path + "/to.dat";
    const std::string text = TextOf(KeywordDump(state.range(0)));
    Vex::WriteWholeFile(from, text.data(), text.size());
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        FILE* in = std::fopen(from.c_str(), "rb");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        if (!write(to, buffer.data(), got)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The same bytes read from one file and written to another with stdio, no sync.
void BM_PlainFileCopy(benchmark::State& state) {
    CopyDumpFile(state, [](const std::string& to, const char* data, size_t size) {
        FILE* out = std::fopen(to.c_str(), "wb");
        const bool ok = out && std::fwrite(data, 1, size, out) == size;
        if (out) std::fclose(out);
        return ok;
    });
}

// The same bytes read and then written the way a save writes them: temporary file, sync, rename.
void BM_AtomicFileCopy(benchmark::State& state) {
    CopyDumpFile(state, [](const std::string& to, const char* data, size_t size) { return Vex::WriteWholeFile(to, data, size); });
}

} // namespace

BENCHMARK(BM_TextSoupWrite)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TextSoupRead)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TextSoupLoadFile)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSoupSaveFile)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileCopy)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicFileCopy)->Arg(100000)->Unit(benchmark::kMillisecond);
