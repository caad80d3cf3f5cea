/*
 * Derives yes-or-no conditions from a record's paths and flag bits. Most are plain reads, but the
 * in-archive and replaced tests can write a cached answer back, which is why they take the record
 * non-const.
 */
#include "assetdb/queries/record_conditions.h"

#include "assetdb/archives/asset_archive_list.h"
#include "assetdb/records/index_access.h"

bool RecordIsPresent(const QDBAssetRecord& record) {
    return !record.archivePath.empty() || !record.editingPath.empty() || !record.localPath.empty();
}

bool RecordIsLocallyAvailable(const QDBAssetRecord& record) {
    return !record.archivePath.empty() || !record.localPath.empty();
}

bool RecordIsFaulty(const QDBAssetRecord& record) {
    return record.statusFlags.Test(kStatusFaulty) && RecordIsLocallyAvailable(record);
}

bool RecordHasWarnings(const QDBAssetRecord& record) {
    return record.statusFlags.Test(kStatusWarnings) && RecordIsLocallyAvailable(record);
}

bool RecordIsDownloadStationOnly(const QDBAssetRecord& record) {
    return record.locationFlags.Test(kLocDownloadStation) && !RecordIsPresent(record);
}

bool RecordIsInArchive(QDBAssetRecord& record) {
    if (!record.locationFlags.Test(kLocInArchiveKnown)) {
        // Readers under the shared lock may race here; both store the same answer.
        record.locationFlags.Assign(kLocInArchive, IsKuidInArchive(record.kuid));
        // Set after the answer bit, because a reader that finds this bit set takes the answer
        // without asking the list.
        record.locationFlags.Set(kLocInArchiveKnown);
    }
    return record.locationFlags.Test(kLocInArchive);
}

bool RecordIsReplaced(QDBAssetRecord& record) {
    QDBIndexAccess* index = GetIndexAccess();
    const uint32_t generation = index ? index->Generation() : 0;
    // A cached bit counts just for the generation it was computed at, so raising the index's
    // generation makes each record's bit stale at once.
    if (record.replacedGeneration.Load() == generation) return record.CachedReplaced(generation);
    return record.IsReplaced();
}
