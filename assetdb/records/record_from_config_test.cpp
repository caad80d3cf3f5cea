/*
 * Feeds short text configs through the record-filling functions and compares the results with
 * tables of expected values. The first two tests run FillRecordFromConfig as a whole, where the
 * fields affect one another; the later ones call the build, name, region and kind-tag functions
 * directly to reach their edge cases. Config turns the text into a chunk, and a trace or message
 * names the failing row. The expected tags and region codes rest on the vocabulary lookups, so a
 * change to that vocabulary can alter them too.
 */
#include "assetdb/records/record_from_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetdb/records/asset_record.h"
#include "core/soup/text_soup.h"
#include "core/text/interface_text_db.h"

namespace {

// Parses the text into a chunk of its own. A parse failure is not reported here; it would show up
// as wrong fields in the calling test.
ACSChunkRef Config(const std::string& text) {
    ACSChunkRef out;
    ReadTextSoupBytes(out, text.data(), text.size(), true);
    return out;
}

// Looked up in the same way as in MakeDisplayName, so the expectation holds whatever text the
// interface database returns.
Vex::String Untitled() { return Vex::String(GetInterfaceText(Vex::PString("$cm_general_untitled")).View()); }

// Masks the three flags that the fill decides, leaving other bits out of the comparison.
constexpr uint8_t kAllPrivileges = kPrivPermitCommit | kPrivPermitEdit | kPrivListing;

TEST(RecordFromConfig, FillsEveryListedField) {
    struct Case {
        const char* what;
        std::string config;
        // The two inputs besides the config: whether the record is built in, and its archive name,
        // where null leaves the default.
        bool builtIn;
        const char* archiveName;
        const char* kindTags;
        Vex::String name;
        const char* regions;
        const char* eras;
        const char* keywords;
        float build;
        uint8_t privileges;
        bool reskin;
        KUID mapKuid;
    };
    // In the first row "de" repeats the DE already found for "Germany", and the eras lose "ww2".
    // In the built-in row, build 150 is out of range and "mesh-table" makes it 2.0; the non-empty
    // container still selects the newer privilege rules, so commit is refused, edit keeps its
    // default, and "secret 0" overrides the listing refusal. In the track row, "class" likewise
    // raises the build to 2.0.
    const std::vector<Case> cases = {
        {"locomotive with a kept legacy class, region names and codes, eras, company keywords",
         "kind \"traincar\"\nengine 1\ncategory-class \"AD\"\nusername \"Big_Loco\"\nname \"other\"\n"
         "korval-build 2.8\ncategory-region-0 \"Germany\"\ncategory-region-1 \"GB  \"\n"
         "category-region-2 \"de\"\ncategory-era-0 \"  1950s \"\ncategory-era-1 \"ww2\"\n"
         "category-era-2 \"2000\"\ncategory-era-3 \"19\"\ncompany \"Acme Rail, Inc\"\n",
         false, nullptr, "TR;TV;LOC;ELEC;LOCO", "Big Loco", "DE;GB", "1950;2000;19", "acme;rail;inc", 2.8f + 0.005f,
         kAllPrivileges, false, KUID()},
        {"old trackside scenery: quoted name, region by name, secret hides it",
         "kind \"scenery\"\ntrackside 0\nname \"'Signal_Box'\"\nregion \"Tonga\"\nsecret 1\n", false, nullptr,
         "TO", "Signal Box", "TO", "", "", 1.3f, kPrivPermitCommit | kPrivPermitEdit, false, KUID()},
        {"old template: blank quoted name, \"to\" region becomes generic",
         "kind \"scenery\"\nproduct-type \"Template\"\nusername \"  ''  \"\nkorval-build 2.4\n"
         "category-region-0 \"to\"\n",
         false, nullptr, "SY;SCEN", Untitled(), "00", "", "", 2.4f + 0.005f, kPrivPermitCommit | kPrivPermitEdit, false,
         KUID()},
        {"built-in with a privileges container: its values, then \"secret\" decides the listing",
         "kind \"mesh\"\nprivileges\n{\n  permit-commit 0\n  permit-listing 0\n}\nsecret 0\n"
         "product-type \"RESKIN\"\ncategory-keyword \"Red;Steam\"\nmesh-table\n{\n}\nkorval-build 150\n",
         true, nullptr, "CMP;MESH", Untitled(), "", "", "red;steam", 2.0f, kPrivPermitEdit | kPrivListing, true,
         KUID()},
        {"build 2.5 or later without privileges on a built-in: everything permitted, \"base\" never commits",
         "kind \"mesh\"\nkorval-build 2.5\nusername \"x_y\"\nregion \"<none>\"\n", true, "base", "CMP;MESH", "x y",
         "", "", "", 2.5f + 0.005f, kPrivPermitEdit | kPrivListing, false, KUID()},
        {"\"istrack\" 0 on a kind that is not trackside gives the road type",
         "kind \"bridge\"\nistrack 0\nkorval-build 3.5\nusername \"A_B\"\norigin \"US\"\n", false, nullptr,
         "SPLN;BRG", "A_B", "US", "", "", 3.5f + 0.005f, kAllPrivileges, false, KUID()},
        {"legacy class at odds with the trackside decision is replaced; custom tags appended",
         "kind \"scenery\"\ncategory-class \"WX\"\ncustom-category-list \"mine;Rail\"\nusername \"  'Hut'  \"\n"
         "origin \"us\"\ncategory-era \"1950s;x\"\ncategory-region \"any;thing\"\n",
         false, nullptr, "SY;SCEN;#MINE;#RAIL", "Hut", "any;thing", "1950s;x", "", 1.3f,
         kPrivPermitCommit | kPrivPermitEdit | kPrivListing, false, KUID()},
        {"a session keeps its map KUID; a scenery asset does not",
         "kind \"profile\"\nmap-kuid <kuid:5:6>\norigin \"us\"\n", false, nullptr, "SS", Untitled(), "US", "", "",
         1.3f, kAllPrivileges, false, KUID(5, 6)},
        {"map KUID dropped outside sessions, track flag wins over the road flag",
         "kind \"track\"\nmap-kuid <kuid:5:6>\nistrack 1\nisroad 1\nclass \"x\"\n", false, nullptr, "TK",
         Untitled(), "", "", "", 2.0f, kAllPrivileges, false, KUID()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDBAssetRecord r;
        r.sizeOnDisk = 0;   // measured already: nothing to look at on disk
        if (c.builtIn) r.statusFlags.Set(kStatusBuiltIn);
        if (c.archiveName) r.archiveName = Vex::PString(c.archiveName);
        // Set beforehand, so the rows that expect no reskin prove that the fill clears the flag,
        // not just that it leaves it unset.
        r.locationFlags.Set(kLocFromRepaintTool);
        // These configs have no "kuid", so the fill must run without reading it.
        ASSERT_TRUE(FillRecordFromConfig(Config(c.config), r, false));
        EXPECT_EQ(r.kindTags, c.kindTags);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.regionList, c.regions);
        EXPECT_EQ(r.eraList, c.eras);
        EXPECT_EQ(r.keywords, c.keywords);
        // Exact equality works because the expected values are written with the same float sum as
        // the code uses.
        EXPECT_EQ(r.build, c.build);
        EXPECT_EQ(r.privilegeFlags.Load() & kAllPrivileges, c.privileges);
        EXPECT_EQ(r.locationFlags.Test(kLocFromRepaintTool), c.reskin);
        EXPECT_FALSE(r.locationFlags.Test(kLocInArchiveKnown));
        EXPECT_EQ(r.mapKuid, c.mapKuid);
        // Requires search text wherever there are keywords; rows without keywords pass this check
        // regardless.
        EXPECT_FALSE(r.searchText.empty() && !r.keywords.empty());
    }
}

// One record passes through the whole sequence, so the order counts: the failed fills come first
// to show that the tags stay empty, and the last check needs the KUID set by the successful fill
// before it.
TEST(RecordFromConfig, KuidAndEmptyConfigs) {
    QDBAssetRecord r;
    r.sizeOnDisk = 0;
    // A default chunk is rejected before any field is touched, even when no KUID is asked for.
    EXPECT_FALSE(FillRecordFromConfig(ACSChunkRef(), r, false));
    EXPECT_FALSE(FillRecordFromConfig(Config("kind \"mesh\"\n"), r, true));            // no "kuid"
    EXPECT_FALSE(FillRecordFromConfig(Config("kuid <NULL>\nkind \"mesh\"\n"), r, true));
    EXPECT_TRUE(r.kindTags.empty());   // nothing filled on failure
    ASSERT_TRUE(FillRecordFromConfig(Config("kuid <kuid2:7:8:2>\nkind \"mesh\"\n"), r, true));
    // The last part of the "kuid2" form is the version.
    EXPECT_EQ(r.kuid, KUID(7, 8, 2));
    // Without the flag the record's own KUID stands.
    ASSERT_TRUE(FillRecordFromConfig(Config("kuid <kuid:1:1>\nkind \"mesh\"\n"), r, false));
    EXPECT_EQ(r.kuid, KUID(7, 8, 2));
}

TEST(RecordFromConfig, BuildNumbers) {
    struct Case {
        const char* config;
        float build;
        int32_t number;   // the config's own build as compared: (int)((x + 0.005) * 100)
    };
    // The last three rows show the two readings parting. Build 150 is replaced by 2.0 in the
    // record, yet its raw number is 15000; 0.5 is below the accepted range but still gives 50;
    // with no build at all, the record gets 1.3 and the raw number is 0.
    const Case cases[] = {
        {"korval-build 3.5\n", 3.5f + 0.005f, 350},
        {"korval-build 2.9\n", 2.9f + 0.005f, 290},
        {"korval-build 1\n", 1.0f + 0.005f, 100},
        {"korval-build 150\nmesh-table\n{\n}\n", 2.0f, 15000},
        {"korval-build 0.5\nscriptclass \"x\"\n", 2.0f, 50},
        {"kind \"mesh\"\n", 1.3f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(BuildFromConfig(Config(c.config)), c.build);
        EXPECT_EQ(BuildNumberOfConfig(Config(c.config)), c.number);
    }
}

TEST(RecordFromConfig, DisplayNames) {
    // Blanks are removed before quotes, so the first row loses its tab and line end and then its
    // quotes. A pair of quotes with nothing between them counts as empty and gets the untitled
    // text.
    const std::pair<const char*, Vex::String> cases[] = {
        {" \t\"My asset\"\r\n", "My asset"},
        {"'x'", "x"},
        {"\"\"", Untitled()},
        {"  ", Untitled()},
        {"\"\"x\"\"", "\"x\""},   // only one quote from each end
        {"a b", "a b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeDisplayName(in), out) << in;

    // "username" wins over "name", which wins over "asset-filename"; underscores become
    // blanks only before build 2.9.
    EXPECT_EQ(AssetNameFromConfig(Config("name \"n_1\"\nusername \"u_1\"\n")), "u 1");
    // An empty "username" is passed over like a missing one. Build 2.89 gives 289, just under the
    // limit of 290, so the underscore still becomes a blank.
    EXPECT_EQ(AssetNameFromConfig(Config("username \"\"\nname \"n_1\"\nkorval-build 2.89\n")), "n 1");
    // Build 2.9 gives exactly 290, which is no longer below the limit.
    EXPECT_EQ(AssetNameFromConfig(Config("asset-filename \"f_1\"\nkorval-build 2.9\n")), "f_1");
}

TEST(RecordFromConfig, RegionListBranches) {
    const std::pair<const char*, const char*> cases[] = {
        {"category-region-0 \"to\"\nkorval-build 2.5\n", "TO"},   // the generic rule ends at 2.5
        {"category-region-0 \"TO\"\ncategory-region-1 \"us\"\nkorval-build 2.0\n", "TO;US"},
        {"category-region-0 \"united states\"\ncategory-region-1 \"USA\"\ncategory-region-3 \"GB\"\n", "US"},
        {"category-region-0 \"Atlantis\"\n", ""},
        {"region \"<none>\"\norigin \"US\"\n", ""},
        {"region \"us \"\n", "US"},
        {"origin \"Germany\"\n", "DE"},
        {"category-region \"x;y\"\nregion \"US\"\n", "x;y"},
    };
    for (const auto& [config, regions] : cases) EXPECT_EQ(RegionListFromConfig(Config(config)), regions) << config;
}

TEST(RecordFromConfig, KindTagTypes) {
    // The type words that pick the kind's class: trackside kinds, track and road flags, and
    // the three kinds of traincar.
    const std::pair<std::string, const char*> cases[] = {
        {"kind \"traincar\"\ntender 1\nengine 1\n", "TR;TV;TEND"},
        {"kind \"traincar\"\nengine 0\n", "TR;TV;ROLL"},
        {"kind \"traincar\"\n", "TR;TV;ROLL"},
        {"kind \"Bridge\"\ntype \"Tunnels\"\nisroad 1\n", "SPLN;TUN"},
        {"kind \"bridge\"\ntype \"tunnels\"\nistrack 1\n", "TK;TUN"},
        {"kind \"scenery\"\ntype \"trackside\"\n", "SY;SCEN"},   // the type word alone is dropped
        {"kind \"mosignal\"\n", "TO;?WA"},                       // not trackside, left as it is
        {"kind \"nothing-known\"\n", ""},
        {"kind \"mesh\"\ncustom-category-list \"" + std::string(65, 'a') + "\"\n", "CMP;MESH"},
    };
    // Calls the function directly, so a kind without any known class can be checked for an empty
    // result.
    for (const auto& [config, tags] : cases) EXPECT_EQ(ComputeKindTags(Config(config)), tags) << config;
}

} // namespace
