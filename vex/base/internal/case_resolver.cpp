/*
 * Turns path text with backslashes, drive letters or letter case unlike the disk's into a native
 * path that matches the names on disk. Separators and drive are converted first; then a path that
 * exists as spelled is taken at once, and otherwise it is walked folder by folder with a lookup
 * that ignores ASCII case. The lookups share one locked cache of folder listings, trusted only
 * while the folder's time stamps stay the same. Code that changes or lists folders can drop or
 * supply listings itself.
 */
#include "vex/base/internal/case_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vex/base/ascii.h"
#include "vex/base/log.h"
#include "vex/base/path.h"

namespace Vex {
namespace internal {

namespace {

// Counts the closing zero, which is why the checks below compare size() + 1 with it.
constexpr size_t kMaxPath = FilePath::kCapacity;
constexpr size_t kCacheFolders = 4096;

// A folder is known by device and inode rather than by path, so different spellings or links that
// lead to it share one listing.
struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderKey& o) const { return dev == o.dev && ino == o.ino; }
};

struct FolderKeyHash {
    size_t operator()(const FolderKey& k) const {
        // Multiplying the device first keeps simple swaps apart: device 1, inode 2 and device 2,
        // inode 1 would collide under a plain exclusive or.
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(k.dev) * 1000003ull ^
                                               static_cast<unsigned long long>(k.ino));
    }
};

struct Listing {
    long long mtime = 0;
    long long ctime = 0;
    std::unordered_map<std::string, std::string> byFolded;  // folded name -> real name
};

// Each key stands once in the list and once in the map, and the map entry holds the iterator of
// its list node. Both must change together under the lock; list iterators stay valid when other
// nodes come or go.
struct Cache {
    std::mutex lock;
    std::list<FolderKey> order;  // most recently used first
    std::unordered_map<FolderKey, std::pair<Listing, std::list<FolderKey>::iterator>, FolderKeyHash> folders;
};

Cache& TheCache() {
    // Allocated once and not deleted, so lookups made while static objects are being destroyed
    // still find it.
    static Cache* cache = new Cache;
    return *cache;
}

std::atomic<unsigned long> g_listingsRead{0};

long long Nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Enters a listing in the cache in place of any older one of the folder. Called with the lock held.
void Store(Cache& cache, const FolderKey& key, Listing&& listing) {
    auto it = cache.folders.find(key);
    if (it != cache.folders.end()) {
        cache.order.erase(it->second.second);
        cache.folders.erase(it);
    }
    // The list node must exist first, because the map entry stores its iterator.
    cache.order.push_front(key);
    cache.folders.emplace(key, std::make_pair(std::move(listing), cache.order.begin()));
    while (cache.folders.size() > kCacheFolders) {
        // The map entry goes first, since its key is read from the list node that the next line
        // removes.
        cache.folders.erase(cache.order.back());
        cache.order.pop_back();
    }
}

bool ReadListing(const std::string& folder, Listing& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    ::closedir(dir);
    g_listingsRead.fetch_add(1, std::memory_order_relaxed);
    // The order of readdir is unspecified; sorting makes the winner of a clash the same each time.
    // "README" and "readme" fold alike, and "README" wins because capitals come first in byte
    // order.
    std::sort(names.begin(), names.end());
    bool ambiguous = false;
    for (const std::string& n : names) {
        // emplace leaves an existing entry alone, so the first name keeps its place.
        auto inserted = out.byFolded.emplace(AsciiLowered(n), n);
        if (!inserted.second) ambiguous = true;
    }
    if (ambiguous) {
        Log::GetClient("Vex").OutputString(
            "File::Resolve> names differing only in letter case in '%s'; the first in byte order is used",
            folder.c_str());
    }
    return true;
}

// The real name in `folder` whose folded form equals the folded `name`.
std::optional<std::string> LookUpFolded(const std::string& folder, const std::string& name) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    const FolderKey key{st.st_dev, st.st_ino};
    // The times are taken before the folder is read. If it changes during the read, the listing
    // carries the older stamp and the next lookup sees the difference.
    const long long mtime = Nanos(st.st_mtim), ctime = Nanos(st.st_ctim);
    const std::string folded = AsciiLowered(name);
    Cache& cache = TheCache();
    // Held through the directory read as well, so two threads do not read the same folder at once.
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.folders.find(key);
    // Any difference counts, not just a later time, as a modification time can also be set back.
    if (it != cache.folders.end() && (it->second.first.mtime != mtime || it->second.first.ctime != ctime)) {
        cache.order.erase(it->second.second);
        cache.folders.erase(it);
        it = cache.folders.end();
    }
    if (it == cache.folders.end()) {
        Listing listing;
        listing.mtime = mtime;
        listing.ctime = ctime;
        // A folder that cannot be read is not cached, so a later lookup tries it again.
        if (!ReadListing(folder, listing)) return std::nullopt;
        Store(cache, key, std::move(listing));
        it = cache.folders.find(key);
    } else {
        // Moves the node to the front without copying it, so the iterator kept in the map stays
        // valid.
        cache.order.splice(cache.order.begin(), cache.order, it->second.second);
    }
    auto found = it->second.first.byFolded.find(folded);
    if (found == it->second.first.byFolded.end()) return std::nullopt;
    // Returned as a copy, because another thread may drop the listing once the lock is released.
    return found->second;
}

bool EntryExists(const std::string& path) {
    struct stat st;
    // lstat does not follow a link in the last component, so a dangling link counts as an existing
    // name. ResolveExisting reads the errno this call leaves.
    return ::lstat(path.c_str(), &st) == 0;
}

// Empty components vanish: "/a//b/" gives the start "/" with "a" and "b", and "a/b" gives the
// start "." with the same two.
std::vector<std::string> Components(const std::string& native, std::string& start) {
    std::vector<std::string> parts;
    size_t pos = 0;
    if (!native.empty() && native[0] == '/') {
        start = "/";
        pos = 1;
    } else {
        start = ".";
    }
    while (pos < native.size()) {
        size_t end = native.find('/', pos);
        if (end == std::string::npos) end = native.size();
        if (end > pos) parts.emplace_back(native.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::string Join(const std::string& base, const std::string& name) {
    // Leaves the "." out, so a relative path comes back without a "./" it did not have.
    if (base == ".") return name;
    if (base == "/") return "/" + name;
    return base + "/" + name;
}

// Resolves as many leading components as exist; returns how many were resolved. Only for
// paths whose exact spelling does not exist.
size_t ResolvePrefix(const std::string& native, std::string& resolved, std::vector<std::string>& parts) {
    std::string start;
    parts = Components(native, start);
    // The longest leading run spelled exactly as on disk is found from the end (the callers
    // found the whole path missing), so a missing last name costs one look at its folder
    // rather than a check of every component. Every component of an existing path exists as
    // spelled, so the forward walk below would have kept that same spelling for all of them.
    std::string current = start;
    size_t i = 0;
    // Begins one short of the full path, which is known to be missing. For "Data/Maps/town.txt"
    // with "Town.txt" on disk, "Data/Maps" is found at once and only that folder is searched.
    for (size_t n = parts.empty() ? 0 : parts.size() - 1; n > 0; --n) {
        std::string prefix = start;
        for (size_t k = 0; k < n; ++k) prefix = Join(prefix, parts[k]);
        if (EntryExists(prefix)) {
            current = std::move(prefix);
            i = n;
            break;
        }
    }
    // The first component left is known to be missing as spelled: the search above (or the
    // caller, for the whole path) has just looked.
    const size_t firstMissing = i;
    for (; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string exact = Join(current, part);
        // Dot components are taken as they are, since listings leave them out. An exact match is
        // preferred to a folded one, so a name that clashes with another in case can still be
        // reached by its own spelling.
        if (part == "." || part == ".." || (i != firstMissing && EntryExists(exact))) {
            current = std::move(exact);
            continue;
        }
        auto real = LookUpFolded(current, part);
        if (real && !EntryExists(Join(current, *real))) {
            // The cached listing is stale (changed within one time-stamp tick): read it again.
            InvalidateFolder(current);
            real = LookUpFolded(current, part);
            // If the fresh listing names something that is gone again, the component counts as
            // missing; there is no third try.
            if (real && !EntryExists(Join(current, *real))) real.reset();
        }
        if (!real) break;
        current = Join(current, *real);
    }
    resolved = std::move(current);
    return i;
}

} // namespace

// With VEX_DRIVE_C set to "/srv/c", the text "c:\Data\\maps\" becomes "/srv/c/Data/maps": the
// drive is replaced, doubled separators shrink to one and the last one is dropped. A drive whose
// variable is unset or empty gives no path.
std::optional<std::string> ToNative(std::string_view text) {
    if (text.size() + 1 > kMaxPath) return std::nullopt;
    std::string in(text);
    std::string prefix;
    size_t pos = 0;
    if (in.size() >= 3 && in[1] == ':' && FilePath::IsSeparator(in[2])) {
        const char letter = AsciiToUpper(in[0]);
        const std::string var = std::string("VEX_DRIVE_") + letter;
        const char* mapped = std::getenv(var.c_str());
        if (!mapped || !*mapped) return std::nullopt;
        prefix = mapped;
        pos = 2;
    }
    std::string out = prefix;
    // Starts from the prefix, so a mapped folder ending in a slash does not give a double one.
    bool lastSep = !out.empty() && out.back() == '/';
    for (size_t i = pos; i < in.size(); ++i) {
        char c = in[i] == '\\' ? '/' : in[i];
        if (c == '/') {
            if (lastSep) continue;
            lastSep = true;
        } else {
            lastSep = false;
        }
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // Checked again because the mapped folder can be longer than the two characters it replaces.
    if (out.size() + 1 > kMaxPath) return std::nullopt;
    return out;
}

std::optional<std::string> ResolveExisting(const std::string& native) {
    if (native.empty()) return std::nullopt;
    if (EntryExists(native)) return native;  // the fast path: spelled as it is on disk
    // Only a missing name can be cured by another spelling; with other errors, such as denied
    // access, the search is not tried.
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    std::string resolved;
    std::vector<std::string> parts;
    // A partly resolved path is no match: every component must have been found.
    if (ResolvePrefix(native, resolved, parts) != parts.size()) return std::nullopt;
    if (resolved.size() + 1 > kMaxPath) return std::nullopt;
    return resolved;
}

std::string ResolveForCreate(const std::string& native) {
    if (native.empty() || EntryExists(native)) return native;
    std::string resolved;
    std::vector<std::string> parts;
    size_t done = ResolvePrefix(native, resolved, parts);
    // What does not exist yet keeps the caller's spelling under the real folders: with "Data" on
    // disk, "data/new/a.txt" becomes "Data/new/a.txt". If the last name exists in another case,
    // that name is returned, so no second file differing only in case is made.
    for (size_t i = done; i < parts.size(); ++i) resolved = Join(resolved, parts[i]);
    return resolved;
}

std::optional<std::string> Resolve(std::string_view text, bool forCreate) {
    auto native = ToNative(text);
    if (!native || native->empty()) return std::nullopt;
    if (forCreate) {
        std::string out = ResolveForCreate(*native);
        if (out.size() + 1 > kMaxPath) return std::nullopt;
        return out;
    }
    return ResolveExisting(*native);
}

// Lets a caller that has already listed a folder spare the resolver that read. The stamp must be
// taken before the names are read, or a change in between would go unnoticed.
void NoteListing(const struct stat& stamp, std::vector<std::string> names) {
    if (!S_ISDIR(stamp.st_mode)) return;
    Listing listing;
    listing.mtime = Nanos(stamp.st_mtim);
    listing.ctime = Nanos(stamp.st_ctim);
    std::sort(names.begin(), names.end());
    for (std::string& n : names) {
        // Folded into a variable of its own first, because the name itself is moved from in the
        // call below.
        std::string folded = AsciiLowered(n);
        // Left for the resolver's own read, which reports the clash.
        if (!listing.byFolded.emplace(std::move(folded), std::move(n)).second) return;
    }
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Store(cache, FolderKey{stamp.st_dev, stamp.st_ino}, std::move(listing));
}

// Takes the cache lock itself, so it must not be called with the lock held. A folder that cannot
// be examined is left as it is.
void InvalidateFolder(const std::string& nativeFolder) {
    struct stat st;
    if (::stat(nativeFolder.empty() ? "." : nativeFolder.c_str(), &st) != 0) return;
    const FolderKey key{st.st_dev, st.st_ino};
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.folders.find(key);
    if (it == cache.folders.end()) return;
    cache.order.erase(it->second.second);
    cache.folders.erase(it);
}

void InvalidateParentOf(const std::string& nativePath) {
    // "a/b" drops the listing of "a", "/x" that of the root and a bare "x" that of the current
    // folder.
    const size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) InvalidateFolder(".");
    else if (slash == 0) InvalidateFolder("/");
    else InvalidateFolder(nativePath.substr(0, slash));
}

// Counts directories really read by the resolver; cache hits and listings handed in by callers do
// not raise it.
unsigned long ListingsRead() { return g_listingsRead.load(std::memory_order_relaxed); }

} // namespace internal
} // namespace Vex
