#include "assetdb/records/validate_asset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/validation_hooks.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "core/text/interface_text_db.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

enum class Outcome { kPass, kError, kWarning, kThrow };

// The hooks are free functions with no parameter for test state, so the chosen outcome and the
// call list are globals, reset in SetUp.
Outcome gOutcome = Outcome::kPass;
std::vector<std::string> gCalls;

void OnArchive(bool inArchive) { gCalls.push_back(inArchive ? "archive:1" : "archive:0"); }
void OnCurrent(const char*, const Vex::PString&, const char* configFileName) {
    gCalls.push_back(std::string("current:") + configFileName);
}
bool OnValidate(const char*, ResultsLog& log, const Vex::PString&) {
    gCalls.push_back("validate");
    switch (gOutcome) {
    case Outcome::kPass: return true;
    // Severity 3 adds to the error count and severity 2 to the warning count, so kError fails the
    // asset while kWarning lets it pass.
    case Outcome::kError: log.AddMessage(3, KorvalPropertyRef(), Vex::PString("bad tag")); return false;
    case Outcome::kWarning: log.AddMessage(2, KorvalPropertyRef(), Vex::PString("odd tag")); return true;
    case Outcome::kThrow: throw std::runtime_error("mesh loader fell over");
    }
    return true;
}
void OnFinish() { gCalls.push_back("finish"); }

class ValidateAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetValidationHooks();
        // The hooks are given by position, so their order here must follow the order of the
        // struct's fields.
        SetValidationHooks(ValidationHooks{&OnArchive, &OnCurrent, &OnValidate, &OnFinish});
        gCalls.clear();
        gOutcome = Outcome::kPass;
        SetDataPath(root_.Path().c_str());
        ArchiveCache::CloseAll();
        // The real message table, so the crash entry's text carries the file path.
        Vex::FileOps::Subst("data", std::string(KORVAL_SOURCE_DIR) + "/data/", true);
        InterfaceTextDB::ResetForTesting();
    }
    void TearDown() override {
        Vex::FileOps::Subst("data");
        InterfaceTextDB::ResetForTesting();
        ArchiveCache::CloseAll();
        SetDataPath("");
        SetValidationHooks(saved_);
    }
    void Write(const std::string& relative) {
        const std::string path = root_ / relative;
        // An output stream does not create folders, so the parent is made first:
        // "local/a/config.txt" needs "local/a" under the root.
        Vex::FileOps::Md(path.substr(0, path.rfind('/')));
        std::ofstream(path, std::ios::binary) << "kind \"mesh\"\n";
    }

    Vex::Testing::TempFolder root_;
    ValidationHooks saved_;
};

TEST_F(ValidateAssetTest, OutcomesOfTheChecks) {
    Write("local/a/config.txt");
    const std::string folder = root_ / "local/a";
    const std::vector<std::string> full = {"archive:0", "current:config.txt", "validate", "finish"};
    struct Case {
        // The counts are what the case adds to the log, not its totals.
        Outcome outcome;
        bool passed;
        int32_t errors;
        int32_t warnings;
    };
    for (const Case& c : {Case{Outcome::kPass, true, 0, 0}, Case{Outcome::kWarning, true, 0, 1},
                          Case{Outcome::kError, false, 1, 0}, Case{Outcome::kThrow, false, 1, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        gCalls.clear();
        gOutcome = c.outcome;
        ResultsLog log;
        log.AddMessage(3, KorvalPropertyRef(), Vex::PString("an earlier error"));   // only growth counts
        EXPECT_EQ(ValidateAsset(Vex::PString(), folder.c_str(), log), c.passed);
        EXPECT_EQ(gCalls, full);   // finish runs after a throw as well
        // The 1 is the earlier error: kError and kThrow end at 2, kPass and kWarning stay at 1.
        EXPECT_EQ(log.GetErrorCount(), 1 + c.errors);
        EXPECT_EQ(log.GetWarningCount(), c.warnings);
        if (c.outcome == Outcome::kThrow) {
            // Index 0 holds the earlier error, so the crash entry is at 1.
            const ResultMessage& m = log.GetMessage(1);
            EXPECT_EQ(m.severity, 3);
            std::string text = m.text;
            // Separators are made uniform because the path in the message may hold backslashes,
            // while the expected text uses slashes.
            for (char& ch : text) ch = ch == '\\' ? '/' : ch;
            EXPECT_EQ(text, "Validation failed unexpectedly for " + folder + "/config.txt.");
        }
    }
}

TEST_F(ValidateAssetTest, ConfigChoiceArchiveFlagAndNullHooks) {
    // "config.chump" is taken before "config.txt".
    Write("local/b/config.txt");
    Write("local/b/config.chump");
    ResultsLog log;
    EXPECT_TRUE(ValidateAsset(Vex::PString(), (root_ / "local/b").c_str(), log));
    // Entry 0 is the archive call, so the config name is in entry 1.
    EXPECT_EQ(gCalls[1], "current:config.chump");

    // A folder without a config is not validated at all.
    gCalls.clear();
    EXPECT_FALSE(ValidateAsset(Vex::PString(), (root_ / "local/none").c_str(), log));
    // The archive flag is passed on before the configs are looked for, so it is the one call left
    // when there are none.
    EXPECT_EQ(gCalls, std::vector<std::string>{"archive:0"});

    // A root with a ".ja" file of its name counts as an archive.
    Write("packed.ja");
    gCalls.clear();
    // Only the flag matters here, so the result is ignored.
    ValidateAsset(Vex::PString("packed"), "x", log);
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls[0], "archive:1");

    // With no operations installed a validation passes.
    SetValidationHooks(ValidationHooks{});
    // Here the folder path is relative to a named root, "c" under "builtin", while the cases above
    // pass an empty root and a full path.
    Write("builtin/c/config.txt");
    EXPECT_TRUE(ValidateAsset(Vex::PString("builtin"), "c", log));
    // One log serves the whole test, so zero means that none of the calls above logged an error
    // either.
    EXPECT_EQ(log.GetErrorCount(), 0);
}

} // namespace
