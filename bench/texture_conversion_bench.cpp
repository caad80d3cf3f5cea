// "compresstexture" on a generated folder of 16 descriptions (1024x1024 opaque images, DXT1 at
// the highest quality) through the conversion jobs and the four workers, beside the same
// descriptions compressed one after another on this thread. Each case reports the growth of
// the process's peak resident memory during its run, in decoded images (4 bytes a pixel).
// KORVAL_TEXTURE_BENCH_SIDE sets another image side. Run each case once:
//   korval_bench --benchmark_filter=TextureConversion
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vex/base/atomic_file.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "media/texture/compress_ascii_resource.h"
#include "media/texture/convert_folder_textures.h"
#include "media/texture/texture_test_files.h"
#include "vex/assets/resource_database.h"
#include "vex/base/file.h"

namespace {

constexpr int kCount = 16;

uint32_t Side() {
    const char* text = std::getenv("KORVAL_TEXTURE_BENCH_SIDE");
    const int side = text ? std::atoi(text) : 1024;
    return side >= 64 && side <= 4096 ? static_cast<uint32_t>(side) : 1024;
}

// Peak resident memory of the process in kB ("VmHWM"), after an optional reset.
int64_t PeakKb(bool reset) {
    if (reset) {
        Vex::File clear;
        if (clear.Open("/proc/self/clear_refs", Vex::File::ModeWrite) == 0) clear.Write("5", 1);
    }
    Vex::File status;
    if (status.Open("/proc/self/status", 0) != 0) return 0;
    std::string text(8192, '\0');
    text.resize(static_cast<size_t>(std::max(0, status.Read(text.data(), 8192))));
    const size_t at = text.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 6);
}

struct Folder {
    std::string root = "/tmp/korval-texture-bench-" + std::to_string(std::rand());
    std::string folder = root + "/local/tex";
    Folder() {
        Vex::FileOps::Md(folder);
        const uint32_t side = Side();
        for (int i = 0; i < kCount; ++i) {
            const std::string name = "t" + std::to_string(i);
            std::vector<uint32_t> px = TextureTestFiles::Pattern(side, side, 255);
            for (uint32_t& p : px) p ^= uint32_t(i) * 0x010203u;
            TextureTestFiles::Write(folder + "/" + name + ".bmp", TextureTestFiles::Bmp(side, side, px, false));
            TextureTestFiles::Write(folder + "/" + name + ".texture.txt", "Primary=" + name + ".bmp\n");
        }
        SetDataPath(root.c_str());
    }
    ~Folder() {
        SetDataPath("");
        Vex::FileOps::Prune(root);
    }
};

void Report(benchmark::State& state, int64_t before, int64_t after) {
    const double image = double(Side()) * Side() * 4 / 1024;
    state.counters["peak_growth_images"] = double(after - before) / image;
    state.counters["peak_growth_MB"] = double(after - before) / 1024;
}

void BM_TextureConversionFolder(benchmark::State& state) {
    Folder folder;
    int64_t before = 0, after = 0;
    for (auto _ : state) {
        before = PeakKb(true);
        ResultsLog log;
        if (ConvertFolderTextures(Vex::PString(), folder.folder.c_str(), log) != 2) state.SkipWithError("conversion failed");
        after = PeakKb(false);
    }
    Report(state, before, after);
}

void BM_TextureConversionOneThread(benchmark::State& state) {
    Folder folder;
    int64_t before = 0, after = 0;
    for (auto _ : state) {
        before = PeakKb(true);
        Vex::ResourceDatabase database("local", folder.root + "/local");
        Vex::Options options("-Automip=none -Compression=auto");
        for (int i = 0; i < kCount; ++i) {
            // The same resource the job makes, read from the description's own name.
            auto* texture = new CompressAsciiResource("tex/t" + std::to_string(i), &database);
            texture->SetSourceFile("tex/t" + std::to_string(i) + ".texture.txt", true);
            bool ok = false;
            {
                texture->SetOptions(&options);
                const std::string out = folder.folder + "/t" + std::to_string(i) + ".texture";
                ok = texture->Lock() == 0 && texture->GetBaseMipLock() && texture->CompressTextureToFile(out.c_str(), true);
                texture->GetMipUnlock();
                texture->Release();
            }
            if (!ok) state.SkipWithError("compression failed");
        }
        after = PeakKb(false);
    }
    Report(state, before, after);
}

} // namespace

BENCHMARK(BM_TextureConversionFolder)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TextureConversionOneThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
