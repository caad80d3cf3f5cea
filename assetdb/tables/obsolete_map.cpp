/*
 * Keeps obsolete-to-final replacement records in two hash tables that share the same record
 * objects, and answers KUID queries from the installed index's maps. Add collapses chains while
 * inserting, so a lookup is a single step and never walks a chain. A record must enter and leave
 * both tables together, and is deleted only after it has left both. Reading a block goes through
 * Add again, so stored data meets the same checks as new data.
 */
#include "assetdb/tables/obsolete_map.h"

#include <vector>

#include "assetdb/qdb_lock.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/block_reader.h"
#include "core/streams/stream.h"

ObsoleteMap::ObsoleteMap() : byObsolete_(kBuckets), byFinal_(kBuckets) {}

ObsoleteMap::~ObsoleteMap() { Clear(); }

KUID ObsoleteMap::Lookup(const KUID& kuid) const {
    const ObsoleteMapRecord* record = byObsolete_.FindRecord(kuid);
    return record ? record->finalReplacement : KUID::Null;
}

bool ObsoleteMap::Add(const KUID& obsolete, const KUID& replacement, const KUID& direct) {
    if (obsolete.IsNull() || replacement.IsNull()) return false;
    KUID final = replacement;
    const KUID further = Lookup(replacement);
    // One step is enough, since a stored final replacement is never itself obsolete. With 1 -> 2
    // stored, adding 3 -> 1 stores 3 -> 2, while adding 2 -> 1 resolves to 2 and is refused below.
    if (!further.IsNull()) final = further;
    // A replacement that leads back to the obsolete KUID would make it replace itself.
    if (final == obsolete) return false;
    // Records that ended at the KUID now becoming obsolete must move on: with 1 -> 2 stored,
    // adding 2 -> 3 turns the first into 1 -> 3. Its direct replacement stays 2.
    Repoint(obsolete, final);
    RemoveByObsolete(obsolete);
    auto* record = new ObsoleteMapRecord{obsolete, direct, final};
    byObsolete_.InsertGrouped(record);
    byFinal_.InsertGrouped(record);
    return true;
}

void ObsoleteMap::Repoint(const KUID& from, const KUID& to) {
    // Collected first, because erasing and reinserting would disturb the group being walked.
    std::vector<ObsoleteMapRecord*> moved;
    for (auto it = byFinal_.Find(from); !it.IsEnd() && it->finalReplacement == from; it.Next()) {
        moved.push_back(*it);
    }
    // Last first: each goes in front of its group, so the group keeps its order (newest first).
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        ObsoleteMapRecord* record = *it;
        // The record leaves the table under its old key before the key field changes; a table
        // keyed by that field could not find it afterwards.
        byFinal_.EraseRecord(record);
        record->finalReplacement = to;
        byFinal_.InsertGrouped(record);
    }
}

void ObsoleteMap::RemoveByObsolete(const KUID& kuid) {
    std::vector<ObsoleteMapRecord*> gone;
    for (auto it = byObsolete_.Find(kuid); !it.IsEnd() && it->obsolete == kuid; it.Next()) {
        gone.push_back(*it);
    }
    // The KUID is not read after the first delete, so it may refer to a field of a record being
    // removed.
    for (ObsoleteMapRecord* record : gone) {
        byObsolete_.EraseRecord(record);
        byFinal_.EraseRecord(record);
        delete record;
    }
}

void ObsoleteMap::RemoveByReplacement(const KUID& kuid) {
    std::vector<ObsoleteMapRecord*> gone;
    for (auto it = byFinal_.Find(kuid); !it.IsEnd() && it->finalReplacement == kuid; it.Next()) {
        gone.push_back(*it);
    }
    for (ObsoleteMapRecord* record : gone) {
        byObsolete_.EraseRecord(record);
        byFinal_.EraseRecord(record);
        delete record;
    }
}

void ObsoleteMap::ListByReplacement(KUIDList& out, const KUID& kuid) const {
    for (auto it = byFinal_.Find(kuid); !it.IsEnd() && it->finalReplacement == kuid; it.Next()) {
        out.PushBack(it->obsolete);
    }
}

void ObsoleteMap::Clear() {
    // The tables hold the only pointers to the records, so these are gathered before the tables
    // are emptied.
    std::vector<ObsoleteMapRecord*> all;
    all.reserve(static_cast<size_t>(byObsolete_.Count()));
    for (ObsoleteMapRecord* record : byObsolete_) all.push_back(record);
    byObsolete_.Clear();
    byFinal_.Clear();
    for (ObsoleteMapRecord* record : all) delete record;
}

void ObsoleteMap::Write(TStream& stream) const {
    stream.WriteInt32(kFormatWithDirect);
    for (const ObsoleteMapRecord* record : byObsolete_) {
        // The final replacement goes first because it is never null in a stored record, which lets
        // a null KUID in its place end the block.
        record->finalReplacement.Write(stream);
        record->obsolete.Write(stream);
        record->replacement.Write(stream);
    }
    KUID::Null.Write(stream);
}

bool ObsoleteMap::Read(TStream& stream) {
    Clear();
    BlockReader in(stream);
    uint32_t format = 0;
    if (!in.ReadU32(format)) return false;
    for (;;) {
        KUID final, obsolete, direct;
        if (!in.ReadKuid(final)) break;
        // The only successful way out; a stream that ends without the null KUID fails even when
        // its last record is whole.
        if (final.IsNull()) return true;
        if (!in.ReadKuid(obsolete)) break;
        if (format != 0) {
            if (!in.ReadKuid(direct)) break;
        } else {
            direct = final;
        }
        if (!Add(obsolete, final, direct)) break;
    }
    Clear();
    return false;
}

namespace {

// One of the installed index's two maps; null when no index is installed.
const ObsoleteMap* MapOf(bool replacements) {
    QDBIndexAccess* index = GetIndexAccess();
    if (!index) return nullptr;
    return replacements ? &index->Replacements() : &index->ObsoleteKuids();
}

bool ListHolds(const KUIDList& list, const KUID& kuid) {
    for (const KUID& k : list) {
        if (k == kuid) return true;
    }
    return false;
}

} // namespace

KUID ResolveObsoletingKuid(const KUID& kuid) {
    const ObsoleteMap* map = MapOf(false);
    const KUID final = map ? map->Lookup(kuid) : KUID::Null;
    return final.IsNull() ? kuid : final;
}

KUID ResolveReplacementKuid(const KUID& kuid) {
    if (kuid.IsNull()) return KUID::Null;
    const ObsoleteMap* map = MapOf(true);
    const KUID final = map ? map->Lookup(kuid) : KUID::Null;
    return final.IsNull() ? kuid : final;
}

void ListObsoleteLinks(const KUID& kuid, KUIDList& out) {
    QDBLock lock(false);
    const KUID final = ResolveObsoletingKuid(kuid);
    KUIDList links;
    if (const ObsoleteMap* map = MapOf(false)) map->ListByReplacement(links, final);
    links.PushBack(final);
    links.PushBack(kuid);
    // The check against the output also drops repeats within the links: for a KUID without a
    // replacement, final and kuid are equal and the second is skipped.
    for (const KUID& k : links) {
        if (!ListHolds(out, k)) out.PushBack(k);
    }
}
