#pragma once
// A set of KUIDs that remembers the order of first addition, with constant-time look-up,
// addition and removal, for the tables of a package.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/kuid/kuid.h"
#include "core/kuid/kuid_hash.h"
#include "core/soup/kuid_collection.h"

class PackageKuidSet {
public:
    // False for the null KUID and for one already held.
    bool Add(const KUID& kuid);
    void Remove(const KUID& kuid);
    bool Contains(const KUID& kuid) const { return position_.count(kuid) != 0; }
    size_t Size() const { return position_.size(); }
    // Appends the held KUIDs in the order they were added (a removed and re-added KUID counts
    // from its last addition).
    void AppendTo(KUIDList& list) const;
    std::vector<KUID> Items() const;

private:
    std::vector<KUID> order_;   // removed KUIDs leave the null KUID behind
    std::unordered_map<KUID, size_t, KuidHash> position_;
    size_t holes_ = 0;
};
