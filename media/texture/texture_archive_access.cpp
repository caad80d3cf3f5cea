/*
 * Hands out counted resource databases, either through an installed pair of functions or through a
 * built-in cache keyed by folder path. OpenTextureArchive and ReleaseTextureArchive copy the
 * installed pair under one lock and call it after letting go; the cache has a lock of its own. The
 * pair is looked up anew at release, so a database must be released while the opener that supplied
 * it is still in place.
 */
#include "media/texture/texture_archive_access.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vex/base/ascii.h"
#include "vex/base/path.h"

namespace {

constexpr int kMaxEntries = 256;

struct Entry {
    std::unique_ptr<Vex::ResourceDatabase> database;
    int references = 0;
};

struct BuiltIn {
    std::mutex lock;
    std::map<std::string, Entry> entries;  // by lower-cased folder path
};

BuiltIn& Cache() {
    // Allocated once and not deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static BuiltIn* cache = new BuiltIn;
    return *cache;
}

std::mutex& AccessLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

TextureArchiveAccess& Installed() {
    static TextureArchiveAccess access;
    return access;
}

// Makes one key of the spellings of a path: "Data/Art" and "data\art" both give "data\art".
// Letters outside A to Z are left alone.
std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return out;
}

Vex::ResourceDatabase* BuiltInOpen(const Vex::PString& name, const char* folder) {
    Vex::FilePath path(folder ? folder : "");
    path.AddPath(name.View());
    if (!path.IsValid()) return nullptr;
    const std::string key = Fold(path.View());
    BuiltIn& cache = Cache();
    // Held while the database is built too, so two threads asking for the same folder cannot both
    // create it.
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.entries.find(key);
    if (it == cache.entries.end()) {
        // The limit applies to new folders; one that is already cached can still be opened when
        // the cache is full.
        if (static_cast<int>(cache.entries.size()) >= kMaxEntries) return nullptr;
        Entry entry;
        entry.database = std::make_unique<Vex::ResourceDatabase>(std::string(name.View()), path.Text());
        it = cache.entries.emplace(key, std::move(entry)).first;
    }
    ++it->second.references;
    return it->second.database.get();
}

void BuiltInRelease(Vex::ResourceDatabase* database) {
    BuiltIn& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // Searches by pointer, since the caller has no key. The last release destroys the database,
    // and a pointer that is not in the cache is ignored.
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->second.database.get() != database) continue;
        if (--it->second.references <= 0) cache.entries.erase(it);
        return;
    }
}

} // namespace

void SetTextureArchiveAccess(const TextureArchiveAccess& access) {
    std::lock_guard<std::mutex> guard(AccessLock());
    // The pair is taken whole or not at all, so open and release cannot end up split between an
    // installed opener and the built-in cache.
    Installed() = access.open && access.release ? access : TextureArchiveAccess{};
}

Vex::ResourceDatabase* OpenTextureArchive(const Vex::PString& name, const char* folder) {
    TextureArchiveAccess access;
    {
        std::lock_guard<std::mutex> guard(AccessLock());
        access = Installed();
    }
    // Called outside the lock, so an opener may itself use the functions of this file without
    // blocking on AccessLock.
    return access.open ? access.open(name, folder) : BuiltInOpen(name, folder);
}

void ReleaseTextureArchive(Vex::ResourceDatabase* database) {
    if (!database) return;
    TextureArchiveAccess access;
    {
        std::lock_guard<std::mutex> guard(AccessLock());
        access = Installed();
    }
    if (access.release) access.release(database);
    else BuiltInRelease(database);
}
