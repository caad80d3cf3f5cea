#pragma once
// QDBAssetIndex: the process's asset index. It owns every QDBAssetRecord and holds the
// tables stored beside them in "assets.tdx": the obsolete and replacement maps, the soups
// (settings, product builds, patch list, per-author assets), the repair level and the few
// words the file carries. It installs itself as the records' index access while it lives.
// Nothing here takes the database lock: callers hold it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/threads/event_lock.h"

struct IndexKuidHash {
    size_t operator()(const KUID& k) const {
        uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(k.contentId)) << 32) |
                     (static_cast<uint32_t>(k.userId) ^ (static_cast<uint32_t>(k.version) << 25));
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

class QDBAssetIndex : public QDBIndexAccess {
public:
    static constexpr int64_t kProductRefreshPending = -1;

    // An empty index with its settings lock held.
    QDBAssetIndex();
    ~QDBAssetIndex() override;
    QDBAssetIndex(const QDBAssetIndex&) = delete;
    QDBAssetIndex& operator=(const QDBAssetIndex&) = delete;

    // Records.
    int32_t RecordCount() const { return static_cast<int32_t>(recordList_.size()); }
    // Position in the record list; null past the end.
    QDBAssetRecord* RecordAt(int32_t index) const;
    // Takes the record; false (and the record dropped) when its KUID is already held.
    bool AddRecord(std::unique_ptr<QDBAssetRecord> record);
    // Takes the record of that KUID out of the record array (its first place there; later
    // entries move down), the record list and the hash, and hands it over; null when the
    // index does not hold it.
    std::unique_ptr<QDBAssetRecord> EraseRecord(const KUID& kuid);
    // Room for that many more records (a count already checked against the file's size).
    void Reserve(size_t more);
    // The record array sorted by display name.
    const std::vector<QDBAssetRecord*>& SortedRecords() const { return recordArray_; }
    void SortRecords();

    // Empties records, maps and the per-author and settings soups; the repair level and the
    // dirty bits go to 0; the settings lock is taken again when it had been released. The
    // product-build and patch-list soups are kept. Tables held elsewhere are the caller's.
    void Clear();
    // Releases the settings lock once after an emptying; later calls do nothing.
    void ReleaseSettings();
    bool SettingsReleased() const { return settingsReleased_.load(); }
    EventLock& SettingsLock() { return settingsLock_; }

    // QDBIndexAccess.
    QDBAssetRecord* FindRecord(const KUID& kuid) override;
    ObsoleteMap& ObsoleteKuids() override { return obsoleteMap; }
    ObsoleteMap& Replacements() override { return replacementMap; }
    uint32_t Generation() override { return generation.load(); }
    void NoteIndexChanged(uint32_t bits) override;
    void RaiseGeneration() override { generation.fetch_add(1); }

    // The change note handed on to the database (dirty bits, the backup move, change bits);
    // with none, only the dirty bits are kept.
    using ChangeHook = void (*)(uint32_t bits);
    static void SetChangeHook(ChangeHook hook);

    ObsoleteMap obsoleteMap;
    ObsoleteMap replacementMap;
    int64_t productCheckTime = 0;
    uint32_t repairLevel = 0;
    ACSChunkRef productBuilds;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    ACSChunkRef patchList;
    uint64_t loginDate = 0;
    ACSChunkRef settings;
    ACSChunkRef authorAssets;   // the per-author asset soup
    std::atomic<uint32_t> generation{1};
    std::atomic<uint8_t> dirtyBits{0};
    std::atomic<uint8_t> loadedHere{0};

private:
    std::unordered_map<KUID, QDBAssetRecord*, IndexKuidHash> records_;
    std::vector<std::unique_ptr<QDBAssetRecord>> recordList_;
    std::vector<QDBAssetRecord*> recordArray_;
    EventLock settingsLock_;
    std::atomic<bool> settingsReleased_{false};
};
