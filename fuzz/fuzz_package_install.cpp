// Installs arbitrary bytes as a CDP package into a scratch content root, committing each
// entry, with the index of the run emptied again after each input. Nothing may crash, and
// nothing may appear in the run's folder beside the package and the content root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/package_install.h"
#include "assetdb/records/index_access.h"
#include "assetdb/records/record_config.h"
#include "assetdb/tables/dependency_table.h"
#include "core/files/file_helpers.h"

namespace {

namespace fs = std::filesystem;

const fs::path& RunFolder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("korval-fuzz-install-" + std::to_string(::getpid()));
        fs::create_directories(f / "root");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(RunFolder(), ec);
        });
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& run = RunFolder();
    const fs::path package = run / "p.cdp";
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SetDataPath((run / "root").c_str());
    GetAssetIndex().Clear();
    SetIndexAccess(&GetAssetIndex());

    ResultsLog log;
    bool left = false;
    InstallPackageFile(package.c_str(), log, kInstallCommit, left);

    ClearRecordConfigCache();
    GetAssetIndex().Clear();
    GetDependencyTable().DeleteAll();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "root" && name != "p.cdp") std::abort();   // written outside the content root
    }
    for (const auto& entry : fs::directory_iterator(run / "root", ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
