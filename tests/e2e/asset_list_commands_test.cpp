// The commands that list, search, export, import and remove assets, end to end on a content
// root with four loose assets: "status", "authors", "searchbycategory", "createcdp",
// "importconsists" and "dlsdeleteall", each with its exact output lines and exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/korval_root.h"

namespace {

struct FixtureAsset {
    const char* folder;
    const char* config;
};

// Index order is by display name: Box, Crate, Engine, Wagon.
const FixtureAsset kAssets[] = {
    {"local/hash-7B/box", "kuid <kuid:123:45>\nkind \"scenery\"\nusername \"Box\"\nkorval-build 3.0\n"},
    {"local/hash-7B/crate", "kuid <kuid:123:46>\nkind \"scenery\"\nusername \"Crate\"\nkorval-build 3.0\n"},
    {"local/hash-F4/engine",
     "kuid <kuid2:500:1:2>\nkind \"traincar\"\nusername \"Engine\"\nengine 1\nkorval-build 3.0\n"},
    {"local/hash-00/wagon", "kuid <kuid:0:7>\nkind \"traincar\"\nusername \"Wagon\"\nengine 0\nkorval-build 3.0\n"},
};

class AssetListCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const FixtureAsset& asset : kAssets) root_.WriteFile(std::string(asset.folder) + "/config.txt", asset.config);
    }

    KorvalRoot root_;
};

// What the command printed before the results log's summary line.
std::string Printed(const Vex::Testing::RunResult& run) { return run.out.substr(0, run.out.find("OK (")); }

// Runs of blanks become one space, line starts lose theirs and line ends are "\n", so a
// config dump reads without its indents and column padding.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
        out.push_back(blank ? ' ' : c);
    }
    return out;
}

TEST_F(AssetListCommands, StatusPrintsTagLettersKindTagsAndName) {
    const struct {
        const char* tag;
        const char* line;
    } cases[] = {
        {"<kuid:123:45>", "+ <kuid:123:45> : eIadLmf : SY;SCEN : Box\n"},
        {"<kuid:0:7>", "+ <kuid:0:7> : eIadLmF : TR;TV;ROLL : Wagon\n"},
    };
    for (const auto& c : cases) {
        const auto run = root_.Run({"status", c.tag});
        EXPECT_EQ(run.status, 0) << c.tag;
        EXPECT_EQ(Printed(run), c.line);
    }
    const auto unknown = root_.Run({"status", "<kuid:9:9>"});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_NE(unknown.out.find("<kuid:9:9> : Unknown AssetID."), std::string::npos) << unknown.out;
}

TEST_F(AssetListCommands, AuthorsAreListedOnceInIndexOrder) {
    // Box and Crate share user 123; the table knows neither 123 nor 500; user 0 shows "-".
    const auto run = root_.Run({"authors"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Printed(run), "#123\n#500\n-\n");
}

TEST_F(AssetListCommands, SearchByCategoryCountsAndNumbersTheMatches) {
    const struct {
        std::vector<std::string> words;
        int status;
        const char* printed;
    } cases[] = {
        {{"searchbycategory"},
         0,
         "+ 4 : assets matching the specified criteria\n+ #0 : <kuid:123:45>\n+ #1 : <kuid:123:46>\n"
         "+ #2 : <kuid2:500:1:2>\n+ #3 : <kuid:0:7>\n"},
        // The list is upper-cased before it is matched.
        {{"searchbycategory", "tr;roll"}, 0, "+ 1 : assets matching the specified criteria\n+ #0 : <kuid:0:7>\n"},
        {{"searchbycategory", "SY|LOCO"},
         0,
         "+ 3 : assets matching the specified criteria\n+ #0 : <kuid:123:45>\n+ #1 : <kuid:123:46>\n"
         "+ #2 : <kuid2:500:1:2>\n"},
        {{"searchbycategory", "-a", "TR"},
         0,
         "+ 2 : assets matching the specified criteria\n+ #0 : <kuid2:500:1:2>\n+ #1 : <kuid:0:7>\n"},
        {{"searchbycategory", "XX"}, 255, ""},
        {{"searchbycategory", "-a", "XX"}, 255, ""},
    };
    for (const auto& c : cases) {
        const auto run = root_.Run(c.words);
        EXPECT_EQ(run.status, c.status) << c.words.back();
        EXPECT_EQ(Printed(run), c.printed) << c.words.back();
    }
}

TEST_F(AssetListCommands, CreateCdpPacksInstalledAssetsOrWritesNothing) {
    const auto both = root_.Run({"createcdp", root_.Path("out.cdp"), "<kuid:123:45>", "123:46"});
    ASSERT_EQ(both.status, 0) << both.out << both.err;
    const std::string package = root_.ReadFile("out.cdp");
    EXPECT_NE(package.find("<kuid:123:45>"), std::string::npos);
    EXPECT_NE(package.find("<kuid:123:46>"), std::string::npos);

    // The first bad word stops the command before anything is written.
    const struct {
        const char* second;
        const char* entry;
    } refused[] = {
        {"<kuid:9:9>", "<kuid:9:9> : Asset is not local."},
        {"box", "<NULL> : Invalid AssetID."},
    };
    for (const auto& c : refused) {
        const auto run = root_.Run({"createcdp", root_.Path("bad.cdp"), "<kuid:123:45>", c.second});
        EXPECT_EQ(run.status, 255) << c.second;
        EXPECT_NE(run.out.find(c.entry), std::string::npos) << run.out;
        EXPECT_FALSE(root_.Exists("bad.cdp")) << c.second;
    }
}

// Trains 0 and 1 are read; 1 has no list and is skipped; 3 lies past the missing 2.
const char* const kOldList =
    "train-0\n{\n  name \"Freight\"\n  list\n  {\n"
    "    car-0 <kuid2:500:1:2>\n    num-0 1\n    dir-0 1\n"
    "    car-1 <kuid:-5:3>\n    num-1 2\n"
    "    car-2 <kuid2:500:1:2>\n    num-2 3\n    dir-2 1\n"
    "    car-3 <kuid:0:7>\n  }\n}\n"
    "train-1\n{\n  name \"No list\"\n}\n"
    "train-3\n{\n  name \"Never\"\n  list\n  {\n    car-0 <kuid:0:7>\n  }\n}\n";

TEST_F(AssetListCommands, ImportConsistsMakesOneConsistPerNewTrain) {
    root_.WriteFile("trains.txt", kOldList);
    const auto import = root_.Run({"importconsists", root_.Path("trains.txt")});
    ASSERT_EQ(import.status, 0) << import.out << import.err;

    const auto consists = root_.Run({"searchbycategory", "CN"});
    ASSERT_EQ(consists.status, 0) << consists.out;
    const std::string head = "+ 1 : assets matching the specified criteria\n+ #0 : ";
    ASSERT_EQ(Printed(consists).rfind(head, 0), 0u) << consists.out;
    const std::string tag = Printed(consists).substr(head.size(), Printed(consists).size() - head.size() - 1);

    const auto dump = root_.Run({"printconfig", tag});
    ASSERT_EQ(dump.status, 0) << dump.out;
    const std::string config = Squeezed(dump.out);
    for (const char* part : {"kind \"consist\"\n", "username \"Freight\"\n", "korval-build 3.1\n",
                             "car-0\n{\ncar-kuid <kuid2:500:1:2>\ncar-num 1\ncar-dir 1\n}",
                             "car-1\n{\ncar-kuid <kuid:-5:3>\ncar-num 2\ncar-dir 0\n}",
                             "car-3\n{\ncar-kuid <kuid:0:7>\ncar-num 0\ncar-dir 0\n}",
                             // Each car once, user ids compared unsigned: 0, 500, then -5.
                             "kuid-table\n{\n0 <kuid:0:7>\n1 <kuid2:500:1:2>\n2 <kuid:-5:3>\n}"}) {
        EXPECT_NE(config.find(part), std::string::npos) << part << "\n" << config;
    }

    // A second import finds the consist by its name and adds nothing.
    EXPECT_EQ(root_.Run({"importconsists", root_.Path("trains.txt")}).status, 0);
    EXPECT_EQ(Printed(root_.Run({"searchbycategory", "CN"})).rfind(head, 0), 0u);
}

TEST_F(AssetListCommands, ImportConsistsRefusesWhatDoesNotLoad) {
    root_.WriteFile("trains.dat", kOldList);
    for (const char* path : {"absent.txt", "trains.dat"}) {
        const auto run = root_.Run({"importconsists", root_.Path(path)});
        EXPECT_EQ(run.status, 255) << path;
        EXPECT_NE(run.out.find("Invalid input path."), std::string::npos) << run.out;
    }
}

TEST_F(AssetListCommands, DlsDeleteAllRemovesEveryLocalAsset) {
    const auto run = root_.Run({"dlsdeleteall"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const FixtureAsset& asset : kAssets) EXPECT_FALSE(root_.Exists(asset.folder)) << asset.folder;
    EXPECT_EQ(root_.Run({"searchbycategory"}).status, 255);
    const auto authors = root_.Run({"authors"});
    EXPECT_EQ(authors.status, 0);
    EXPECT_EQ(Printed(authors), "");
}

} // namespace
