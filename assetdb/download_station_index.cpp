/*
 * Turns the station client's calls into operations on the database lock and the live asset index.
 * Each lock call leaves a guard on a per-thread stack and Unlock takes the innermost one off, so a
 * lock can outlive the call that took it. The record methods take no lock themselves, so the
 * client has to hold one around them.
 */
#include "assetdb/download_station_index.h"

#include <memory>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/records/record_refresh.h"
#include "assetdb/vocabulary/vocabulary_lookup.h"

namespace {

// The guards this thread took through the interface, innermost last: the client pairs
// every lock with an unlock on the same thread.
thread_local std::vector<std::unique_ptr<QDBLock>> t_guards;

class QDBDownloadStationIndex final : public DownloadStationIndex {
public:
    bool TryLockExclusive() override {
        auto guard = std::make_unique<QDBLock>(true, kQDBLockTry | kQDBLockNoRequester);
        // A guard that did not get the lock dies here and is not stacked, so a false result must
        // not be followed by Unlock.
        if (!guard->IsHeld()) return false;
        t_guards.push_back(std::move(guard));
        return true;
    }

    void LockExclusive() override { t_guards.push_back(std::make_unique<QDBLock>(true)); }

    void Unlock() override {
        if (t_guards.empty()) return;
        // Released before it is dropped from the list, so a change callback that locks again
        // finds the list in order.
        std::unique_ptr<QDBLock> guard = std::move(t_guards.back());
        t_guards.pop_back();
        // The list no longer holds this guard when Release runs, so a lock that a callback takes
        // and gives back touches only its own entry.
        guard->Release();
    }

    // Copies plain values out, so no pointer into the index leaves the call; out stays untouched
    // when the KUID is unknown.
    bool FindRecord(const KUID& kuid, RecordView& out) override {
        const QDBAssetRecord* record = GetAssetIndex().FindRecord(kuid);
        if (!record) return false;
        out.hasAnyPath = !record->editingPath.empty() || !record->archivePath.empty() || !record->localPath.empty();
        out.installedTime = record->installedTime;
        return true;
    }

    void UpdateRecord(const KUID& kuid, const uint64_t* installedTime, const Vex::String* kind,
                      const Vex::String* name) override {
        QDBAssetRecord* record = GetAssetIndex().FindRecord(kuid);
        if (!record) return;
        // Set even when all three pointers are null; a null pointer means that field keeps its
        // value.
        record->locationFlags.Set(kLocDownloadStation);
        if (installedTime) record->installedTime = *installedTime;
        if (kind) record->kindTags = *kind;
        if (name) record->name = *name;
        // Runs after both assignments so that the search text is built from the new values: a
        // record renamed to "Blue  Express" can then be found by "express".
        if (kind || name) record->BuildSearchText();
    }

    // The new record gets no path, so it has no location until a folder or archive is recorded for
    // it.
    void AddRecord(const KUID& kuid, const Vex::String& kind, const Vex::String& name,
                   uint64_t installedTime) override {
        QDBAssetRecord record;
        record.kuid = kuid;
        record.kindTags = kind;
        record.name = name;
        record.locationFlags.Set(kLocDownloadStation);
        record.mapKuid = KUID();
        record.installedTime = installedTime;
        AddOrMergeRecord(GetAssetIndex(), record);
    }

    // UpdateRecord notes no change itself, so the client reports it here while it holds the lock;
    // under nested guards the callback hears of it when the outermost one is released.
    void FlagChanged(uint32_t bits) override { NoteIndexChanged(bits); }

    Vex::String CategoryClass(const Vex::String& code) override { return LookupCategoryClass("", code); }

    Vex::String DisplayName(const Vex::String& name) override { return MakeDisplayName(name); }
};

} // namespace

DownloadStationIndex& DatabaseDownloadStationIndex() {
    static QDBDownloadStationIndex* index = new QDBDownloadStationIndex;  // used until the process ends
    return *index;
}
