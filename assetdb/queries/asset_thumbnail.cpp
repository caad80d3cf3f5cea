// The thumbnail search of the asset queries: the cached download first, then the config's
// "thumbnails" table by cost, then the asset's icon textures.
#include <cstdint>
#include <string>
#include <string_view>

#include "assetdb/asset_queries.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_handle.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "core/files/file_helpers.h"
#include "core/text/text_helpers.h"
#include "net/station/web_lookups.h"
#include "vex/base/file_system.h"

namespace {

constexpr int32_t kDefaultThumbnailPixels = 32;
constexpr int64_t kCostLimit = 100000;

int64_t Cost(int64_t pixels, int64_t size) { return pixels >= size ? pixels - size : 2 * (size - pixels); }

// A name taken from the config may only point inside the asset's folder: not empty, not
// absolute, and without a ".." component.
bool IsConfinedName(std::string_view name) {
    if (name.empty() || IsAbsolutePath(std::string(name).c_str()) || Vex::FilePath::IsAbsolute(name)) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !Vex::FilePath::IsSeparator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The candidates of one search: each is formed from the asset's folder and handed to the out
// root and path before it is tested.
class CandidateSearch {
public:
    CandidateSearch(const Vex::PString& root, const Vex::String& folder, Vex::PString& outRoot, Vex::FilePath& outPath)
        : root_(root), folder_(folder), outRoot_(outRoot), outPath_(outPath) {}

    // Forms folder + the parts joined as path components and tests it. A candidate that
    // would not fit is never formed and counts as not found.
    bool Try(std::initializer_list<std::string_view> parts) {
        Vex::FilePath candidate(folder_);
        for (std::string_view part : parts) candidate.AddPath(part);
        candidate.ReplaceForwardSlashes();
        if (!candidate.IsValid()) return false;
        outRoot_ = root_;
        outPath_ = candidate;
        if (!TextureFileExists(root_, candidate.c_str())) return false;
        return root_.IsEmpty() ? ResolvesInsideFolder(candidate) : true;
    }

private:
    // On the plain file system links are resolved, so a found file must still lie in the
    // asset's folder once they are.
    bool ResolvesInsideFolder(const Vex::FilePath& candidate) const {
        std::string file = candidate.Text();
        if (!FileExistsAt(Vex::PString(), file.c_str())) file += ".txt";
        const auto folder = Vex::FileOps::CanonicalPath(Vex::FileOps::ResolveNativePath(folder_));
        const auto found = Vex::FileOps::CanonicalPath(Vex::FileOps::ResolveNativePath(file));
        if (!folder || !found) return false;
        return found->size() > folder->size() + 1 && found->compare(0, folder->size(), *folder) == 0 &&
               (*folder == "/" || (*found)[folder->size()] == '/');
    }

    const Vex::PString& root_;
    const Vex::String& folder_;
    Vex::PString& outRoot_;
    Vex::FilePath& outPath_;
};

// A found candidate on the plain file system becomes the root that holds it (the first
// component below the content root, lower-cased) and the path inside that root.
int32_t ToNamedRoot(Vex::PString& rootName, Vex::FilePath& path) {
    if (!rootName.IsEmpty()) return kThumbnailFound;
    Vex::FilePath relative(path);
    const char* contentRoot = GetDataPath();
    if (!contentRoot || !*contentRoot || !relative.MakeRelativeTo(contentRoot)) return kThumbnailNone;
    Vex::FilePath first = relative.ExtractFirstPath();
    if (first.IsEmpty() || relative.IsEmpty()) return kThumbnailNone;
    Vex::String name(first.Text());
    LowerCaseString(name);
    rootName = Vex::PString(name);
    path = relative;
    return kThumbnailFound;
}

int32_t AskWebAndGiveUp(const KUID& kuid) {
    RequestAssetThumbnail(kuid);
    return kThumbnailNone;
}

} // namespace

int32_t ThumbnailCost(int32_t pixels, int32_t size) {
    const int64_t cost = Cost(pixels, size);
    return cost > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cost);
}

int32_t FindAssetThumbnail(const KUID& kuid, int32_t size, Vex::PString& rootName, Vex::FilePath& path) {
    QDBLock lock(false);

    // 1. A picture fetched earlier.
    {
        const Vex::PString cacheRoot("cache");
        Vex::FilePath cached("thumbnails");
        cached.AddPath(kuid.ToKuidText() + ".jpg");
        if (cached.IsValid() && FileExistsAt(cacheRoot, cached.c_str())) {
            rootName = cacheRoot;
            path = cached;
            return kThumbnailFound;
        }
    }

    // 2. Unknown assets have none; assets without files may have one on the web.
    QDBIndexAccess* index = GetIndexAccess();
    QDBAssetRecord* record = index ? index->FindRecord(kuid) : nullptr;
    if (!record) return kThumbnailNone;
    if (!record->HasAnyLocation()) return RequestAssetThumbnail(kuid) ? kThumbnailPending : kThumbnailNone;

    // 3. The asset's committed folder and its config. Opening without edit needs a local
    // folder or an archive path.
    if (record->localPath.empty() && record->archivePath.empty()) return kThumbnailNone;
    const QDBAssetHandle handle(record, false);
    Vex::PString root;
    Vex::String folder;
    if (!handle.GetPath(root, folder)) return kThumbnailNone;
    ACSChunkRef config;
    GetAssetConfig(config, kuid);
    CandidateSearch search(root, folder, rootName, path);

    // 4. The config's own table: the entry of lowest cost wins, the first among equals.
    const Vex::PString thumbnailsTag("thumbnails");
    if (!config.IsEmpty() && config.HasChild(thumbnailsTag)) {
        const ACSChunkRef thumbnails = config.GetContainer(thumbnailsTag);
        const Vex::PString widthTag("width"), heightTag("height"), imageTag("image");
        int64_t bestCost = kCostLimit;
        ACSChunkRef best;
        const uint32_t count = thumbnails.IsEmpty() ? 0 : thumbnails.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            const ACSChunkRef entry = thumbnails.GetContainerAt(i);
            const int32_t width = entry.IsEmpty() ? kDefaultThumbnailPixels : entry.GetInt(widthTag, kDefaultThumbnailPixels);
            const int32_t height = entry.IsEmpty() ? kDefaultThumbnailPixels : entry.GetInt(heightTag, kDefaultThumbnailPixels);
            const int64_t cost = Cost(width > height ? width : height, size);
            if (cost < bestCost) {
                bestCost = cost;
                best = entry;
            }
        }
        if (best.IsEmpty()) return kThumbnailNone;
        const Vex::String image = best.GetString(imageTag);
        if (image.empty() || !IsConfinedName(image)) return kThumbnailNone;
        return search.Try({image}) ? ToNamedRoot(rootName, path) : kThumbnailNone;
    }

    // 5. Newer assets keep their pictures on the web only.
    if (static_cast<int32_t>(record->build * 100.0f) > 290) return AskWebAndGiveUp(kuid);
    for (const char* tag : {"icon-texture", "face-texture"}) {
        const Vex::String texture = config.IsEmpty() ? Vex::String() : config.GetString(Vex::PString(tag));
        if (texture.empty()) continue;
        if (!IsConfinedName(texture)) return kThumbnailNone;
        return search.Try({texture}) ? ToNamedRoot(rootName, path) : kThumbnailNone;
    }
    const Vex::PString fileNameTag("asset-filename");
    Vex::String base;
    if (!config.IsEmpty() && config.HasChild(fileNameTag)) {
        base = config.GetString(fileNameTag);
        if (!IsConfinedName(base)) return AskWebAndGiveUp(kuid);
    } else {
        base = Vex::FilePath(folder).GetFileName();
    }
    const std::string art = base + "_art";
    const std::string artName = base + (size > 128 ? "_art_512.texture" : "_art_icon.texture");
    if (search.Try({art, artName})) return ToNamedRoot(rootName, path);
    if (search.Try({base + ".texture"})) return ToNamedRoot(rootName, path);
    return AskWebAndGiveUp(kuid);
}
