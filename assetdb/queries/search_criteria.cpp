/*
 * Walks the sorted record array under a shared database lock and appends the KUIDs of accepted
 * records, judging each record either by a filter element's Match or by a flat set of criteria.
 * For the criteria, the region and the map KUID are resolved once before the walk and then handed
 * to Accepts with the criteria. Accepts runs its tests as one chain that ends at the first
 * failure, so a record is appended when every requested test holds.
 */
#include "assetdb/queries/search_criteria.h"

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/queries/filter_element.h"
#include "assetdb/queries/record_conditions.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/tables/obsolete_map.h"
#include "assetdb/vocabulary/list_text.h"
#include "assetdb/vocabulary/vocabulary_lookup.h"
#include "core/text/text_helpers.h"

namespace {

// The criteria with what can be settled before the walk: the region as a code and the map
// KUID through the replacement map.
struct PreparedCriteria {
    // A reference, not a copy: the criteria must outlive this struct, which SearchAssetsByCriteria
    // ensures by keeping it on its own stack.
    const QDBSearchCriteria& c;
    Vex::String region;
    bool regionUnknown = false;
    KUID mapKuid;
};

bool NameMatches(const QDBSearchCriteria& c, const Vex::String& displayName) {
    if (c.nameMode == 0) return CompareTextNoCase(displayName.c_str(), c.nameText.c_str()) == 0;
    if (c.nameMode != 1 || c.nameText.empty()) return true;
    bool atStart = false;
    // The match must cover the whole search text. With "Stationery", a result below 10 rejects the
    // name even if its beginning was found.
    return MatchTextCaseless(displayName.c_str(), c.nameText.c_str(), atStart) >= static_cast<int32_t>(c.nameText.size());
}

// The tests in their fixed order; the first that fails drops the record, so the cached
// states further down are only computed for records that got that far.
bool Accepts(const PreparedCriteria& p, QDBAssetRecord& r) {
    const QDBSearchCriteria& c = p.c;
    if (!MatchTriState(c.present, RecordIsPresent(r))) return false;
    if (!MatchTriState(c.locallyAvailable, RecordIsLocallyAvailable(r))) return false;
    if (!c.categoryExpression.empty() && !MatchListExpression(c.categoryExpression, r.kindTags)) return false;
    if (!MatchTriState(c.localFolder, !r.localPath.empty())) return false;
    if (!MatchTriState(c.openForEdit, !r.editingPath.empty())) return false;
    // The state is checked before the call because RecordIsInArchive may ask the archive list and
    // store the answer; a search that ignores the condition leaves the record's bits alone.
    if (c.inArchive != kTriEither && !MatchTriState(c.inArchive, RecordIsInArchive(r))) return false;
    if (!MatchTriState(c.locallyEnabled, r.locationFlags.Test(kLocLocallyEnabled))) return false;
    // Both build tests are written as a negated comparison, so a NaN build fails whichever one is
    // active.
    if (c.buildTest == 0 && !(r.build >= c.buildValue)) return false;
    if (c.buildTest == 1 && !(r.build < c.buildValue)) return false;
    if (!InTimeRange(r.installedTime, c.installedRange[0], c.installedRange[1])) return false;
    if (!InTimeRange(r.modifiedTime, c.modifiedRange[0], c.modifiedRange[1])) return false;
    // The initial 0 and -1 form a reversed range, which switches the test off; 3 and 5 accept
    // ratings 3, 4 and 5.
    if (c.ratingMax >= c.ratingMin && (r.rating < c.ratingMin || r.rating > c.ratingMax)) return false;
    if (!MatchTriState(c.validName, !r.DisplayName().empty())) return false;
    if (!c.eraExpression.empty() && !MatchListExpression(c.eraExpression, r.eraList)) return false;
    if (!c.regionExpression.empty() && (p.regionUnknown || !MatchListExpression(p.region, r.regionList))) return false;
    // A null pointer means no test, whereas an empty set rejects every record.
    if (c.kuidSet && c.kuidSet->count(r.kuid) == 0) return false;
    if (c.upToDate != kTriEither && !MatchTriState(c.upToDate, r.IsUpToDate())) return false;
    if (c.replaced != kTriEither && !MatchTriState(c.replaced, RecordIsReplaced(r))) return false;
    if (!NameMatches(c, r.DisplayName())) return false;
    if (c.authorId != 0 && r.kuid.userId != c.authorId) return false;
    if (c.missingDependencies != kTriEither && !MatchTriState(c.missingDependencies, r.HasMissingDependencies())) return false;
    if (c.faultyDependencies != kTriEither && !MatchTriState(c.faultyDependencies, r.HasFaultyDependencies())) return false;
    if (!MatchTriState(c.faulty, RecordIsFaulty(r))) return false;
    if (!MatchTriState(c.fromColorbarn, r.locationFlags.Test(kLocFromRepaintTool))) return false;
    if (!MatchTriState(c.builtin, r.statusFlags.Test(kStatusBuiltIn))) return false;
    if (!MatchTriState(c.listingPrivilege, r.privilegeFlags.Test(kPrivListing))) return false;
    if (!MatchTriState(c.favourite, r.locationFlags.Test(kLocFavourite))) return false;
    // Both sides are compared after replacement. If asset 4 is replaced by asset 1, asking for 4
    // finds records whose map is 1.
    if (!c.mapKuid.IsNull() && ResolveReplacementKuid(r.mapKuid) != p.mapKuid) return false;
    if (!c.keywordText.empty()) {
        if (c.keywordMode == 1 && !ContainsAllSubstrings(c.keywordText, r.searchText)) return false;
        if (c.keywordMode == 0 && !MatchListExpression(c.keywordText, r.searchText)) return false;
    }
    return true;
}

} // namespace

bool MatchTriState(int32_t state, bool outcome) {
    if (state == kTriHolds) return outcome;
    if (state == kTriFails) return !outcome;
    return true;
}

bool InTimeRange(uint64_t value, uint64_t lower, uint64_t upper) {
    return (lower == 0 || value >= lower) && (upper == 0 || value <= upper);
}

void CollectMatchingAssets(const QDBFilterElement& filter, KUIDList& out) {
    QDBLock lock(false);
    for (QDBAssetRecord* record : GetAssetIndex().SortedRecords()) {
        // Empty slots in the array are skipped.
        if (record && filter.Match(*record)) out.PushBack(record->kuid);
    }
}

void SearchAssetsByCriteria(const QDBSearchCriteria& criteria, KUIDList& out) {
    // The region is copied because a name is overwritten below with its code, while the caller's
    // criteria stay as they were.
    PreparedCriteria prepared{criteria, criteria.regionExpression, false, KUID()};
    if (!prepared.region.empty() && !IsRegionCode(prepared.region)) {
        prepared.region = RegionCodeForName(prepared.region);
        // A name that names no region must not turn into the empty expression, which every
        // list would satisfy.
        prepared.regionUnknown = prepared.region.empty();
    }
    QDBLock lock(false);
    // Resolved under the same lock as the walk, so this KUID and the records' map KUIDs go through
    // the same state of the replacement map.
    prepared.mapKuid = ResolveReplacementKuid(criteria.mapKuid);
    for (QDBAssetRecord* record : GetAssetIndex().SortedRecords()) {
        if (record && Accepts(prepared, *record)) out.PushBack(record->kuid);
    }
}
