/*
 * Answers read-only questions about assets by KUID: a snapshot of record fields, fault and
 * dependency states, dependency lists, config and description. Each public call takes the database
 * lock without exclusive access and then finds the record through the index access, which may be
 * absent; an absent index counts like an unknown KUID. Results are copied to the caller's object
 * or returned as plain values. Some answers come from elsewhere first, such as the spec registry
 * for a config.
 */
#include "assetdb/asset_queries.h"

#include <string_view>

#include "assetdb/qdb_lock.h"
#include "assetdb/queries/record_conditions.h"
#include "assetdb/records/index_access.h"
#include "assetdb/records/record_config.h"
#include "assetdb/spec_registry.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tables/obsolete_map.h"
#include "assetdb/vocabulary/vocabulary_lookup.h"
#include "assetdb/vocabulary/vocabulary_tables.h"
#include "net/station/web_lookups.h"

namespace {

QDBAssetRecord* Find(const KUID& kuid) {
    QDBIndexAccess* index = GetIndexAccess();
    return index ? index->FindRecord(kuid) : nullptr;
}

// The snapshot hands out a pointer to constant text, so the group name is taken from the
// group table itself.
const char* CategoryGroupText(std::string_view kindTags) {
    // The name is a local string that ends with this call, so its own text must not be returned.
    // The matching table row supplies the lasting pointer, and null means that no row has that
    // name.
    const Vex::String name = CategoryGroupName(kindTags);
    for (const CategoryGroupRow& row : CategoryGroupTable()) {
        if (name == row.groupName) return row.groupName;
    }
    return nullptr;
}

} // namespace

bool GetAssetInfo(const KUID& kuid, QDBAssetInfo& out, uint32_t options) {
    // Reset before the look-up, so a false return does not leave the values of an earlier asset in
    // the snapshot.
    out.Reset();
    QDBLock lock(false);
    QDBAssetRecord* record = Find(kuid);
    if (!record) return false;
    QDBAssetRecord& r = *record;

    if (options & kInfoDisplayName) out.displayName = r.DisplayName();
    if (options & kInfoCategoryText) out.categoryText = CategoryGroupText(r.kindTags);
    if (options & kInfoListTexts) {
        out.regionList = r.regionList;
        out.eraList = r.eraList;
        out.kindTags = r.kindTags;
    }

    const uint8_t location = r.locationFlags.Load();
    const uint8_t status = r.statusFlags.Load();
    const uint8_t privilege = r.privilegeFlags.Load();
    // The up-to-date bit starts set and is cleared only when kInfoComputedStates was asked for and
    // the check fails. Without that option a set bit says nothing about the asset.
    uint8_t locationBits = kInfoLocUpToDate;
    if ((options & kInfoComputedStates) && !r.IsUpToDate()) locationBits = 0;
    if (!r.localPath.empty()) locationBits |= kInfoLocHasLocalFolder;
    if (RecordIsPresent(r)) locationBits |= kInfoLocInstalled;
    if (status & kStatusBuiltIn) locationBits |= kInfoLocBuiltIn;
    if (location & kLocArchiveRoot) locationBits |= kInfoLocArchiveRoot;
    if (location & kLocDownloadStation) locationBits |= kInfoLocDownloadStation;
    if ((options & kInfoInArchive) && RecordIsInArchive(r)) locationBits |= kInfoLocInArchive;
    out.locationBits = locationBits;

    uint8_t statusBits = 0;
    if (!r.editingPath.empty()) statusBits |= kInfoStatusOpenForEdit;
    // These states are worked out only on request; without the option their bits stay clear, which
    // does not mean that the asset has no faults.
    if (options & kInfoComputedStates) {
        if (RecordIsFaulty(r)) statusBits |= kInfoStatusFaulty;
        if (RecordHasWarnings(r)) statusBits |= kInfoStatusWarnings;
        if (r.HasMissingDependencies()) statusBits |= kInfoStatusMissingDeps;
        if (r.HasFaultyDependencies()) statusBits |= kInfoStatusFaultyDeps;
    }
    if (privilege & kPrivRequiresOthers) statusBits |= kInfoStatusRequiresOthers;
    if (privilege & kPrivRequiredByOthers) statusBits |= kInfoStatusRequiredByOthers;
    if (privilege & kPrivPermitEdit) statusBits |= kInfoStatusPermitEdit;
    out.statusBits = statusBits;

    out.privilegeBits = static_cast<uint8_t>(((privilege & kPrivPermitCommit) ? kInfoPrivPermitCommit : 0) |
                                             ((privilege & kPrivListing) ? kInfoPrivListing : 0));
    out.authorId = r.kuid.userId;
    out.sizeOnDisk = r.sizeOnDisk;
    // Keeps only the low four location flags: 0x35 would become 0x05.
    out.localBits = static_cast<uint8_t>(location & 0x0F);
    out.rating = r.rating;
    out.build = r.build;
    out.installedTime = r.installedTime;
    out.modifiedTime = r.modifiedTime;
    out.exists = 1;
    return true;
}

bool IsAssetFaulty(const KUID& kuid) {
    QDBLock lock(false);
    const QDBAssetRecord* record = Find(kuid);
    return record && RecordIsFaulty(*record);
}

bool IsAssetOrDependencyFaulty(const KUID& kuid) {
    QDBLock lock(false);
    QDBAssetRecord* record = Find(kuid);
    if (!record) return false;
    return RecordIsFaulty(*record) || record->HasFaultyDependencies();
}

bool AssetHasMissingDependencies(const KUID& kuid, bool countUninstalled) {
    QDBLock lock(false);
    QDBAssetRecord* record = Find(kuid);
    // An unknown asset counts as missing only if the caller counts uninstalled ones, as does a
    // record without any location on the next line. Otherwise a known record is judged by its
    // dependencies alone.
    if (!record) return countUninstalled;
    if (!record->HasAnyLocation() && countUninstalled) return true;
    return record->HasMissingDependencies();
}

bool ListObsoleteEntries(const KUID& kuid, KUIDList& list) {
    QDBLock lock(false);
    // Without an index the list stays as the caller passed it, and the call still returns true.
    if (QDBIndexAccess* index = GetIndexAccess()) index->ObsoleteKuids().ListByReplacement(list, kuid);
    return true;
}

bool ListDependencies(const KUID& kuid, KUIDList& list) {
    QDBLock lock(false);
    GetDependencyTable().GetAssetDependencies(kuid, list);
    return true;
}

void GetAssetConfig(ACSChunkRef& out, const KUID& kuid) {
    out.Reset();
    QDBLock lock(false);
    // A loaded spec's config wins over the record's. If it is empty the search goes on to the
    // cached record config, and with no record either the result stays empty.
    if (const KoolthingzSpec* spec = FindSpec(kuid, GetSpecRegistry())) {
        out = spec->GetConfig();
        if (!out.IsEmpty()) return;
    }
    if (const QDBAssetRecord* record = Find(kuid)) out = GetCachedRecordConfig(record);
}

void GetAssetDescription(Vex::String& out, const KUID& kuid) {
    out.clear();
    QDBLock lock(false);
    const QDBAssetRecord* record = Find(kuid);
    // An unknown KUID ends here with empty text, so the web look-up below is asked for only when a
    // record exists.
    if (!record) return;
    // Text kept in the record comes before the config, which is then not loaded at all.
    if (!record->reservedText.empty()) {
        out = record->reservedText;
        return;
    }
    ACSChunkRef config;
    // GetAssetConfig takes the lock again while this call still holds it, so both must ask for the
    // same shared access.
    GetAssetConfig(config, kuid);
    if (!config.IsEmpty()) out = config.GetString(Vex::PString("description"));
    // The web look-up answers later, if ever; this call still returns the empty text.
    if (out.empty() && !record->HasAnyLocation()) RequestAssetDescription(kuid);
}
