/*
 * Keeps the KUIDs in a vector for their order and each one's index in a hash map for look-up. A
 * removal only blanks its vector slot, so the other indices stay right, and the readers skip the
 * blanks.
 */
#include "assetdb/packages/package_kuid_set.h"

bool PackageKuidSet::Add(const KUID& kuid) {
    if (kuid.IsNull() || Contains(kuid)) return false;
    position_.emplace(kuid, order_.size());
    order_.push_back(kuid);
    return true;
}

void PackageKuidSet::Remove(const KUID& kuid) {
    auto it = position_.find(kuid);
    if (it == position_.end()) return;
    order_[it->second] = KUID::Null;
    position_.erase(it);
    // Compacted once holes outnumber the KUIDs, so many removals stay linear overall.
    if (++holes_ > position_.size() + 16) {
        // With 20 KUIDs added, the 19th removal compacts: 19 holes against 1 KUID left plus 16.
        std::vector<KUID> kept;
        kept.reserve(position_.size());
        for (const KUID& k : order_)
            if (!k.IsNull()) {
                position_[k] = kept.size();
                kept.push_back(k);
            }
        order_.swap(kept);
        holes_ = 0;
    }
}

void PackageKuidSet::AppendTo(KUIDList& list) const {
    for (const KUID& k : order_)
        if (!k.IsNull()) list.PushBack(k);
}

std::vector<KUID> PackageKuidSet::Items() const {
    std::vector<KUID> out;
    out.reserve(position_.size());
    for (const KUID& k : order_)
        if (!k.IsNull()) out.push_back(k);
    return out;
}
