// Reads arbitrary bytes as the download cache's index file. Nothing may crash or hang, every
// entry kept names a file inside the cache folder, and saving the kept index then reading it
// back keeps the same entries in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/download/download_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "korval-fuzz-download-cache";
        std::filesystem::create_directories(path);
        return path.string();
    }();
    Vex::CriticalSection lock;
    DownloadCache cache(folder, lock);
    {
        std::ofstream out(cache.IndexPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cache.LoadIndex();
    const ACSChunkRef& index = cache.Index();
    const uint32_t count = index.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        ACSChunkRef entry = index.GetContainerAt(i);
        if (!entry || !DownloadCache::IsSafeCacheName(entry.GetString(Vex::PString("cachefilename")))) std::abort();
    }
    cache.SaveIndex();
    DownloadCache again(folder, lock);
    again.LoadIndex();
    if (again.Index().GetChildCount() != count) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
        if (again.Index().GetChildName(i).View() != index.GetChildName(i).View()) std::abort();
    }
    return 0;
}
