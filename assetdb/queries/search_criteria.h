#pragma once
// Selecting assets from the index: by a tree of filter elements (CollectMatchingAssets) or by
// a flat criteria record (SearchAssetsByCriteria). Both take the database lock shared,
// waiting without limit, walk the index's record array (sorted by display name) in order and
// append the KUID of every accepted record to the out list.
#include <cstdint>
#include <set>

#include "core/kuid/kuid.h"
#include "core/soup/kuid_collection.h"
#include "vex/base/string.h"

class QDBFilterElement;

// A condition that must hold, must not hold, or is not tested.
constexpr int32_t kTriHolds = 0;
constexpr int32_t kTriFails = 1;
constexpr int32_t kTriEither = 2;

// The state asks nothing, or the outcome is what it asks.
bool MatchTriState(int32_t state, bool outcome);
// Inclusive bounds; 0 leaves that side open.
bool InTimeRange(uint64_t value, uint64_t lower, uint64_t upper);

struct QDBSearchCriteria {
    int32_t present = kTriEither;
    int32_t locallyAvailable = kTriEither;
    int32_t upToDate = kTriEither;
    int32_t replaced = kTriEither;
    int32_t localFolder = kTriEither;
    int32_t validName = kTriEither;
    int32_t openForEdit = kTriEither;
    int32_t inArchive = kTriEither;
    int32_t locallyEnabled = kTriEither;
    int32_t missingDependencies = kTriEither;
    int32_t faultyDependencies = kTriEither;
    int32_t faulty = kTriEither;
    int32_t fromColorbarn = kTriEither;
    int32_t builtin = kTriEither;
    int32_t listingPrivilege = kTriEither;
    int32_t favourite = kTriEither;
    uint64_t installedRange[2] = {0, 0};
    uint64_t modifiedRange[2] = {0, 0};
    int32_t ratingMin = 0;
    int32_t ratingMax = -1;     // below ratingMin: the rating is not tested
    int32_t nameMode = 1;       // 0 equal, 1 contained, other: no name test
    int32_t keywordMode = 1;    // 0 list expression, 1 word search, other: no keyword test
    int32_t authorId = 0;       // non-zero: the KUID's user id must equal it
    Vex::String nameText;
    Vex::String categoryExpression;
    Vex::String eraExpression;
    Vex::String keywordText;
    Vex::String regionExpression;  // a region code, or a region's name
    int32_t buildTest = 2;      // 0 build >= buildValue, 1 build < buildValue, 2 none
    float buildValue = 0.0f;
    const std::set<KUID>* kuidSet = nullptr;
    KUID mapKuid;               // not null: the record's map KUID must resolve to the same
};

// Appends the KUID of every record the element matches.
void CollectMatchingAssets(const QDBFilterElement& filter, KUIDList& out);
// Appends the KUID of every record that passes all the criteria's tests. A region name that
// names no region matches no record.
void SearchAssetsByCriteria(const QDBSearchCriteria& criteria, KUIDList& out);
