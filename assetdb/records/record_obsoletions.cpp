/*
 * Keeps the index's obsolete and replacement maps in step with one record's claims over other
 * KUIDs. Adding computes the claimed KUIDs once and enters them; removing takes the record's
 * entries out and lets the freed records state their own claims again. A full refresh removes
 * first and then adds, so old claims do not linger.
 */
#include "assetdb/records/record_obsoletions.h"

#include <vector>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/records/record_config.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/soup/kuid_collection.h"

namespace {

// The KUIDs the record makes obsolete: its config's obsolete table without its own KUID in
// any version and, for an author's id of 0 or more, without other authors' KUIDs but with
// every earlier version of its own.
std::vector<KUID> ObsoletedKuids(const QDBAssetRecord& record) {
    KUIDList table;
    ReadKUIDListSoup(GetCachedRecordConfig(&record).GetContainer(Vex::PString("obsolete-table")), table);
    const KUID& own = record.kuid;
    std::vector<KUID> out;
    for (const KUID& k : table) {
        // The record's own versions come only from the loop below, so none is entered twice.
        if (k.userId == own.userId && k.contentId == own.contentId) continue;
        if (own.userId >= 0 && k.userId != own.userId) continue;
        out.push_back(k);
    }
    if (own.userId >= 0) {
        // Version 2 yields versions 0 and 1; version 0 yields nothing.
        for (int32_t v = 0; v < own.version; ++v) {
            const KUID earlier(own.userId, own.contentId, v);
            // An id the packed form cannot carry gives no entry.
            if (earlier.HasValidUserId()) out.push_back(earlier);
        }
    }
    return out;
}

} // namespace

void AddObsoletions(QDBIndexAccess& index, QDBAssetRecord& record) {
    const std::vector<KUID> obsoleted = ObsoletedKuids(record);
    for (const KUID& k : obsoleted) index.ObsoleteKuids().Add(k, record.kuid, record.kuid);
    const bool replaces = record.locationFlags.Test(kLocLocallyEnabled) &&
                          static_cast<int32_t>(record.build * 100.0f) <= 310 &&
                          (!record.archivePath.empty() || !record.localPath.empty());
    if (replaces) {
        for (const KUID& k : obsoleted) index.Replacements().Add(k, record.kuid, record.kuid);
    }
    index.RaiseGeneration();
}

void RemoveObsoletions(QDBAssetRecord& record) {
    QDBIndexAccess* index = GetIndexAccess();
    if (!index) return;
    KUIDList freed;
    // Each map is listed before its entries are removed, as they could not be found afterwards.
    index->Replacements().ListByReplacement(freed, record.kuid);
    index->Replacements().RemoveByReplacement(record.kuid);
    index->ObsoleteKuids().ListByReplacement(freed, record.kuid);
    index->ObsoleteKuids().RemoveByReplacement(record.kuid);
    std::vector<KUID> seen;
    for (const KUID& k : freed) {
        bool again = false;
        // A KUID can come from both maps, and its record should be handled once.
        for (const KUID& s : seen) again = again || s == k;
        if (again) continue;
        seen.push_back(k);
        QDBAssetRecord* other = index->FindRecord(k);
        // The record itself is left out: its caller either adds it again or erases it.
        if (other && other != &record && (!other->archivePath.empty() || !other->localPath.empty())) {
            AddObsoletions(*index, *other);
        }
    }
    index->RaiseGeneration();
}
