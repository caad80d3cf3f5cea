// Both searches over one small index: ten records covering installed, editing-only,
// download-station-only, unknown-location, built-in, replaced and faulty assets, added out of
// name order so that the output order can only come from the sorted record array.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/database_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/queries/filter_element.h"
#include "assetdb/queries/filter_ranges.h"
#include "assetdb/queries/search_criteria.h"
#include "assetdb/tables/dependency_table.h"

namespace {

// Spreads the assets over three user ids by the remainder of n: 3, 6 and 9 get 10; 1, 4, 7 and 10
// get 11; 2, 5 and 8 get 12. The author cases rely on this split.
KUID K(int32_t n) { return KUID(10 + n % 3, n); }

// Each content id is followed by a space, the last one too, so expected strings end in a space and
// an empty result is "".
std::string Names(const KUIDList& list) {
    std::string text;
    for (auto it = list.begin(); !it.IsEnd(); ++it) text += std::to_string(it->contentId) + " ";
    return text;
}

class SearchFixture : public ::testing::Test {
protected:
    // Builds the index every test starts from. The database state is installed before the tables
    // and the index are fetched, and the records are sorted once all names are in place.
    void SetUp() override {
        QDBAssetIndex::SetChangeHook(nullptr);
        SetCurrentDatabaseState(&state_);
        GetDependencyTable().DeleteAll();
        QDBAssetIndex& index = GetAssetIndex();
        // The replaced and obsolete asset 4 ends at asset 1.
        index.obsoleteMap.Add(K(4), K(1), K(1));
        index.replacementMap.Add(K(4), K(1), K(1));

        // Nothing but a local folder and a name, so this record passes the presence tests and
        // otherwise serves the missing-dependency cases through the entry made at the end.
        Add(10, "Junction").localPath = "local\\j";
        QDBAssetRecord& hopper = Add(3, "Coal Hopper");
        hopper.kindTags = "TR;ROLL";
        hopper.locationFlags.Set(kLocDownloadStation);
        QDBAssetRecord& alpha = Add(1, "Alpha Loco");
        alpha.localPath = "local\\a";
        alpha.kindTags = "TR;TV;LOC";
        alpha.regionList = "US";
        alpha.eraList = "1950s";
        alpha.searchText = "steam;alpha;loco";
        alpha.rating = 4;
        alpha.build = 3.5f;
        alpha.installedTime = 100;
        QDBAssetRecord& gamma = Add(7, "gamma");
        // The alternative name is what the record is displayed and sorted by: an equal-name search
        // for "gamma" finds nothing, while "GAMMA station" finds this record.
        gamma.altName = "Gamma Station";
        gamma.localPath = "local\\g";
        gamma.eraList = "1990s";
        gamma.regionList = "UK";
        gamma.statusFlags.Set(kStatusFaulty);
        gamma.locationFlags.Set(kLocFavourite);
        QDBAssetRecord& box = Add(2, "box van");
        // An editing folder without an archive path or local folder makes the record present but
        // not locally available, the one record for which the two conditions differ.
        box.editingPath = "editing\\b";
        box.kindTags = "TR;ROLL";
        box.rating = 3;
        box.build = 2.6f;
        box.installedTime = 200;
        // Points at the asset that replaces asset 4, so a search for map 4 has to find this record
        // through the replacement map.
        box.mapKuid = K(1);
        box.statusFlags.Set(kStatusWarnings);   // not locally available, so no warning counts
        // The empty name sorts before all others, which is why 5 leads the expected lists, and it
        // is the one record that fails the valid-name test.
        QDBAssetRecord& unnamed = Add(5, "");
        unnamed.archiveName = Vex::PString("base");
        unnamed.archivePath = "x\\e";
        unnamed.statusFlags.Set(kStatusBuiltIn);
        QDBAssetRecord& yard = Add(6, "Freight Yard");
        yard.archiveName = Vex::PString("builtin\\1");
        yard.archivePath = "y";
        yard.locationFlags.Set(kLocInArchive);   // answered before, still valid
        yard.mapKuid = K(9);
        QDBAssetRecord& hidden = Add(8, "Hidden");
        // Records start locally enabled and with the listing privilege, so clearing both bits
        // makes this the single match for the negative cases. With no path and no download station
        // bit, its location is also unknown.
        hidden.locationFlags.Clear(kLocLocallyEnabled);
        hidden.privilegeFlags.Clear(kPrivListing);
        QDBAssetRecord& bridge = Add(9, "Iron Bridge");
        bridge.localPath = "local\\i";
        bridge.editingPath = "editing\\i";
        bridge.locationFlags.Clear(kLocInArchiveKnown);   // to be asked on first use
        bridge.locationFlags.Set(kLocFromRepaintTool);
        bridge.statusFlags.Set(kStatusWarnings);
        QDBAssetRecord& shed = Add(4, "Diesel Shed");
        shed.localPath = "local\\d";
        // A single "T" beside records tagged "TR" shows that list elements are compared whole and
        // not as prefixes.
        shed.kindTags = "T";
        shed.regionList = "UK";
        shed.rating = 5;
        // Must follow the last name change, since the walk uses the stored order. Sorting ignores
        // case: "box van" comes between "Alpha Loco" and "Coal Hopper", and the ids read 5 1 2 3 4
        // 6 7 8 9 10.
        index.SortRecords();

        KUIDList needs;
        // No record is added for asset 99, so asset 10 depends on something the index lacks and is
        // the only one with a missing dependency.
        needs.PushBack(K(99));
        GetDependencyTable().SetAssetDependencies(K(10), needs);
    }
    void TearDown() override {
        GetDependencyTable().DeleteAll();
        // Withdraws the pointer while state_ still exists; the fixture destroys it after TearDown
        // returns.
        SetCurrentDatabaseState(nullptr);
    }

    QDBAssetRecord& Add(int32_t n, const char* name) {
        auto record = std::make_unique<QDBAssetRecord>();
        record->kuid = K(n);
        record->name = name;
        // The reference is taken before ownership moves to the index. Moving the unique_ptr leaves
        // the record at its address, so SetUp can go on filling it in afterwards.
        QDBAssetRecord& r = *record;
        GetAssetIndex().AddRecord(std::move(record));
        return r;
    }
    // Dereferences the lookup without a check, so n must be one of the ids added in SetUp.
    QDBAssetRecord& Record(int32_t n) { return *GetAssetIndex().FindRecord(K(n)); }

    std::string Search(const QDBSearchCriteria& criteria) {
        KUIDList out;
        SearchAssetsByCriteria(criteria, out);
        return Names(out);
    }
    std::string Collect(const QDBFilterElement& filter) {
        KUIDList out;
        CollectMatchingAssets(filter, out);
        return Names(out);
    }

    QDBDatabaseState state_;
};

// The criteria hold a bare pointer to the set, so it is kept at namespace scope, where it outlives
// every search.
const std::set<KUID> kAlphaAndGamma = {K(1), K(7)};

TEST_F(SearchFixture, CriteriaSelectRecordsInNameOrder) {
    // One row changes a few criteria from their initial values and lists the content ids expected
    // in display-name order.
    struct Case {
        const char* what;
        std::function<void(QDBSearchCriteria&)> set;
        const char* expected;
    };
    // The expected ids follow from the records in SetUp. "TR;-ROLL" leaves 1, because 2 and 3
    // carry ROLL as well. "Installed until 150" keeps records with no installation time and drops
    // 2, installed at 200. The reversed rating range, the name mode 5 and the keyword mode 7
    // switch their tests off, so all ten records come back. The keywords "ste;loc" are both found
    // inside "steam;alpha;loco", but "ste" in list mode finds nothing because it is no whole
    // element.
    const Case cases[] = {
        {"defaults accept all", [](QDBSearchCriteria&) {}, "5 1 2 3 4 6 7 8 9 10 "},
        {"present", [](QDBSearchCriteria& c) { c.present = kTriHolds; }, "5 1 2 4 6 7 9 10 "},
        {"locally available", [](QDBSearchCriteria& c) { c.locallyAvailable = kTriHolds; }, "5 1 4 6 7 9 10 "},
        {"present, not available",
         [](QDBSearchCriteria& c) { c.present = kTriHolds; c.locallyAvailable = kTriFails; }, "2 "},
        {"category elements whole", [](QDBSearchCriteria& c) { c.categoryExpression = "T"; }, "4 "},
        {"category negation", [](QDBSearchCriteria& c) { c.categoryExpression = "TR;-ROLL"; }, "1 "},
        {"no local folder", [](QDBSearchCriteria& c) { c.localFolder = kTriFails; }, "5 2 3 6 8 "},
        {"open for edit", [](QDBSearchCriteria& c) { c.openForEdit = kTriHolds; }, "2 9 "},
        {"in archive", [](QDBSearchCriteria& c) { c.inArchive = kTriHolds; }, "6 "},
        {"not locally enabled", [](QDBSearchCriteria& c) { c.locallyEnabled = kTriFails; }, "8 "},
        {"build at least", [](QDBSearchCriteria& c) { c.buildTest = 0; c.buildValue = 3.0f; }, "1 "},
        {"build below", [](QDBSearchCriteria& c) { c.buildTest = 1; c.buildValue = 3.0f; }, "5 2 3 4 6 7 8 9 10 "},
        {"installed from", [](QDBSearchCriteria& c) { c.installedRange[0] = 150; }, "2 "},
        {"installed until", [](QDBSearchCriteria& c) { c.installedRange[1] = 150; }, "5 1 3 4 6 7 8 9 10 "},
        {"rating 3 to 5", [](QDBSearchCriteria& c) { c.ratingMin = 3; c.ratingMax = 5; }, "1 2 4 "},
        {"rating range reversed", [](QDBSearchCriteria& c) { c.ratingMin = 5; c.ratingMax = 3; }, "5 1 2 3 4 6 7 8 9 10 "},
        {"no valid name", [](QDBSearchCriteria& c) { c.validName = kTriFails; }, "5 "},
        {"era", [](QDBSearchCriteria& c) { c.eraExpression = "1990s"; }, "7 "},
        {"region code", [](QDBSearchCriteria& c) { c.regionExpression = "UK"; }, "4 7 "},
        {"region name", [](QDBSearchCriteria& c) { c.regionExpression = "united kingdom"; }, "4 7 "},
        {"unknown region name", [](QDBSearchCriteria& c) { c.regionExpression = "Atlantis"; }, ""},
        {"KUID set", [](QDBSearchCriteria& c) { c.kuidSet = &kAlphaAndGamma; }, "1 7 "},
        {"not up to date", [](QDBSearchCriteria& c) { c.upToDate = kTriFails; }, "4 "},
        {"replaced", [](QDBSearchCriteria& c) { c.replaced = kTriHolds; }, "4 "},
        {"name equal, any case", [](QDBSearchCriteria& c) { c.nameMode = 0; c.nameText = "GAMMA station"; }, "7 "},
        {"name equal uses the display name", [](QDBSearchCriteria& c) { c.nameMode = 0; c.nameText = "gamma"; }, ""},
        {"name contained", [](QDBSearchCriteria& c) { c.nameText = "STATION"; }, "7 "},
        {"name contained, longer than any", [](QDBSearchCriteria& c) { c.nameText = "Stationery"; }, ""},
        {"no name test", [](QDBSearchCriteria& c) { c.nameMode = 5; c.nameText = "zz"; }, "5 1 2 3 4 6 7 8 9 10 "},
        {"author", [](QDBSearchCriteria& c) { c.authorId = 10; }, "3 6 9 "},
        {"missing dependencies", [](QDBSearchCriteria& c) { c.missingDependencies = kTriHolds; }, "10 "},
        {"faulty", [](QDBSearchCriteria& c) { c.faulty = kTriHolds; }, "7 "},
        {"from colorbarn", [](QDBSearchCriteria& c) { c.fromColorbarn = kTriHolds; }, "9 "},
        {"built in", [](QDBSearchCriteria& c) { c.builtin = kTriHolds; }, "5 "},
        {"without listing privilege", [](QDBSearchCriteria& c) { c.listingPrivilege = kTriFails; }, "8 "},
        {"favourite", [](QDBSearchCriteria& c) { c.favourite = kTriHolds; }, "7 "},
        {"map KUID", [](QDBSearchCriteria& c) { c.mapKuid = K(9); }, "6 "},
        {"map KUID through replacement", [](QDBSearchCriteria& c) { c.mapKuid = K(4); }, "2 "},
        {"keyword words", [](QDBSearchCriteria& c) { c.keywordText = "ste;loc"; }, "1 "},
        {"keyword words case-sensitive", [](QDBSearchCriteria& c) { c.keywordText = "Steam"; }, ""},
        {"keyword list, whole elements", [](QDBSearchCriteria& c) { c.keywordMode = 0; c.keywordText = "ste"; }, ""},
        {"keyword list", [](QDBSearchCriteria& c) { c.keywordMode = 0; c.keywordText = "alpha"; }, "1 "},
        {"no keyword test", [](QDBSearchCriteria& c) { c.keywordMode = 7; c.keywordText = "zz"; }, "5 1 2 3 4 6 7 8 9 10 "},
    };
    for (const Case& c : cases) {
        // Fresh criteria for each row keep settings from leaking into the next. The index is
        // shared by all rows, though, so answers cached in the records by one row are still there
        // for later ones.
        QDBSearchCriteria criteria;
        c.set(criteria);
        EXPECT_EQ(Search(criteria), c.expected) << c.what;
    }
}

TEST_F(SearchFixture, FilterElementsSelectRecordsInNameOrder) {
    using Str = QDBFilterElementString;
    using Bool = QDBFilterElementBool;
    auto text = [](int32_t field, const char* value) { return std::make_unique<Str>(field, Vex::PString(value)); };
    auto flag = [](int32_t condition) { return std::make_unique<Bool>(condition); };

    // The element is made by a function, so a row can assemble a whole tree before handing it
    // over.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QDBFilterElement>()> make;
        const char* expected;
    };
    // Quotes decide how a name is tested: "ALPHA loco" in quotes equals the full name of 1
    // regardless of case, quoted "alpha" equals no name, and unquoted alpha is found inside one. A
    // lone quote is too short to be a quoted value and is searched for as text. Condition 19
    // equals kConditionCount, the first index past the table, and so matches nothing.
    const Case cases[] = {
        {"empty any-of group", [] {
             // A group without children matches in any-of mode too, where a plain search for one
             // matching child would find none.
             auto g = std::make_unique<QDBFilterElementGroup>();
             g->SetMode(QDBFilterElementGroup::kAnyOf);
             return g;
         }, "5 1 2 3 4 6 7 8 9 10 "},
        {"empty any-of group negated", [] {
             // The flip applies to the empty group's match as well, so the result is no record at
             // all.
             auto g = std::make_unique<QDBFilterElementGroup>();
             g->SetMode(QDBFilterElementGroup::kAnyOf);
             g->SetNegate(true);
             return g;
         }, ""},
        {"quoted name is exact", [&] { return text(Str::kAssetName, "\"ALPHA loco\""); }, "1 "},
        {"quoted part of a name", [&] { return text(Str::kAssetName, "\"alpha\""); }, ""},
        {"unquoted name is contained", [&] { return text(Str::kAssetName, "alpha"); }, "1 "},
        {"a lone quote is contained text", [&] { return text(Str::kAssetName, "\""); }, ""},
        {"null name matches", [] { return std::make_unique<Str>(Str::kAssetName, Vex::PString()); },
         "5 1 2 3 4 6 7 8 9 10 "},
        {"category element T is not TR", [&] { return text(Str::kCategoryList, "T"); }, "4 "},
        {"category TR", [&] { return text(Str::kCategoryList, "TR"); }, "1 2 3 "},
        {"era", [&] { return text(Str::kEraList, "1950s"); }, "1 "},
        {"region", [&] { return text(Str::kRegionList, "UK"); }, "4 7 "},
        {"keyword substrings", [&] { return text(Str::kKeywordList, "oc;alp"); }, "1 "},
        {"empty keyword value", [&] { return text(Str::kKeywordList, ""); }, ""},
        {"unknown text field", [&] { return text(9, "x"); }, ""},
        {"local", [&] { return flag(Bool::kLocal); }, "5 1 2 4 6 7 9 10 "},
        {"download station", [&] { return flag(Bool::kDownloadStation); }, "3 "},
        {"location unknown", [&] { return flag(Bool::kLocationUnknown); }, "8 "},
        {"locally available", [&] { return flag(Bool::kLocallyAvailable); }, "5 1 4 6 7 9 10 "},
        {"up to date", [&] { return flag(Bool::kUpToDate); }, "5 1 2 3 6 7 8 9 10 "},
        {"obsolete", [&] { return flag(Bool::kObsolete); }, "4 "},
        {"valid name", [&] { return flag(Bool::kValidName); }, "1 2 3 4 6 7 8 9 10 "},
        {"in archive", [&] { return flag(Bool::kInArchive); }, "6 "},
        {"missing dependencies", [&] { return flag(Bool::kHasMissingDependencies); }, "10 "},
        {"faulty", [&] { return flag(Bool::kFaulty); }, "7 "},
        {"warnings need a local copy", [&] { return flag(Bool::kWarnings); }, "9 "},
        {"favourite", [&] { return flag(Bool::kFavorite); }, "7 "},
        {"unknown condition", [&] { return flag(19); }, ""},
        {"local and not obsolete", [&] {
             // No mode is set because groups start as all-of. The local records are 5 1 2 4 6 7 9
             // 10, and the second child removes 4.
             auto g = std::make_unique<QDBFilterElementGroup>(flag(Bool::kLocal));
             // Boolean elements cannot be negated themselves, so the condition is wrapped in a
             // group of one that can.
             auto notObsolete = std::make_unique<QDBFilterElementGroup>(flag(Bool::kObsolete));
             notObsolete->SetNegate(true);
             g->AddChild(std::move(notObsolete));
             return g;
         }, "5 1 2 6 7 9 10 "},
        {"any of two", [&] {
             // Asset 3 matches the first child and 8 the second; no record matches both, so all-of
             // mode would return nothing here.
             auto g = std::make_unique<QDBFilterElementGroup>(flag(Bool::kDownloadStation));
             g->AddChild(flag(Bool::kLocationUnknown));
             g->SetMode(QDBFilterElementGroup::kAnyOf);
             return g;
         }, "3 8 "},
        {"none of two", [&] {
             // Negating any-of gives "neither": everything except 3 and 8 from the row before.
             auto g = std::make_unique<QDBFilterElementGroup>(flag(Bool::kDownloadStation));
             g->AddChild(flag(Bool::kLocationUnknown));
             g->SetMode(QDBFilterElementGroup::kAnyOf);
             g->SetNegate(true);
             return g;
         }, "5 1 2 4 6 7 9 10 "},
        {"rating range", [] {
             // Both ends are inclusive: asset 2 has rating 3, asset 1 has 4 and asset 4 has 5.
             return std::make_unique<QDBFilterElementIntRange>(QDBFilterElementIntRange::kRating,
                                                               FilterBounds<int32_t>{3, 5, true, true});
         }, "1 2 4 "},
        {"version 2.6", [] {
             // A range of one value finds asset 2 because its build 2.6f is read as 260 and not as
             // 259.
             return std::make_unique<QDBFilterElementIntRange>(QDBFilterElementIntRange::kVersion,
                                                               FilterBounds<int32_t>{260, 260, true, true});
         }, "2 "},
        {"author range", [] {
             // The upper end is exclusive, so user id 11 passes and 12 does not, which leaves out
             // 2, 5 and 8.
             return std::make_unique<QDBFilterElementIntRange>(QDBFilterElementIntRange::kAuthor,
                                                               FilterBounds<int32_t>{11, 12, true, false});
         }, "1 4 7 10 "},
        {"installed after 100", [] {
             // The exclusive lower bound drops asset 1, installed at exactly 100, while the
             // inclusive upper bound keeps asset 2 at 200.
             return std::make_unique<QDBFilterElementTimeRange>(QDBFilterElementTimeRange::kInstalled,
                                                                FilterBounds<uint64_t>{100, 200, false, true});
         }, "2 "},
        {"asset ids", [] {
             return std::make_unique<QDBFilterElementKuidSet>(QDBFilterElementKuidSet::kAssetId, std::set<KUID>{K(1), K(3)});
         }, "1 3 "},
        {"profile map", [] {
             // This element compares the record's map KUID directly, without the replacement map
             // that the criteria search goes through.
             return std::make_unique<QDBFilterElementKuidSet>(QDBFilterElementKuidSet::kProfileMap, std::set<KUID>{K(9)});
         }, "6 "},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QDBFilterElement> filter = c.make();
        EXPECT_EQ(Collect(*filter), c.expected) << c.what;
    }
}

// The in-archive answer is asked once and kept: a record that had it keeps it, one without
// gets the bit of the list's answer and the known bit.
TEST_F(SearchFixture, InArchiveIsComputedOnceAndStored) {
    QDBSearchCriteria notInArchive;
    // This is already the initial state; it is written out because the point is that an untested
    // condition must not trigger the archive query.
    notInArchive.inArchive = kTriEither;
    Search(notInArchive);
    EXPECT_FALSE(Record(9).locationFlags.Test(kLocInArchiveKnown)) << "not asked while the criteria ignore it";

    QDBFilterElementBool inArchive(QDBFilterElementBool::kInArchive);
    // Asset 9 had its known bit cleared in SetUp, so this walk asks the list about it; the answer
    // is no, and the known bit is now set.
    Collect(inArchive);
    EXPECT_TRUE(Record(9).locationFlags.Test(kLocInArchiveKnown));
    EXPECT_FALSE(Record(9).locationFlags.Test(kLocInArchive));
    // A stored answer is read, not asked again: the list itself knows no archive.
    Record(9).locationFlags.Set(kLocInArchive);
    // The bit set by hand on 9 survives the second walk because the known bit stops the list from
    // being asked again. Asset 6 has carried its bit since SetUp.
    EXPECT_EQ(Collect(inArchive), "6 9 ");
}

// The replaced bit is cached for one index generation and computed again after it moves.
TEST_F(SearchFixture, ReplacedFollowsTheGeneration) {
    QDBFilterElementBool obsolete(QDBFilterElementBool::kObsolete);
    // The first walk also stores the replaced bit of each record together with the current
    // generation, which the next steps depend on.
    EXPECT_EQ(Collect(obsolete), "4 ");
    QDBAssetIndex& index = GetAssetIndex();
    // Removing the entry directly from the map does not move the generation, so the stored answer
    // for 4 stays in use until it is raised below.
    index.replacementMap.RemoveByObsolete(K(4));
    EXPECT_EQ(Collect(obsolete), "4 ") << "cached at this generation";
    index.RaiseGeneration();
    // With the generation moved, the stored bit no longer counts; the condition is computed again
    // from the map, which has no entry for 4 now.
    EXPECT_EQ(Collect(obsolete), "");
}

} // namespace

// Needs no fixture: names, value texts and equality come from the elements alone, without a
// database state or records.
TEST(FilterElements, NamesValueTextsAndEquality) {
    using Str = QDBFilterElementString;
    using Bool = QDBFilterElementBool;
    QDBFilterElementGroup pair(std::make_unique<Bool>(Bool::kLocal));
    pair.AddChild(std::make_unique<Bool>(Bool::kInArchive));
    // The quotes around Box ask for an exact match and are dropped from the value, so the text
    // below shows Box without them.
    QDBFilterElementGroup nested(std::make_unique<Str>(Str::kAssetName, Vex::PString("\"Box\"")));
    nested.AddChild(std::make_unique<QDBFilterElementGroup>());

    struct Text {
        std::unique_ptr<QDBFilterElement> element;
        const char* name;
        const char* value;
    };
    // Quotes are dropped for asset names but kept for a region. The KUID set is given in reverse
    // and comes out sorted, with a comma after the last KUID too. In the time range, 0x100000005
    // keeps its low 32 bits, 5, and 0xFFFFFFFF reads as -1 when signed; the exclusive upper end
    // closes with ")". Bounds left at their initial values are inclusive zeros, hence "[0,0]".
    Text texts[] = {
        {std::make_unique<Bool>(Bool::kFavorite), "favorite", "true"},
        {std::make_unique<Bool>(Bool::kWarnings), "warnings", "true"},
        {std::make_unique<Bool>(-1), "unknown", "true"},
        {std::make_unique<Str>(Str::kAssetName, Vex::PString("\"Box Van\"")), "asset-name", "Box Van"},
        {std::make_unique<Str>(Str::kRegionList, Vex::PString("\"UK\"")), "region-list", "\"UK\""},
        {std::make_unique<Str>(7, Vex::PString("x")), "unknown", "x"},
        {std::make_unique<QDBFilterElementKuidSet>(QDBFilterElementKuidSet::kAssetId,
                                                   std::set<KUID>{KUID(1, 3, 1), KUID(1, 2)}),
         "asset-id", "(<kuid:1:2>,<kuid2:1:3:1>,)"},
        {std::make_unique<QDBFilterElementTimeRange>(QDBFilterElementTimeRange::kModified,
                                                     FilterBounds<uint64_t>{0x100000005ull, 0xFFFFFFFFull, true, false}),
         "modification-timestamp", "[5,-1)"},
        {std::make_unique<QDBFilterElementIntRange>(QDBFilterElementIntRange::kRating,
                                                    FilterBounds<int32_t>{-1, 7, false, true}),
         "local-rating", "(-1,7]"},
        {std::make_unique<QDBFilterElementIntRange>(5, FilterBounds<int32_t>{}), "unknown", "[0,0]"},
    };
    for (const Text& t : texts) {
        // Compares the characters, not the pointers; the temporary string lives until the end of
        // the statement, so its c_str() is valid for the comparison.
        EXPECT_STREQ(t.element->GetName().c_str(), t.name);
        EXPECT_STREQ(t.element->GetValueText().c_str(), t.value) << t.name;
    }
    EXPECT_STREQ(pair.GetName().c_str(), "group");
    // Children follow one another without a separator, so "true" of the first runs into
    // "in-archive" of the second.
    EXPECT_STREQ(pair.GetValueText().c_str(), "(local:truein-archive:true)");
    // The empty inner group adds its name, a colon and empty parentheses.
    EXPECT_STREQ(nested.GetValueText().c_str(), "(asset-name:Boxgroup:())");

    // Takes raw numbers to keep the rows short: conditions 0 and 9 are kLocal and kInArchive, mode
    // 1 is all-of and mode 0 any-of.
    auto groupOf = [](int32_t a, int32_t b, uint8_t mode, bool negate) {
        auto g = std::make_unique<QDBFilterElementGroup>(std::make_unique<Bool>(a));
        g->AddChild(std::make_unique<Bool>(b));
        g->SetMode(mode);
        g->SetNegate(negate);
        return g;
    };
    struct Equal {
        const char* what;
        std::unique_ptr<QDBFilterElement> a, b;
        bool equal;
    };
    // Text elements are equal by name and value text, so "x" with and without quotes compares
    // equal. Groups are stricter: the same children in another order are unequal even though they
    // would match the same records. The group and boolean pair appears both ways round because the
    // left operand's type decides which Equals runs.
    Equal equals[] = {
        {"same text", std::make_unique<Str>(Str::kEraList, Vex::PString("1950s")),
         std::make_unique<Str>(Str::kEraList, Vex::PString("1950s")), true},
        {"other field", std::make_unique<Str>(Str::kEraList, Vex::PString("x")),
         std::make_unique<Str>(Str::kRegionList, Vex::PString("x")), false},
        {"quotes removed compare equal", std::make_unique<Str>(Str::kAssetName, Vex::PString("\"x\"")),
         std::make_unique<Str>(Str::kAssetName, Vex::PString("x")), true},
        {"other condition", std::make_unique<Bool>(Bool::kLocal), std::make_unique<Bool>(Bool::kFaulty), false},
        {"same groups", groupOf(0, 9, 1, false), groupOf(0, 9, 1, false), true},
        {"child order", groupOf(0, 9, 1, false), groupOf(9, 0, 1, false), false},
        {"mode", groupOf(0, 9, 1, false), groupOf(0, 9, 0, false), false},
        {"negation", groupOf(0, 9, 1, false), groupOf(0, 9, 1, true), false},
        {"child count", groupOf(0, 9, 1, false), std::make_unique<QDBFilterElementGroup>(std::make_unique<Bool>(0)), false},
        {"group and boolean", groupOf(0, 9, 1, false), std::make_unique<Bool>(Bool::kLocal), false},
        {"boolean and group", std::make_unique<Bool>(Bool::kLocal), groupOf(0, 9, 1, false), false},
    };
    for (const Equal& e : equals) EXPECT_EQ(e.a->Equals(*e.b), e.equal) << e.what;

    // Nested groups compare their children as groups too.
    QDBFilterElementGroup outerA(groupOf(0, 9, 1, false)), outerB(groupOf(0, 9, 1, false)), outerC(groupOf(0, 9, 1, true));
    EXPECT_TRUE(outerA.Equals(outerB));
    // The two outer groups differ in nothing but the negation of their inner group. Value texts
    // leave out mode and negation, so comparing texts would call them equal; the children have to
    // be compared as groups.
    EXPECT_FALSE(outerA.Equals(outerC));
}

TEST(FilterElements, VersionAndTimeHelpers) {
    // 2.6f lies just below its decimal value, 2.5f is exact and 3.65f lies just above, so the
    // three cover each direction of rounding. 1e20f is far beyond int32_t and is clamped.
    EXPECT_EQ(BuildVersionNumber(2.6f), 260);
    EXPECT_EQ(BuildVersionNumber(2.5f), 250);
    EXPECT_EQ(BuildVersionNumber(3.65f), 365);
    EXPECT_EQ(BuildVersionNumber(1e20f), INT32_MAX);
    // Zero on both sides leaves the range open. The next checks cover a value equal to both
    // bounds, then one bound at a time with a value just outside it.
    EXPECT_TRUE(InTimeRange(5, 0, 0));
    EXPECT_TRUE(InTimeRange(5, 5, 5));
    EXPECT_FALSE(InTimeRange(4, 5, 0));
    EXPECT_FALSE(InTimeRange(6, 0, 5));
}
