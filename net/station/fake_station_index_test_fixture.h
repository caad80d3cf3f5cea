#pragma once
// An asset index for the download-station tests and benchmark: records in a map, the lock
// as a counted recursive mutex that remembers how it was taken, and a small category table.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "net/station/station_index.h"

namespace station_testing {

struct FakeRecord {
    std::string kind;
    std::string name;
    uint64_t installedTime = 0;
    bool listed = false;
    bool hasPath = false;
    bool searchTextRebuilt = false;
    bool nullMapKuid = false;
};

struct KuidOrder {
    bool operator()(const KUID& a, const KUID& b) const {
        return std::tie(a.userId, a.contentId, a.version) < std::tie(b.userId, b.contentId, b.version);
    }
};

class FakeStationIndex : public DownloadStationIndex {
public:
    bool TryLockExclusive() override {
        ++tries;
        if (refuseTry.load() || !lock_.try_lock()) return false;
        ++depth;
        return true;
    }
    void LockExclusive() override {
        ++waits;
        lock_.lock();
        ++depth;
    }
    void Unlock() override {
        --depth;
        lock_.unlock();
    }
    bool FindRecord(const KUID& kuid, RecordView& out) override {
        if (depth.load() != 1) ++unlockedUses;  // only the one lock of this line may be held
        const auto it = records.find(kuid);
        if (it == records.end()) return false;
        out.hasAnyPath = it->second.hasPath;
        out.installedTime = it->second.installedTime;
        return true;
    }
    void UpdateRecord(const KUID& kuid, const uint64_t* installedTime, const Vex::String* kind,
                      const Vex::String* name) override {
        FakeRecord& r = records[kuid];
        r.listed = true;
        if (installedTime) r.installedTime = *installedTime;
        if (kind) r.kind = *kind;
        if (name) r.name = *name;
        if (kind || name) r.searchTextRebuilt = true;
    }
    void AddRecord(const KUID& kuid, const Vex::String& kind, const Vex::String& name, uint64_t installedTime) override {
        if (depth.load() != 1) ++unlockedUses;
        FakeRecord r;
        r.kind = kind;
        r.name = name;
        r.installedTime = installedTime;
        r.listed = true;
        r.nullMapKuid = true;
        records[kuid] = r;
    }
    void FlagChanged(uint32_t bits) override {
        if (depth.load() < 1) ++unlockedUses;
        changeBits |= bits;
        ++changes;
    }
    Vex::String CategoryClass(const Vex::String& code) override {
        if (code == "1") return Vex::String("scenery");
        if (code == "2") return Vex::String("traincar");
        return Vex::String();
    }
    Vex::String DisplayName(const Vex::String& name) override {
        std::string s(name);
        while (!s.empty() && (s.front() == ' ' || s.front() == '"')) s.erase(s.begin());
        while (!s.empty() && (s.back() == ' ' || s.back() == '"')) s.pop_back();
        return Vex::String(s.empty() ? "untitled" : s);
    }

    std::map<KUID, FakeRecord, KuidOrder> records;
    std::atomic<bool> refuseTry{false};
    std::atomic<int> tries{0};
    std::atomic<int> waits{0};
    std::atomic<int> depth{0};
    std::atomic<int> unlockedUses{0};
    std::atomic<int> changes{0};
    uint32_t changeBits = 0;

private:
    std::recursive_mutex lock_;
};

} // namespace station_testing
