// The database's settings, product builds, keywords and the user's KUID range end to end.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/korval_root.h"
#include "tests/index_fixture/index_fixture_writer.h"

namespace {

// The packed value 0x7B is 123, so a record with contentId 5 answers to <kuid:123:5> in the tests
// below. That user number ties the index to the expected texts, and changing it breaks the keyword
// and KUID checks.
IndexFixture::Record Asset(int32_t contentId, const std::string& name, const std::string& keywords) {
    IndexFixture::Record r;
    r.contentId = contentId;
    r.packed = 0x0000007Bu;  // user 123, version 0
    r.name = name;
    r.keywords = keywords;
    r.location[1] = 1;
    r.privilege[2] = r.privilege[3] = r.privilege[4] = 1;
    return r;
}

// The answer line, without the run's closing summary.
std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n') + 1); }

} // namespace

// Whether the index was written is judged by comparing the whole file's bytes before and after a
// run.
TEST(SettingsRuns, TheLanguageSurvivesASecondRun) {
    KorvalRoot root;
    // An index without settings, as after a rebuild.
    const std::string fixture = IndexFixture::Make(42, {Asset(5, "Blue Engine", "")});
    // The fixture has to be in place before the first run, as its bytes are the baseline for the
    // comparison below.
    root.WriteFile("assets.tdx", fixture);
    ASSERT_EQ(root.Run({"setlanguage", "DE"}).status, 0);
    const std::string written = root.ReadFile("assets.tdx");
    // This proves that the first run did save. Without it, the unchanged file after the second run
    // could also mean that nothing is ever written.
    EXPECT_NE(written, fixture);
    // The second run finds the value kept: the same value changes nothing, so the index is
    // not written again.
    ASSERT_EQ(root.Run({"setlanguage", "DE"}).status, 0);
    EXPECT_EQ(root.ReadFile("assets.tdx"), written);
    // A different value must reach the file again, so the unchanged bytes above come from the
    // equal value. The unknown code XX must then be refused with a non-zero status.
    ASSERT_EQ(root.Run({"setlanguage", "FR"}).status, 0);
    EXPECT_NE(root.ReadFile("assets.tdx"), written);
    EXPECT_NE(root.Run({"setlanguage", "XX"}).status, 0);
}

TEST(SettingsRuns, ListBuildsWithoutAnIndexEntryGivesTheDefault) {
    KorvalRoot root;
    ASSERT_EQ(root.Run({"listbuilds", "builds.txt"}).status, 0);
    // The list may land beside the program or in the content root. Joining both reads accepts
    // either place, as long as a missing file reads as empty; a list in both places would double
    // the text and fail.
    EXPECT_EQ(root.ReadFile("bin/builds.txt") + root.ReadFile("builds.txt"), "41844,\n");
}

// The test makes a round trip: back up, import that same text, back up again and compare the two
// backups.
TEST(SettingsRuns, KeywordsBackupThenImportKeepsTheSearchText) {
    KorvalRoot root;
    root.WriteFile("assets.tdx", IndexFixture::Make(42, {Asset(5, "Blue Engine", "loco;steam"),
                                                         Asset(6, "Red Wagon", "")}));
    ASSERT_EQ(root.Run({"backupkeywords", "kw.txt"}).status, 0);
    // The backup is looked for beside the program first and in the content root second, as with
    // the second backup below.
    std::string backup = root.ReadFile("bin/kw.txt");
    if (backup.empty()) backup = root.ReadFile("kw.txt");
    ASSERT_NE(backup.find("<kuid:123:5>"), std::string::npos) << backup;
    // The search text holds the name words too, not the keywords alone.
    EXPECT_NE(backup.find("loco;steam"), std::string::npos) << backup;
    EXPECT_NE(backup.find("blue"), std::string::npos) << backup;
    // The asset without keywords must be listed as well.
    EXPECT_NE(backup.find("<kuid:123:6>"), std::string::npos) << backup;

    // An entry for an unknown asset is skipped; the known ones take the backup's text.
    root.WriteFile("KeywordsDump.dat", backup + "\"<kuid:999:1>\" \"never\"\n");
    ASSERT_EQ(root.Run({"importkeywords"}).status, 0);
    ASSERT_EQ(root.Run({"backupkeywords", "kw2.txt"}).status, 0);
    std::string again = root.ReadFile("bin/kw2.txt");
    if (again.empty()) again = root.ReadFile("kw2.txt");
    // Byte equality covers the whole import: a lost keyword, a name word added twice or a changed
    // order would show here.
    EXPECT_EQ(again, backup);
    EXPECT_EQ(again.find("never"), std::string::npos);
    EXPECT_EQ(again.find("999"), std::string::npos);

    // With its input gone, the import must report failure instead of passing as an import of
    // nothing.
    root.Remove("KeywordsDump.dat");
    EXPECT_NE(root.Run({"importkeywords"}).status, 0);
}

// The rows cover a plain step from 1000 to 1001, a step over the installed 1001 to 1002, a missing
// settings file, which yields user -2 and id 1001, and a base at 2147483647, the largest signed
// 32-bit value. That last one has no next id, so the run prints the -1 KUID, fails and leaves the
// saved base as it was.
TEST(KuidRuns, GenerateKuidHandsOutTheNextFreeIdAndSavesIt) {
    struct Case {
        const char* file;   // "settings/kuid.txt" before the run; null: none
        bool installed;     // <kuid:123:1001> is in the index
        const char* out;
        const char* saved;
    } cases[] = {
        {"base-kuid <kuid:4321:1000>\n", false, "<KUID2:4321:1001:0>\n", "<kuid:4321:1001>"},
        {"base-kuid <kuid:123:1000>\n", true, "<KUID2:123:1002:0>\n", "<kuid:123:1002>"},
        {nullptr, false, "<KUID2:-2:1001:127>\n", "<kuid:-2:1001>"},
        {"base-kuid <kuid:4321:2147483647>\n", false, "<KUID2:-1:4294967295:127>\n", "<kuid:4321:2147483647>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // Each row needs a root of its own, or the base saved by one row would be the start of the
        // next.
        KorvalRoot root;
        if (c.file) root.WriteFile("settings/kuid.txt", c.file);
        if (c.installed) root.WriteFile("assets.tdx", IndexFixture::Make(42, {Asset(1001, "Taken", "")}));
        Vex::Testing::RunResult r = root.Run({"generatekuid"});
        EXPECT_EQ(FirstLine(r.out), c.out);
        // Success is expected exactly where the expected text has no user -1, which leaves the
        // exhausted range as the one failing row.
        EXPECT_EQ(r.status == 0, std::string(c.out).find(":-1:") == std::string::npos);
        const std::string saved = root.ReadFile("settings/kuid.txt");
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
        // On a case-sensitive file system a differently spelled folder would be a second one, so
        // the base must be saved under the lower-case name that it was read from.
        EXPECT_FALSE(root.Exists("Settings/kuid.txt"));
    }
}

// Two runs in turn show that the base is carried from process to process; then six at once compete
// for the same file.
TEST(KuidRuns, EachRunSavesAndProcessesAtOnceNeverRepeat) {
    KorvalRoot root;
    root.WriteFile("settings/kuid.txt", "base-kuid <kuid:4321:1000>\n");
    ASSERT_EQ(FirstLine(root.Run({"generatekuid"}).out), "<KUID2:4321:1001:0>\n");
    ASSERT_EQ(FirstLine(root.Run({"generatekuid"}).out), "<KUID2:4321:1002:0>\n");

    constexpr int kProcesses = 6;
    // Both vectors get their full size before the threads start. Each thread writes only its own
    // element and nothing reallocates, so no lock is needed.
    std::vector<std::string> outs(kProcesses), errs(kProcesses);
    std::vector<std::thread> runs;
    for (int i = 0; i < kProcesses; ++i)
        runs.emplace_back([&root, &outs, &errs, i] {
            Vex::Testing::RunResult r = root.Run({"generatekuid"});
            outs[i] = FirstLine(r.out);
            errs[i] = r.err;
        });
    // The results may be read only after the joins.
    for (std::thread& t : runs) t.join();
    // The set drops repeats, so equal sizes mean that no two processes printed the same KUID.
    std::set<std::string> distinct(outs.begin(), outs.end());
    EXPECT_EQ(distinct.size(), outs.size());
    std::string all;
    for (int i = 0; i < kProcesses; ++i) all += outs[i] + errs[i];
    // The two single runs end at 1002 and six more ids lead to 1008. A lost update or a failed run
    // would leave a lower base, even if the printed lines all differ.
    EXPECT_NE(root.ReadFile("settings/kuid.txt").find("<kuid:4321:1008>"), std::string::npos)
        << root.ReadFile("settings/kuid.txt") << all;
}
