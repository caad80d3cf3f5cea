// Checking generated configs against the default kind schema, beside reading the same
// configs into chunk trees without the schema: the ratio is the schema's cost per config.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "core/soup/text_soup.h"
#include "vex/base/thread.h"

namespace {

constexpr int kConfigs = 10000;

// The configs repeat in a cycle of four: plain scenery, track, bridge with a height, and scenery
// with the trackside lines. The texts depend on the index alone, so both benchmarks work on
// identical input.
std::vector<std::string> GeneratedConfigs() {
    static const char* const kinds[] = {"scenery", "track", "bridge", "scenery"};
    std::vector<std::string> out;
    out.reserve(kConfigs);
    for (int i = 0; i < kConfigs; ++i) {
        std::string text = "kuid <kuid:1000:" + std::to_string(i) + ">\n";
        text += "username \"asset " + std::to_string(i) + "\"\n";
        text += std::string("kind \"") + kinds[i % 4] + "\"\n";
        text += "korval-build 3.1\n";
        // Bridges take the heights 1, -1 and 0 in turn: config 2 gives 2 % 3 - 1 = 1, config 6
        // gives -1 and config 10 gives 0.
        if (i % 4 == 2) text += "height " + std::to_string((i % 3) - 1) + "\n";
        if (i % 4 == 3) text += "trackside 1.5\ntype \"trackside\"\n";
        text += "light 1\nseasons \"summer;winter\"\nwidth 4.5\n";
        text += "mesh-table\n{\n  default\n  {\n    mesh \"m" + std::to_string(i) + ".im\"\n  }\n}\n";
        out.push_back(std::move(text));
    }
    return out;
}

// The data manager on a throw-away copy of the project's data folder (its personal details
// are written back at shut-down).
class DataFolder {
public:
    // The source folder is found from the path this file was compiled under, so the source tree
    // must still be there at run time. Leftovers are removed first because the copy throws on a
    // file that already exists, and the parent folder is created because the copy makes only the
    // last level.
    DataFolder() {
        const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path() / "KexData";
        folder_ = std::filesystem::temp_directory_path() / ("kind-schema-bench-" + std::to_string(Vex::Thread::GetProcessId()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy(source, folder_ / "KexData", std::filesystem::copy_options::recursive);
        KexLib::DataManager::CreateInstance((folder_ / "KexData").c_str(), "");
        KexLib::ErrorHandler::Create();
        KexLib::DataManager::Instance()->BuildKindSchema();
    }
    // The folder goes last, since destroying the data manager still writes into it.
    ~DataFolder() {
        KexLib::ErrorHandler::Destroy();
        KexLib::DataManager::Destroy();
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
};

// Both benchmarks read through this function, so the difference between them is the checking and
// its error handling.
ACSChunkRef Read(const std::string& text) {
    ACSChunkRef tree;
    ReadTextSoupBytes(tree, text.data(), text.size(), true);
    return tree;
}

void BM_ReadConfigs(benchmark::State& state) {
    const auto configs = GeneratedConfigs();
    for (auto _ : state) {
        size_t children = 0;
        for (const std::string& text : configs) children += Read(text).GetChildCount();
        benchmark::DoNotOptimize(children);
    }
    state.SetItemsProcessed(state.iterations() * kConfigs);
}
BENCHMARK(BM_ReadConfigs)->Unit(benchmark::kMillisecond);

void BM_ReadAndCheckConfigs(benchmark::State& state) {
    const auto configs = GeneratedConfigs();
    // Made before the loop, so copying the folder and building the schema are not timed. The
    // library may call this function several times while it settles the iteration count, and each
    // call sets the folder up anew.
    DataFolder data;
    for (auto _ : state) {
        size_t passed = 0;
        for (const std::string& text : configs) {
            // Cleared for each config so that messages from earlier ones don't pile up over the
            // run; the clearing is part of the measured time.
            KexLib::ErrorHandler::Instance()->Clear();
            KexLib::Container top;
            passed += top.Validate(Read(text)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * kConfigs);
}
BENCHMARK(BM_ReadAndCheckConfigs)->Unit(benchmark::kMillisecond);

} // namespace
