// Validating a fixed sample of the generated library (bench/validate_library.h) in process,
// from the asset database's validation entry on as "validate <KUID>" reaches it, beside in the
// same run the parts it is made of:
//   - decoding every texture image of the sample whole through the bitmap decoders, which is
//     what loading the textures for drawing costs;
//   - reading only the sizes of those images from their headers, which is what the texture
//     description check does;
//   - loading every mesh of the sample through the mesh resource type (file read, chunk
//     readers, materials and their texture look-ups), as the mesh check does.
// A share is a part's time over the validation's time for the same assets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_settings.h"
#include "app/app_state.h"
#include "assetdb/records/validate_asset.h"
#include "bench/validate_library.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/validation_registration.h"
#include "core/app_context.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_resources.h"
#include "media/plugins/engine_plugins.h"
#include "vex/assets/resource_database.h"
#include "vex/assets/resource_system.h"
#include "vex/base/bitmap.h"
#include "vex/base/image_size.h"
#include "vex/base/thread.h"
#include "vex/core/os.h"
#include "vex/core/plugin.h"
#include "vex/scene/render_kernel.h"

namespace {

// KORVAL_VALIDATE_ASSETS picks another sample size.
const int kAssets = BenchSetting("KORVAL_VALIDATE_ASSETS", 200);

// The sample in a throw-away content root, with the content library started on a copy of
// the project's data folder the way the program starts it.
class Library {
public:
    Library() {
        const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path() / "KexData";
        root_ = std::filesystem::temp_directory_path() / ("validate-library-bench-" + std::to_string(Vex::Thread::GetProcessId()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::copy(source, root_ / "bin" / "KexData", std::filesystem::copy_options::recursive);
        KorvalBench::LibraryOptions options;
        options.assets = kAssets;
        assets = KorvalBench::GenerateLibrary(root_.string(), options);

        KexLib::ErrorHandler::Create();
        RegisterContentValidation();
        KexLib::DataManager::CreateInstance((root_ / "bin" / "KexData/").c_str(), "");
        app_.os = new Vex::OS("Korval Util", "-NullRender -LogFile=/dev/null");
        app_.resourceSystem = new Vex::ResourceSystem;
        app_.renderKernel = new Vex::RenderKernel(nullptr, 8.0f);
        Vex::PluginSystem::Gather(&VexGetPlugins);
        app_.os->Init();
        app_.renderKernel->Init(app_.os);
        KexLib::DataManager::Instance()->AttachApplication(app_);
        KexLib::DataManager::Instance()->RegisterKorvalBumpVertexType();
        SetDataPath(root_.c_str());
        SetMainThread();
    }
    ~Library() {
        KexLib::DataManager::Instance()->UnregisterKorvalBumpVertexType();
        KexLib::DataManager::Destroy();
        KexLib::ErrorHandler::Destroy();
        SetDataPath("");
        delete app_.renderKernel;
        std::filesystem::remove_all(root_);
    }

    Vex::RenderKernel* Kernel() const { return app_.renderKernel; }

    std::vector<KorvalBench::GeneratedAsset> assets;

private:
    std::filesystem::path root_;
    AppContext app_;
};

Library& Sample() {
    static Library library;
    return library;
}

void SetCounters(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAssets);
}

void BM_ValidateLibrary(benchmark::State& state) {
    Library& library = Sample();
    for (auto _ : state) {
        int32_t problems = 0;
        for (const KorvalBench::GeneratedAsset& asset : library.assets) {
            ResultsLog log;
            if (!ValidateAsset(Vex::PString(), asset.folder.c_str(), log)) ++problems;
            problems += log.GetErrorCount() + log.GetWarningCount();
        }
        if (problems != 0) state.SkipWithError("the generated library does not validate cleanly");
    }
    SetCounters(state);
}

void BM_DecodeImages(benchmark::State& state) {
    Library& library = Sample();
    for (auto _ : state) {
        uint64_t pixels = 0;
        for (const KorvalBench::GeneratedAsset& asset : library.assets) {
            for (const std::string& image : asset.images) {
                Vex::Bitmap bitmap;
                if (!bitmap.Load(asset.folder + "/" + image)) state.SkipWithError("an image did not decode");
                pixels += uint64_t{bitmap.GetWidth()} * bitmap.GetHeight();
            }
        }
        benchmark::DoNotOptimize(pixels);
    }
    SetCounters(state);
}

void BM_ReadImageSizes(benchmark::State& state) {
    Library& library = Sample();
    for (auto _ : state) {
        uint64_t pixels = 0;
        for (const KorvalBench::GeneratedAsset& asset : library.assets) {
            for (const std::string& image : asset.images) {
                Vex::ImageSize size;
                if (!Vex::ReadImageFileSize(asset.folder + "/" + image, size)) state.SkipWithError("an image header did not read");
                pixels += uint64_t{size.width} * size.height;
            }
        }
        benchmark::DoNotOptimize(pixels);
    }
    SetCounters(state);
}

void BM_LoadMeshes(benchmark::State& state) {
    Library& library = Sample();
    Vex::CreateEnginePlugins();
    const std::string dataFolder(KexLib::DataManager::Instance()->GetDataFolder().View());
    for (auto _ : state) {
        uint64_t faces = 0;
        for (const KorvalBench::GeneratedAsset& asset : library.assets) {
            Vex::ResourceDatabase database(dataFolder, asset.folder);
            for (const std::string& mesh : asset.meshes) {
                Vex::Resource* found = database.Get(mesh, 2);
                auto* resource = dynamic_cast<Vex::KorvalGeometryBaseResource*>(found);
                if (!resource) {
                    if (found) found->Release();
                    state.SkipWithError("a mesh has no mesh resource");
                    continue;
                }
                resource->SetRenderKernel(library.Kernel());
                if (resource->Lock() != 0 || !resource->GetDefinition()) state.SkipWithError("a mesh did not load");
                else faces += resource->GetDefinition()->GetFaceTotal();
                resource->Release();
            }
        }
        benchmark::DoNotOptimize(faces);
    }
    SetCounters(state);
}

} // namespace

BENCHMARK(BM_ValidateLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMeshes)->Unit(benchmark::kMillisecond);
