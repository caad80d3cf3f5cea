/*
 * Keeps each record in three places that change together: a hash from KUID to pointer, a list that
 * owns the records, and an array of pointers that SortRecords puts in name order. Between calls, a
 * pointer is in the hash and the array only while the list owns its record. The constructor takes
 * the settings lock, and settingsReleased_ tracks whether it has been given up, so that Clear,
 * ReleaseSettings and the destructor keep locks and unlocks paired.
 */
#include "assetdb/index/asset_index.h"

#include <algorithm>
#include <string>

#include "core/text/text_helpers.h"

namespace {
std::atomic<QDBAssetIndex::ChangeHook> g_changeHook{nullptr};
} // namespace

QDBAssetIndex::QDBAssetIndex() {
    settingsLock_.Lock();
    SetIndexAccess(this);
}

QDBAssetIndex::~QDBAssetIndex() {
    // A later index may have installed itself since, and its access must stay.
    if (GetIndexAccess() == this) SetIndexAccess(nullptr);
    if (!settingsReleased_.load()) settingsLock_.Unlock();
}

QDBAssetRecord* QDBAssetIndex::RecordAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= recordList_.size()) return nullptr;
    return recordList_[static_cast<size_t>(index)].get();
}

bool QDBAssetIndex::AddRecord(std::unique_ptr<QDBAssetRecord> record) {
    auto [it, inserted] = records_.emplace(record->kuid, record.get());
    if (!inserted) return false;
    // The array takes its pointer before the move leaves record null. The new entry goes last, out
    // of name order until the next SortRecords.
    recordArray_.push_back(record.get());
    recordList_.push_back(std::move(record));
    return true;
}

std::unique_ptr<QDBAssetRecord> QDBAssetIndex::EraseRecord(const KUID& kuid) {
    auto found = records_.find(kuid);
    if (found == records_.end()) return nullptr;
    QDBAssetRecord* record = found->second;
    auto inArray = std::find(recordArray_.begin(), recordArray_.end(), record);
    if (inArray != recordArray_.end()) recordArray_.erase(inArray);
    std::unique_ptr<QDBAssetRecord> taken;
    for (auto it = recordList_.begin(); it != recordList_.end(); ++it) {
        if (it->get() != record) continue;
        // Ownership is moved out first, as erasing the slot would otherwise delete the record.
        taken = std::move(*it);
        recordList_.erase(it);
        break;
    }
    records_.erase(found);
    return taken;
}

void QDBAssetIndex::Reserve(size_t more) {
    records_.reserve(records_.size() + more);
    recordList_.reserve(recordList_.size() + more);
    recordArray_.reserve(recordArray_.size() + more);
}

void QDBAssetIndex::SortRecords() {
    // The order of RecordSortsBefore, sorted on each name's collation bytes made once: no
    // byte of a name before its end has the value 0, so comparing the keys as unsigned bytes
    // (a prefix first) gives the same order as comparing the names without regard to case.
    struct Keyed {
        std::string key;
        QDBAssetRecord* record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(recordArray_.size());
    for (QDBAssetRecord* record : recordArray_) {
        const char* name = record->DisplayName().c_str();
        std::string key;
        for (const char* p = name; *p; ++p) key.push_back(static_cast<char>(CollationValue(static_cast<uint8_t>(*p))));
        keyed.push_back({std::move(key), record});
    }
    // The sort is stable, so records with equal keys keep the order they had.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (size_t i = 0; i < keyed.size(); ++i) recordArray_[i] = keyed[i].record;
}

QDBAssetRecord* QDBAssetIndex::FindRecord(const KUID& kuid) {
    auto it = records_.find(kuid);
    return it == records_.end() ? nullptr : it->second;
}

void QDBAssetIndex::Clear() {
    // The plain pointers go before the list that owns their records.
    records_.clear();
    recordArray_.clear();
    recordList_.clear();
    obsoleteMap.Clear();
    replacementMap.Clear();
    authorAssets.Reset();
    settings.Reset();
    repairLevel = 0;
    dirtyBits.store(0);
    if (settingsReleased_.exchange(false)) settingsLock_.Lock();
}

void QDBAssetIndex::ReleaseSettings() {
    if (!settingsReleased_.exchange(true)) settingsLock_.Unlock();
}

void QDBAssetIndex::NoteIndexChanged(uint32_t bits) {
    // The hook is loaded once, so clearing it between the test and the call cannot lead to a null
    // call.
    if (ChangeHook hook = g_changeHook.load()) {
        hook(bits);
        return;
    }
    dirtyBits.fetch_or(static_cast<uint8_t>(bits));
}

void QDBAssetIndex::SetChangeHook(ChangeHook hook) { g_changeHook.store(hook); }
