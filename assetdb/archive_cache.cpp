/*
 * Shares open resource databases across the process, one per lower-cased name, in a fixed table of
 * reference-counted slots. Open finds or creates a database and takes a reference; Release only
 * lowers the count, so an idle database can be reused without opening it again. Idle ones are
 * deleted by Evict or when Open finds the table full, and CloseAll deletes the rest. One lock
 * guards the table and the list of names kept after eviction.
 */
#include "assetdb/archive_cache.h"

#include <string>
#include <vector>

#include "assetdb/archives/product_build_recording.h"
#include "core/files/file_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/sync.h"

namespace {

// The cache owns database. count is the number of references handed out; at 0 the entry is idle
// and may be evicted.
struct ArchiveCacheEntry {
    Vex::PString name;
    KorvalResourceDatabase* database = nullptr;
    int32_t count = 0;
};

// Slots 0 to count-1 are in use without gaps, and those beyond are reset to empty entries.
struct CacheState {
    Vex::CriticalSection lock;
    ArchiveCacheEntry slots[ArchiveCache::kSlots];
    int32_t count = 0;
    // Roots whose database was evicted while their name stays registered.
    std::vector<Vex::PString> keptNames;
};

CacheState& State() {
    // Never destroyed: the process ends itself without running global destructors.
    static CacheState* state = new CacheState;
    return *state;
}

// Makes the lookup key, so "Data" and "DATA" share one slot.
Vex::PString LowerCasedName(const Vex::PString& name) {
    std::string lower(name.View());
    for (char& c : lower) c = Vex::AsciiToLower(c);
    return Vex::PString(std::string_view(lower));
}

// Stopping at the first match is enough, because EvictLocked adds a name only when it is not
// listed yet.
void ForgetKeptName(CacheState& s, const Vex::PString& name) {
    for (size_t i = 0; i < s.keptNames.size(); ++i) {
        if (s.keptNames[i] == name) {
            s.keptNames.erase(s.keptNames.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Under the cache's lock.
void EvictLocked(CacheState& s) {
    // With A idle, B held and C idle, A is deleted and C moves to slot 0. C is deleted next and B
    // moves there; B is held, so the scan ends with count 1. This is why the index advances only
    // past entries that stay.
    int32_t i = 0;
    while (i < s.count) {
        ArchiveCacheEntry& slot = s.slots[i];
        if (!slot.database || slot.count != 0) {
            ++i;
            continue;
        }
        // Has to precede the delete, so that the name stays registered; keptNames then remembers
        // it for CloseAll.
        slot.database->KeepSubstitution();
        delete slot.database;
        bool known = false;
        for (const Vex::PString& kept : s.keptNames) known = known || kept == slot.name;
        if (!known) s.keptNames.push_back(slot.name);
        // The last slot in use moves into the hole and is examined next.
        --s.count;
        slot = s.slots[s.count];
        s.slots[s.count] = ArchiveCacheEntry();
    }
}

} // namespace

// The folder matters only when the database is created: a hit returns the existing one by name
// alone. Each non-null result needs one Release.
KorvalResourceDatabase* ArchiveCache::Open(const Vex::PString& name, std::string_view folder) {
    CacheState& s = State();
    const Vex::PString key = LowerCasedName(name);
    KorvalResourceDatabase* database = nullptr;
    {
        // Held across the search and the creation, so two threads asking for the same name cannot
        // both create it.
        Vex::SingleLock hold(s.lock);
        for (int32_t i = 0; i < s.count; ++i) {
            if (s.slots[i].name == key) {
                ++s.slots[i].count;
                return s.slots[i].database;
            }
        }
        if (s.count == kSlots) EvictLocked(s);
        // Still full after eviction means every slot is referenced, and nothing can be deleted to
        // make room.
        if (s.count == kSlots) return nullptr;

        // Folder "x" and key "data" give "x\data.ja"; an empty folder gives just "data.ja".
        std::string archivePath(folder);
        if (!archivePath.empty() && archivePath.back() != '\\' && archivePath.back() != '/') archivePath.push_back('\\');
        archivePath.append(key.View());
        archivePath.append(".ja");
        const bool archive = Vex::FileOps::Exists(archivePath);
        database = new KorvalResourceDatabase(archive, key, folder);
        ForgetKeptName(s, key);
        s.slots[s.count] = ArchiveCacheEntry{key, database, 1};
        ++s.count;
    }
    // Runs after the lock is released and only for the call that created the database. The
    // reference just taken keeps eviction away from it meanwhile.
    if (database->IsArchive()) RecordArchiveProductBuild(key.View());
    return database;
}

// Null and unknown pointers are ignored. After its last reference is returned, a caller must not
// use the pointer, since a later Open may delete the database.
void ArchiveCache::Release(KorvalResourceDatabase* database) {
    if (!database) return;
    CacheState& s = State();
    Vex::SingleLock hold(s.lock);
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.slots[i].database == database) {
            --s.slots[i].count;
            return;
        }
    }
}

void ArchiveCache::Evict() {
    CacheState& s = State();
    Vex::SingleLock hold(s.lock);
    EvictLocked(s);
}

// Deletes whatever the counts say, so no pointer from Open may be used afterwards.
void ArchiveCache::CloseAll() {
    CacheState& s = State();
    Vex::SingleLock hold(s.lock);
    for (int32_t i = 0; i < s.count; ++i) {
        delete s.slots[i].database;
        s.slots[i] = ArchiveCacheEntry();
    }
    s.count = 0;
    for (const Vex::PString& name : s.keptNames) Vex::FileOps::Subst(name.View());
    s.keptNames.clear();
}

int32_t ArchiveCache::SlotsInUse() {
    CacheState& s = State();
    Vex::SingleLock hold(s.lock);
    return s.count;
}

// Answers 0 for a cached but idle database, and -1 for null or one not in the cache.
int32_t ArchiveCache::GetReferenceCount(const KorvalResourceDatabase* database) {
    CacheState& s = State();
    Vex::SingleLock hold(s.lock);
    for (int32_t i = 0; i < s.count; ++i) {
        if (database && s.slots[i].database == database) return s.slots[i].count;
    }
    return -1;
}

void OpenResourceDatabase(const char* rootName, OpenedResourceDatabase& out) {
    out.database = nullptr;
    if (!rootName || !*rootName) {
        // An empty name counts as success with a null database, so ok alone does not promise a
        // usable pointer.
        out.ok = 1;
        return;
    }
    const char* dataPath = GetDataPath();
    out.database = ArchiveCache::Open(Vex::PString(rootName), dataPath ? dataPath : "");
    out.ok = out.database ? 1 : 0;
}

void ReleaseResourceDatabase(KorvalResourceDatabase* database) { ArchiveCache::Release(database); }
