#pragma once
// ObsoleteMap: which KUID is made obsolete by which other, with chains followed to the final
// replacement. Every record sits in two KUID hash tables of 97 buckets, one keyed by the
// obsolete KUID and one by the final replacement, both inserted grouped so records of one
// key stand together. The map owns its records and takes no lock.
//
// Kept by Add: no record's final replacement is the obsolete KUID of another record, and no
// record's final replacement is its own obsolete KUID.
#include <cstdint>

#include "core/containers/kuid_hash_table.h"
#include "core/soup/kuid_collection.h"

class TStream;

class ObsoleteMap {
public:
    using ByObsolete = KuidHashTable<ObsoleteMapRecord, KuidMember<&ObsoleteMapRecord::obsolete>>;
    using ByFinal = KuidHashTable<ObsoleteMapRecord, KuidMember<&ObsoleteMapRecord::finalReplacement>>;
    static constexpr int32_t kBuckets = ByObsolete::kSmallBucketCount;
    static constexpr uint32_t kFormatWithDirect = 1;

    ObsoleteMap();
    ObsoleteMap(const ObsoleteMap&) = delete;
    ObsoleteMap& operator=(const ObsoleteMap&) = delete;
    ~ObsoleteMap();

    int32_t Count() const { return byObsolete_.Count(); }

    // The final replacement of `kuid`, or the null KUID.
    KUID Lookup(const KUID& kuid) const;
    // O replaced by R, given directly as D. False for a null O or R and when R (followed to
    // its own final replacement) is O; the map is then unchanged.
    bool Add(const KUID& obsolete, const KUID& replacement, const KUID& direct);
    void RemoveByObsolete(const KUID& kuid);
    void RemoveByReplacement(const KUID& kuid);
    // Appends the obsolete KUID of every record whose final replacement is `kuid`.
    void ListByReplacement(KUIDList& out, const KUID& kuid) const;
    void Clear();

    // The block: u32 format flag (1), then records of final, obsolete and (flag non-zero)
    // direct KUIDs, ended by a null KUID; records in the first table's order.
    void Write(TStream& stream) const;
    // Clears the map first. Fails, leaving the map empty, at a short read or a record that
    // Add refuses.
    bool Read(TStream& stream);

    const ByObsolete& Records() const { return byObsolete_; }

private:
    // Every record whose final replacement is `from` now ends at `to`.
    void Repoint(const KUID& from, const KUID& to);

    ByObsolete byObsolete_;
    ByFinal byFinal_;
};

// The obsolete map's final replacement of K, or K itself.
KUID ResolveObsoletingKuid(const KUID& kuid);
// The null KUID for a null K; else the replacement map's final replacement of K, or K.
KUID ResolveReplacementKuid(const KUID& kuid);
// R = ResolveObsoletingKuid(K); the obsolete KUIDs that end at R, then R, then K, each only
// when the list does not hold it yet. The caller holds the database lock.
void ListObsoleteLinks(const KUID& kuid, KUIDList& out);
