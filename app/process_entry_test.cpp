/*
 * Checks the two helpers the process entry calls before it opens anything: one cuts the index path
 * out of the program's path, the other compares the first command words. Both work on their
 * arguments alone, so the paths here need not exist.
 */
#include "app/process_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProcessEntry, IndexPathIsInTheFolderAboveTheProgramsFolder) {
    EXPECT_EQ(IndexPathForProgram("/home/u/Korval/bin/KorvalUtil"), Vex::String("/home/u/Korval/assets.tdx"));
    EXPECT_EQ(IndexPathForProgram("/bin/KorvalUtil"), Vex::String("/assets.tdx"));
    // With the program directly under "/", its folder is empty and has no further separator, so
    // the root becomes empty too.
    EXPECT_EQ(IndexPathForProgram("/KorvalUtil"), Vex::String("/assets.tdx"));
    // Refused rather than shortened when the result would not fit 4096 bytes.
    const std::string deep = "/" + std::string(4083, 'd');
    EXPECT_EQ(IndexPathForProgram(deep + "/bin/KorvalUtil"), Vex::String(deep + "/assets.tdx"));   // 4095 bytes
    // One more "d" makes 4096 characters, which leaves no room for a terminating NUL.
    EXPECT_EQ(IndexPathForProgram(deep + "d/bin/KorvalUtil"), std::nullopt);
}

TEST(ProcessEntry, PatchFlagNeedsBothWordsExactly) {
    struct Case {
        std::vector<std::string> words;   // after the program path
        bool patch;
    };
    const Case cases[] = {
        {{"repairdatabase", "patcher"}, true},
        {{"repairdatabase", "patcher", "more"}, true},
        {{"repairdatabase"}, false},
        {{"RepairDatabase", "patcher"}, false},
        {{"repairdatabase", "Patcher"}, false},
        {{"repairdatabase", "patchers"}, false},
        {{"repairdatabase", "extended"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> store = {"/x/bin/KorvalUtil"};
        store.insert(store.end(), c.words.begin(), c.words.end());
        // These pointers refer into store, which must not grow after this point. The closing null
        // is not part of the count passed below.
        std::vector<char*> argv;
        for (std::string& w : store) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(IsPatchRun(static_cast<int>(store.size()), argv.data()), c.patch) << testing::PrintToString(c.words);
    }
}

} // namespace
