#include "assetdb/records/record_config.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/records/asset_record.h"
#include "core/files/file_helpers.h"
#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

bool LoadConfigFile(const char* folderPath, const Vex::PString& rootName, const char* fileName, ACSChunkRef& config) {
    Vex::FilePath path(folderPath);
    path.AddPath(fileName);
    if (!path.IsValid()) return false;
    const char* root = rootName.IsEmpty() ? nullptr : rootName.c_str();
    return LoadSoupFile(config, root, path.c_str());
}

// The one cached pair. The record is remembered by address and KUID, so a record freed and
// another made at the same address is not taken for it.
struct ConfigCache {
    std::mutex lock;
    const QDBAssetRecord* record = nullptr;
    KUID kuid;
    ACSChunkRef config;
};

ConfigCache& Cache() {
    static ConfigCache cache;
    return cache;
}

} // namespace

bool LoadConfigFromFolder(const char* folderPath, const Vex::PString& rootName, ACSChunkRef& config) {
    if (!folderPath || !*folderPath) return false;
    OpenedRoot root(rootName);
    if (!root.Ok()) return false;
    return LoadConfigFile(folderPath, rootName, "config.chump", config) ||
           LoadConfigFile(folderPath, rootName, "config.txt", config);
}

bool LoadRecordConfig(const QDBAssetRecord& record, ACSChunkRef& config) {
    Vex::PString root;
    Vex::String path;
    if (!record.localPath.empty()) {
        record.GetLocalFolder(root, path);
    } else if (!record.archivePath.empty()) {
        record.GetArchiveLocation(root, path);
    } else if (!record.editingPath.empty()) {
        record.GetEditingFolder(root, path);
    } else {
        return false;
    }
    return LoadConfigFromFolder(path.c_str(), root, config);
}

ACSChunkRef GetCachedRecordConfig(const QDBAssetRecord* record) {
    if (!record) return ACSChunkRef();
    ConfigCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.record == record && cache.kuid == record->kuid) return cache.config;
    }
    // Loaded outside the cache's lock: two threads may both load, and the later one's pair
    // stays; each returns its own copy.
    ACSChunkRef config;
    if (!LoadRecordConfig(*record, config)) return ACSChunkRef();
    CacheRecordConfig(record, config);
    return config;
}

void CacheRecordConfig(const QDBAssetRecord* record, const ACSChunkRef& config) {
    if (!record) return;
    ConfigCache& cache = Cache();
    ACSChunkRef previous;
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.record = record;
    cache.kuid = record->kuid;
    previous = std::move(cache.config);
    cache.config = config;
}

void DropCachedRecordConfig(const QDBAssetRecord* record) {
    ConfigCache& cache = Cache();
    ACSChunkRef dropped;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!record || cache.record != record) return;
    cache.record = nullptr;
    cache.kuid = KUID::Null;
    dropped = std::move(cache.config);
}

void ClearRecordConfigCache() {
    ConfigCache& cache = Cache();
    ACSChunkRef dropped;
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.record = nullptr;
    cache.kuid = KUID::Null;
    dropped = std::move(cache.config);
}

uint32_t RecordFolderSignature(const QDBAssetRecord& record) {
    Vex::PString root;
    Vex::String path;
    if (!record.localPath.empty()) {
        record.GetLocalFolder(root, path);
        return FolderTreeSignature(nullptr, path.c_str());
    }
    if (record.archivePath.empty()) return 0;
    record.GetArchiveLocation(root, path);
    OpenedRoot opened(root);
    if (!opened.Ok()) return 1;
    if (root.IsEmpty()) return FolderTreeSignature(nullptr, path.c_str());
    // Inside a named root the folder is listed at its native place; an archive root has
    // none, and its folders count as unlistable.
    const std::optional<std::string> native = Vex::FileOps::ResolveRooted(root.View(), path, false);
    if (!native) return 1;
    return FolderTreeSignature(nullptr, native->c_str());
}

namespace {

// One listing per folder of the tree serves all three answers. The signature follows every
// folder that is not a link, at any depth, and counts a folder it cannot list as 1; size and
// scripts look at files (links to folders skipped) down to depth 256, as the separate walks do.
uint32_t WalkFolderFacts(const std::string& folder, int depth, uint64_t& size, bool& scripts) {
    std::vector<Vex::FindEntry> entries;
    Vex::FilePath pattern(folder);
    pattern.AddPath("*");
    if (!pattern.IsValid() || !Vex::FileOps::Find(pattern.View(), entries)) return 1;
    const bool counted = depth <= 256;
    uint32_t h = 0;
    for (const Vex::FindEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        if (e.isFolder && !e.isLink) {
            Vex::FilePath sub(folder);
            sub.AddPath(e.name);
            const uint32_t inner = sub.IsValid() ? WalkFolderFacts(sub.Text(), depth + 1, size, scripts) : 1;
            h = MixFolderIntoSignature(h, inner);
            continue;
        }
        h = MixFileIntoSignature(h, e.value1, e.value2);
        if (counted && !e.isFolder) {
            size += e.size;
            if (!scripts) scripts = PathHasExtension("gs", e.name.c_str()) || PathHasExtension("gse", e.name.c_str());
        }
    }
    return h == 0 ? 1 : h;
}

} // namespace

bool ReadLocalFolderFacts(const QDBAssetRecord& record, RecordFolderFacts& facts) {
    if (record.localPath.empty()) return false;
    Vex::PString root;
    Vex::String path;
    record.GetLocalFolder(root, path);
    if (path.empty()) return false;
    uint64_t size = 0;
    bool scripts = false;
    facts.signature = WalkFolderFacts(path, 0, size, scripts);
    facts.size = size > static_cast<uint64_t>(kMaxStoredSize) ? kMaxStoredSize : static_cast<int32_t>(size);
    facts.hasScripts = scripts;
    return true;
}
