#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/command_handlers.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "assetdb/archive_cache.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/test_index.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_log.h"
#include "core/log/results_log.h"
#include "vex/base/file_system.h"
#include "vex/sys/process.h"
#include "vex/testing/temp_folder.h"

namespace {

struct Outcome {
    int32_t code = 0;
    std::string out;
    std::vector<ResultMessage> entries;
};

// Runs one command with word 0 the program path, capturing standard output.
Outcome Dispatch(const std::vector<std::string>& words, ResultsLog* useLog = nullptr) {
    std::vector<std::string> storage{"/opt/korval/bin/KorvalUtil"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);

    ResultsLog ownLog;
    ResultsLog& log = useLog ? *useLog : ownLog;
    AppContext app;
    Outcome outcome;
    testing::internal::CaptureStdout();
    outcome.code = DispatchCommand(log, app, static_cast<int>(storage.size()), argv.data());
    outcome.out = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < log.GetMessageCount(); ++i) outcome.entries.push_back(log.GetMessage(i));
    return outcome;
}

std::string Describe(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += "[" + word + "]";
    return text;
}

// A fresh empty folder made current for one test, the previous one current again after it.
class CurrentTempFolder {
public:
    CurrentTempFolder() : previous_(Vex::GetCurrentFolder().value_or("/")) { Vex::SetCurrentFolder(temp_.Path()); }
    ~CurrentTempFolder() { Vex::SetCurrentFolder(previous_); }
    const std::string& Path() const { return temp_.Path(); }

private:
    Vex::Testing::TempFolder temp_{"korval-dispatch"};
    std::string previous_;
};

} // namespace

// Every argument error and the unknown word: one severity-3 entry without asset holding the
// exact text, exit code -1, nothing on standard output.
TEST(Dispatcher, ArgumentErrors) {
    const std::string kInvalid = "Invalid argument, please check the help for the list of valid argument\n";
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"setlanguage"}, "Missing input langauge id parameter."},
        {{"SetLanguage", ""}, "Missing input langauge id parameter."},
        {{"setlanguage", "xx"}, "Unknown language code."},
        {{"installcdp"}, "Missing input filepath parameter."},
        {{"installfrompath"}, "Missing input path parameter."},
        {{"installfrompath", "/no/such/folder/anywhere"}, "Invalid input path."},
        {{"importconsists"}, "Missing input path parameter."},
        {{"edit"}, "Missing AssetID parameter."},
        {{"printconfig"}, "Missing AssetID parameter."},
        {{"commit"}, "Missing AssetID parameter."},
        {{"revert", ""}, "Missing AssetID parameter."},
        {{"delete"}, "Missing AssetID parameter."},
        {{"status"}, "Missing AssetID parameter."},
        {{"validate"}, "Missing AssetID parameter."},
        {{"compresstexture"}, "Missing AssetID parameter."},
        {{"compile"}, "Invalid file path."},
        {{"encrypt"}, "Invalid file path."},
        {{"encrypt", "x.txt"}, "Invalid file path."},
        {{"encrypt", "xgs"}, "Invalid file path."},
        {{"listbuilds"}, "Missing path parameter."},
        {{"searchbycategory", "-a"}, "Missing category parameter."},
        {{"SEARCHBYCATEGORY", "-A", ""}, "Missing category parameter."},
        {{"createcdp"}, "Missing output path parameter."},
        {{"createcdp", "out.txt", "1:2"}, "The output filename must have a .cdp extension."},
        {{"createcdp", "outcdp"}, "The output filename must have a .cdp extension."},
        {{"createcdp", "out.cdp", "abc"}, "Invalid AssetID."},
        {{"createcdp", "OUT.CDP", "kuid", "1:2"}, "Invalid AssetID."},
        {{"dlsparse"}, "Missing CDP filepath."},
        // Only the process entry knows "help" and "@file"; the dispatcher does not.
        {{"help"}, kInvalid},
        {{"@batch.txt"}, kInvalid},
        {{""}, kInvalid},
        {{"versions"}, kInvalid},
        {{"install cdp"}, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.words));
        const Outcome outcome = Dispatch(c.words);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_EQ(outcome.out, "");
        ASSERT_EQ(outcome.entries.size(), 1u);
        EXPECT_EQ(outcome.entries[0].severity, 3);
        EXPECT_TRUE(outcome.entries[0].context.IsEmpty());
        EXPECT_EQ(outcome.entries[0].text, c.message);
    }
}

// The answers that need no other subsystem: exit codes and standard output, empty log.
TEST(Dispatcher, VersionWordsAndEcho) {
    struct Case {
        std::vector<std::string> words;
        int32_t code;
        std::string out;
    };
    const Case cases[] = {
        {{"version"}, 0, "Build 41844\n"},
        {{"VERSION"}, 0, "Build 41844\n"},
        {{"Version", "ignored"}, 0, "Build 41844\n"},
        {{"installedversionlo"}, 54, ""},
        {{"installedversionhi"}, 1, ""},
        {{"installedbuildnumberlo"}, 116, ""},
        {{"InstalledBuildNumberHi"}, 163, ""},
        {{"installedversion"}, 310, ""},
        {{"installedbuildnumber"}, 41844, ""},
        {{"echo"}, 0, "\n"},
        {{"echo", "a", "b"}, 0, "a b \n"},
        // Not lower-cased; empty words keep their blank.
        {{"ECHO", "Mixed", "", "CASE"}, 0, "Mixed  CASE \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.words));
        const Outcome outcome = Dispatch(c.words);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_TRUE(outcome.entries.empty());
    }
}

// Every listed code is accepted in any case (no entry of the dispatcher's own); anything
// else is an unknown code.
TEST(Dispatcher, SetLanguageCodes) {
    for (const char* code : {"US", "uk", "Cn", "cZ", "nl", "FR", "de", "It", "kr", "PL", "ru", "ES", "hu"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(Dispatch({"setlanguage", code}).entries.empty());
    }
    for (const char* code : {"en", "usa", "u", "fr ", "ＦＲ"}) {
        SCOPED_TRACE(code);
        const Outcome outcome = Dispatch({"setlanguage", code});
        EXPECT_EQ(outcome.code, -1);
        ASSERT_EQ(outcome.entries.size(), 1u);
        EXPECT_EQ(outcome.entries[0].text, "Unknown language code.");
    }
}

// generatekuid always writes the KUID it was given, user id signed and the other two numbers
// unsigned; the exit code says whether that KUID is the null one.
TEST(Dispatcher, GenerateKuidWritesItsAnswer) {
    struct Case {
        KUID kuid;
        const char* line;
    };
    const Case cases[] = {
        {KUID(1234, 5678, 0), "<KUID2:1234:5678:0>\n"},
        {KUID(-3, 17, 2), "<KUID2:-3:17:2>\n"},
        {KUID(7, -1, -2), "<KUID2:7:4294967295:4294967294>\n"},
        {KUID(INT32_MIN, INT32_MIN, 127), "<KUID2:-2147483648:2147483648:127>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGeneratedKuid(c.kuid), c.line);

    const Outcome outcome = Dispatch({"GenerateKUID"});
    int32_t userId = 0;
    uint32_t contentId = 0, version = 0;
    char end = '\0';
    ASSERT_EQ(std::sscanf(outcome.out.c_str(), "<KUID2:%" SCNd32 ":%" SCNu32 ":%" SCNu32 ">%c", &userId, &contentId,
                          &version, &end),
              4)
        << outcome.out;
    EXPECT_EQ(end, '\n');
    const KUID kuid(userId, static_cast<int32_t>(contentId), static_cast<int32_t>(version));
    EXPECT_EQ(outcome.code, kuid.IsNull() ? -1 : 0);
    EXPECT_TRUE(outcome.entries.empty());
}

// createcdp takes its KUIDs leniently (a bare "1:2" is a KUID there) and its file name as
// given, with the extension tested without regard to case. With no KUID it saves an empty
// package; it stops at the first KUID that is not installed, with its context, and saves
// nothing then.
TEST(Dispatcher, CreateCdpChecks) {
    CurrentTempFolder folder;
    const Outcome empty = Dispatch({"createcdp", "out.cdp"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.entries.empty());
    struct stat st{};
    ASSERT_EQ(stat((folder.Path() + "/out.cdp").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16);   // the header of an empty soup
    ASSERT_EQ(unlink((folder.Path() + "/out.cdp").c_str()), 0);

    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"createcdp", "Out.CDP", "1:2"},
             {"createcdp", "out.cdp", "<kuid2:1:2:3>", "kuid:4:5"}}) {
        SCOPED_TRACE(Describe(words));
        const Outcome outcome = Dispatch(words);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_EQ(outcome.out, "");
        ASSERT_EQ(outcome.entries.size(), 1u);
        EXPECT_EQ(outcome.entries[0].severity, 3);
        EXPECT_EQ(outcome.entries[0].text, "Asset is not local.");
        EXPECT_EQ(outcome.entries[0].context.GetText(), KUID::Parse(words[2].c_str(), false).ToTagText().c_str());
        EXPECT_NE(stat((folder.Path() + "/" + words[1]).c_str(), &st), 0);
    }
}

// printconfig prints the asset's config between two marker lines; an asset without one is
// "not local", with the asset as context.
TEST(Dispatcher, PrintConfigDumpsTheConfig) {
    Vex::Testing::TempFolder root("korval-printconfig");
    SetDataPath(root.Path().c_str());
    ClearRecordConfigCache();
    Vex::FileOps::Md(root / "local/crate");
    std::ofstream(root / "local/crate/config.txt") << "kuid <kuid:77:5>\nusername \"Crate\"\n";
    {
        TestIndex index;
        index.Add(KUID(77, 5), "local\\crate");
        index.Add(KUID(77, 6), "");

        const Outcome dumped = Dispatch({"printconfig", "<KUID:77:5>"});
        EXPECT_EQ(dumped.code, 0);
        EXPECT_TRUE(dumped.entries.empty());
        const std::string start = "+ Start of <kuid:77:5> dump\n";
        const std::string end = "+ End of <kuid:77:5> dump\n";
        EXPECT_EQ(dumped.out.substr(0, start.size()), start) << dumped.out;
        EXPECT_NE(dumped.out.find("Crate"), std::string::npos) << dumped.out;
        ASSERT_GE(dumped.out.size(), end.size());
        EXPECT_EQ(dumped.out.substr(dumped.out.size() - end.size()), end) << dumped.out;

        for (const char* kuid : {"<kuid:77:6>", "<kuid:77:7>", "77:5"}) {
            SCOPED_TRACE(kuid);
            const Outcome missing = Dispatch({"printconfig", kuid});
            EXPECT_EQ(missing.code, -1);
            EXPECT_EQ(missing.out, "");
            ASSERT_EQ(missing.entries.size(), 1u);
            EXPECT_EQ(missing.entries[0].severity, 3);
            EXPECT_EQ(missing.entries[0].text, "Asset is not local.");
            EXPECT_EQ(missing.entries[0].context.GetText(), KUID::Parse(kuid, true).ToTagText().c_str());
        }
    }
    ClearRecordConfigCache();
    ArchiveCache::CloseAll();
    SetDataPath("");
}

// Every row of the command table: a lower-case word of its own (the command word is
// lower-cased before it is looked up, so any other row could never be reached), a missing
// text exactly when the argument is required, and a handler.
TEST(Dispatcher, CommandTableRowsCanAllBeReached) {
    std::set<std::string> words;
    for (const CommandRow& row : GetCommandTable()) {
        SCOPED_TRACE(row.word);
        const std::string word = row.word;
        EXPECT_FALSE(word.empty());
        for (char c : word) EXPECT_FALSE(c >= 'A' && c <= 'Z');
        EXPECT_TRUE(words.insert(word).second);
        EXPECT_EQ(row.missingText != nullptr, row.argument != CommandArgument::kNone);
        EXPECT_NE(row.handler, nullptr);
    }
    EXPECT_EQ(words.size(), 32u);
}

// The path argument is lower-cased and taken from the current folder. A folder that exists
// reaches the installer, which installs nothing yet: -1 with an empty log.
TEST(Dispatcher, InstallFromPathLooksInTheCurrentFolder) {
    CurrentTempFolder folder;
    ASSERT_EQ(mkdir((folder.Path() + "/packages").c_str(), 0700), 0);
    const Outcome found = Dispatch({"installfrompath", "PACKAGES"});
    EXPECT_EQ(found.code, -1);
    EXPECT_TRUE(found.entries.empty());

    const Outcome missing = Dispatch({"installfrompath", "elsewhere"});
    ASSERT_EQ(missing.entries.size(), 1u);
    EXPECT_EQ(missing.entries[0].text, "Invalid input path.");
}

// listbuilds creates its file in the current folder (lower-cased name, old content replaced)
// and writes the build list as one line; a file that cannot be created is an error.
TEST(Dispatcher, ListBuildsWritesOneLine) {
    CurrentTempFolder folder;
    const std::string target = folder.Path() + "/builds.txt";
    std::FILE* old = std::fopen(target.c_str(), "wb");
    ASSERT_TRUE(old);
    std::fputs("old content\nold content\n", old);
    std::fclose(old);

    const Outcome written = Dispatch({"listbuilds", "BUILDS.TXT"});
    EXPECT_EQ(written.code, 0);
    EXPECT_TRUE(written.entries.empty());
    std::FILE* in = std::fopen(target.c_str(), "rb");
    ASSERT_TRUE(in);
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(in);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.find("old"), std::string::npos);

    const Outcome failed = Dispatch({"listbuilds", "no-such-folder/builds.txt"});
    EXPECT_EQ(failed.code, -1);
    ASSERT_EQ(failed.entries.size(), 1u);
    EXPECT_EQ(failed.entries[0].severity, 3);
    EXPECT_TRUE(failed.entries[0].context.IsEmpty());
    EXPECT_EQ(failed.entries[0].text, "Failed to open output file.");
}

// compile and encrypt work in the start-up folder and leave the current folder as it was.
TEST(Dispatcher, CompileAndEncryptRestoreTheCurrentFolder) {
    CurrentTempFolder folder;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"compile", "-s", "script.gs"}, {"encrypt", "script.gs"}}) {
        SCOPED_TRACE(Describe(words));
        Dispatch(words);
        EXPECT_EQ(Vex::GetCurrentFolder().value_or(""), folder.Path());
    }
}

namespace {

// A subscriber of the command's log that fails while the command adds its entry.
class FailingSubscriber : public NuMessageRecipient {
public:
    explicit FailingSubscriber(bool fault) : fault_(fault) {}
    int32_t Receive(const NuMessageData&) override {
        if (fault_) raise(SIGSEGV);
        RaiseError("FailingSubscriber::Receive> %s", "broken");
    }

private:
    bool fault_;
};

[[noreturn]] void RunGuardedWithFailingSubscriber(bool fault) {
    ResultsLog log;
    FailingSubscriber subscriber(fault);
    NuMessagePipe pipe;
    pipe.LinkTo(&log, &subscriber);
    std::string word0 = "KorvalUtil", word1 = "no-such-command";
    char* argv[] = {word0.data(), word1.data(), nullptr};
    AppContext app;
    DispatchCommandGuarded(log, app, 2, argv);
    std::fputs("the guard returned", stderr);
    std::exit(0);
}

} // namespace

// An exception or a processor fault inside a command ends the process at once with -100
// (156 as Linux shows it), printing nothing.
TEST(DispatcherDeathTest, EscapesEndTheProcessWithMinus100) {
    EXPECT_EXIT(RunGuardedWithFailingSubscriber(false), testing::ExitedWithCode(156), "^$");
    if (const char* disabled = std::getenv("VEX_NO_FAULT_HANDLER"); disabled && std::string(disabled) == "1")
        GTEST_SKIP() << "fault handler disabled";
    EXPECT_EXIT(RunGuardedWithFailingSubscriber(true), testing::ExitedWithCode(156), "^$");
}

TEST(Dispatcher, GuardedPassesTheResultThrough) {
    std::string word0 = "KorvalUtil", word1 = "installedbuildnumber";
    char* argv[] = {word0.data(), word1.data(), nullptr};
    ResultsLog log;
    AppContext app;
    EXPECT_EQ(DispatchCommandGuarded(log, app, 2, argv), 41844);
}
