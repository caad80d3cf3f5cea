/*
 * Builds small soups by hand, adds them to a CdpPackage and compares the resulting tables, child
 * order and error texts with exact expectations. The helpers turn tables and child names into
 * plain vectors, so that one comparison covers both content and order. The two collectors and the
 * payload getter are also called directly, without a package.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetdb/packages/cdp_package.h"
#include "assetdb/packages/package_tables.h"
#include "core/soup/db_tags.h"

namespace {

Vex::PString P(const char* text) { return Vex::PString(text); }

// A minimal entry: "kuid", the given extra KUID children, and a "kuid-table".
ACSChunkRef Entry(const KUID& kuid, std::vector<KUID> kuidTable = {}, std::vector<KUID> obsoleteTable = {}) {
    ACSChunkRef entry;
    entry.SetKUID(P("kuid"), kuid);
    entry.SetString(P("kind"), "scenery");
    KUIDList list, obsolete;
    for (const KUID& k : kuidTable) list.PushBack(k);
    for (const KUID& k : obsoleteTable) obsolete.PushBack(k);
    ACSChunkRef table, gone;
    MakeKUIDListSoup(table, list);
    MakeKUIDListSoup(gone, obsolete);
    if (table) entry.SetChild(P("kuid-table"), table);
    if (gone) entry.SetChild(P("obsolete-table"), gone);
    entry.SetString(P("compression"), "LZSS");
    ACSChunkRef files;
    entry.SetChild(P("files"), files);
    return entry;
}

std::vector<KUID> TableOf(const ACSChunkRef& package, const char* name) {
    KUIDList list;
    ReadKUIDListSoup(package.GetContainer(P(name)), list);
    std::vector<KUID> out;
    for (const KUID& k : list) out.push_back(k);
    return out;
}

std::vector<std::string> ChildNames(const ACSChunkRef& soup) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < soup.GetChildCount(); ++i) out.emplace_back(soup.GetChildName(i).View());
    return out;
}

// The children expected after an addition, in this order: the rebuild sets the tables, "kind" and
// "package-version" after the entries are in place.
const std::vector<std::string> kPackageOrder = {"assets",         "contents-table", "kuid-table",
                                                "obsolete-table", "kind",           "package-version"};

} // namespace

// The tables of a small package: what the entries mention (texts that are KUIDs included,
// the KUIDs they make obsolete too) less what they provide and what each entry itself lists
// as obsolete; the engine's default interior; the tag KUIDs.
TEST(PackageTables, GoldenTables) {
    const KUID a(1, 10, 0), b(1, 11, 0), c(1, 12, 0), d(2, 20, 0), e(2, 21, 0), x(3, 30, 0), y(3, 31, 0), z(3, 32, 0);
    ACSChunkRef first = Entry(a, {b, d, x}, {x});   // x is required and declared obsolete: not required
    first.SetKUID(P("bogey"), e);
    // Only a text that is a KUID as a whole counts. This sentence adds nothing, while the
    // "preview" below brings 2:22 into "kuid-table".
    first.SetString(P("description"), "<kuid:2:20> in a sentence is no KUID");
    first.SetString(P("preview"), "<kuid:2:22>");
    ACSChunkRef second = Entry(b, {a, d});
    second.SetKUID(P("obsoletes-kuid"), y);
    ACSChunkRef engine = Entry(c);
    engine.SetString(P("kind"), "TrainCar");
    // Written in mixed case because the kind is compared without regard to case.
    engine.SetInt(P("engine"), 1);
    engine.SetKUID(P("obsoletes-kuid"), z);
    ACSChunkRef withInterior = Entry(KUID(4, 40, 0));
    withInterior.SetString(P("kind"), "traincar");
    withInterior.SetInt(P("engine"), 1);
    // This engine names its interior, so it contributes 4:41 and not the default one.
    withInterior.SetKUID(P("interior"), KUID(4, 41, 0));

    CdpPackage package;
    Vex::String error;
    for (const ACSChunkRef& entry : {first, second, engine, withInterior}) {
        AddAssetToPackage(error, package, entry);
        EXPECT_EQ(error, "");
    }
    const ACSChunkRef soup = package.Soup();
    EXPECT_EQ(ChildNames(soup), kPackageOrder);
    EXPECT_EQ(TableOf(soup, "contents-table"), (std::vector<KUID>{a, b, c, KUID(4, 40, 0)}));
    const KUID f(2, 22, 0);
    // The entries a, b and c are required too but provided by the package, so they are gone. y and
    // z stand in both tables: only "obsolete-table" strikes a requirement, "obsoletes-kuid" does
    // not, and the walk over the tree picks up its value like any other KUID.
    EXPECT_EQ(TableOf(soup, "kuid-table"), (std::vector<KUID>{d, e, f, y, z, kDefaultEngineInterior, KUID(4, 41, 0)}));
    // x comes from the first entry's "obsolete-table", y and z from the "obsoletes-kuid" of the
    // second and third.
    EXPECT_EQ(TableOf(soup, "obsolete-table"), (std::vector<KUID>{x, y, z}));
    EXPECT_EQ(soup.GetString(P("kind")), "archive");
    EXPECT_EQ(soup.GetInt(P("package-version"), 0), 1);
    EXPECT_EQ(ChildNames(soup.GetContainer(P("assets"))),
              (std::vector<std::string>{"<kuid:1:10>", "<kuid:1:11>", "<kuid:1:12>", "<kuid:4:40>"}));
    // The tag text carries no version here although the KUID has version 127; 5:6:7 in a later
    // test is written with its version.
    EXPECT_EQ(kDefaultEngineInterior.ToTagText(), Vex::PString("<kuid:-10:172>"));

    // The interior asset itself in the package takes it off the table.
    ACSChunkRef interior = Entry(kDefaultEngineInterior);
    // The third entry still asks for this interior, but the rebuild subtracts the entries' own
    // KUIDs at the end. The remaining KUIDs keep their order.
    AddAssetToPackage(error, package, interior);
    EXPECT_EQ(TableOf(package.Soup(), "kuid-table"), (std::vector<KUID>{d, e, f, y, z, KUID(4, 41, 0)}));
}

// Every addition leaves the tables current and behind the entries, whatever the soup held.
TEST(PackageTables, TablesFollowEveryAddition) {
    // "kind" is put first on purpose, to show that the rebuild moves it behind the tables.
    ACSChunkRef start;
    start.SetString(P("kind"), "archive");
    start.SetString(P("note"), "kept");
    CdpPackage package(start);
    Vex::String error;
    AddAssetToPackage(error, package, Entry(KUID(1, 1, 0), {KUID(1, 2, 0)}));
    EXPECT_EQ(TableOf(package.Soup(), "kuid-table"), std::vector<KUID>{KUID(1, 2, 0)});
    // This entry is what the first one requires, so the table goes from one KUID to none.
    AddAssetToPackage(error, package, Entry(KUID(1, 2, 0)));
    const ACSChunkRef soup = package.Soup();
    EXPECT_TRUE(TableOf(soup, "kuid-table").empty());
    // There is no first item, yet the table itself is a container: an empty list is written as an
    // empty table and the tag is not left out.
    EXPECT_EQ(soup.GetContainer(P("kuid-table")).GetChildKind(P("0")), kChunkEmpty);
    EXPECT_EQ(soup.GetChildKind(P("kuid-table")), kChunkContainer);   // empty, still there
    // "note" is not touched by the rebuild, so it ends up in front once everything else has been
    // set behind it.
    std::vector<std::string> order = {"note"};
    order.insert(order.end(), kPackageOrder.begin(), kPackageOrder.end());
    EXPECT_EQ(ChildNames(soup), order);
}

TEST(PackageTables, AddRefusesNullAndDuplicateKuids) {
    CdpPackage package;
    Vex::String error;
    ACSChunkRef onlyCompression;
    onlyCompression.SetString(P("compression"), "LZSS");
    AddAssetToPackage(error, package, onlyCompression);
    EXPECT_EQ(error, "Unable to add content as it doesnt not contain a valid KUID");
    // A refused entry leaves no trace: not even empty tables or "kind" are written.
    EXPECT_TRUE(package.Soup().IsEmpty());

    ACSChunkRef first = Entry(KUID(5, 6, 7));
    // The two entries share a KUID and differ in "username", which shows below that the first one
    // was kept.
    first.SetString(P("username"), "first");
    ACSChunkRef second = Entry(KUID(5, 6, 7));
    second.SetString(P("username"), "second");
    AddAssetToPackage(error, package, first);
    AddAssetToPackage(error, package, second);
    EXPECT_EQ(error, "Unable to add content as an item with KUID <kuid2:5:6:7> is already present");
    EXPECT_EQ(package.Count(), 1);
    const ACSChunkRef soup = package.Soup();
    EXPECT_EQ(GetPackageAssetCount(soup), 1);
    EXPECT_EQ(FindPackageAsset(soup, KUID(5, 6, 7)), 0);
    // The version is part of the identity: 5:6:8 differs from the held 5:6:7 only there and is not
    // found.
    EXPECT_EQ(FindPackageAsset(soup, KUID(5, 6, 8)), -1);
    EXPECT_EQ(GetPackageAsset(soup, 0).GetString(P("username")), "first");
    // With one entry, position 1 is the first past the end.
    EXPECT_TRUE(GetPackageAsset(soup, 1).IsEmpty());
}

// The packer's own KUID, required by nobody else, never enters "kuid-table"; an entry's
// obsolete-table KUID that is its own is dropped from "obsolete-table".
TEST(PackageTables, OwnKuidIsNeverListed) {
    const KUID self(7, 7, 0);
    PackageKuidSet required, obsolete;
    // The config names itself in "kuid", "kuid-table", "obsolete-table" and, below, "alias", so
    // its own KUID reaches the collectors by several routes.
    ACSChunkRef config = Entry(self, {self, KUID(7, 8, 0)}, {self});
    config.SetKUID(P("alias"), self);
    // Called directly, so the result does not lean on the rebuild's own subtraction of the
    // package's entries.
    CollectRequiredKuids(self, config, required);
    CollectObsoleteKuids(self, config, obsolete);
    EXPECT_EQ(required.Items(), std::vector<KUID>{KUID(7, 8, 0)});
    // The own KUID is first added from "obsolete-table" and then removed, which leaves nothing.
    EXPECT_EQ(obsolete.Size(), 0u);
}

TEST(PackageTables, PackageChunkGivesThePayload) {
    ACSChunkRef entry;
    const char bytes[] = "\x89PNG";
    // The length 4 leaves out the literal's closing NUL, so the payload is no C string and is
    // compared below with its explicit size.
    ACSChunkRef raw = CreateTagChunk(kChunkRaw, MakeRawDataCopy(4, bytes));
    entry.SetChild(P("thumbnail"), raw);
    const ACSRawDataRef payload = GetPackageChunk(entry, P("thumbnail"));
    ASSERT_TRUE(payload);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload->GetData()), payload->GetSize()), "\x89PNG");
    EXPECT_FALSE(GetPackageChunk(entry, P("missing")));
}
