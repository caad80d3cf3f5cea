/*
 * Runs the interface text table against real files in a temporary folder that stands in for the
 * "data" root. A fixture test writes the files it needs, registers the root, looks up keys and
 * counts the captured log lines. The files must be in place before the first look-up after
 * registration, since that look-up spends the one load. The last test skips the fixture and reads
 * the project's own table.
 */
#include "core/text/interface_text_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"
#include "vex/base/log.h"

namespace {

class InterfaceTextTest : public ::testing::Test {
protected:
    // The instance outlives each test, so the root and the loaded table are cleared here as well
    // as in TearDown; otherwise an earlier test's table would answer.
    void SetUp() override {
        char tmpl[] = "/tmp/korval-itext-XXXXXX";
        folder_ = mkdtemp(tmpl);
        Vex::FileOps::Subst("data");
        InterfaceTextDB::ResetForTesting();
        Vex::Log::SetTestSink([this](std::string_view line) {
            // Look-ups on several threads can log at the same time.
            std::lock_guard<std::mutex> guard(lock_);
            lines_.emplace_back(line);
        });
    }
    // The sink captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override {
        Vex::Log::SetTestSink({});
        Vex::FileOps::Subst("data");
        InterfaceTextDB::ResetForTesting();
        Vex::FileOps::Prune(folder_);
    }
    void WriteText(const std::string& name, const std::string& body) {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << body;
    }
    void RegisterData() { Vex::FileOps::Subst("data", folder_ + "/", true); }
    // Counts lines that contain the part; a line holding it twice still counts once.
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> guard(lock_);
        int n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string Text(const char* key) { return GetInterfaceText(Vex::PString(key)).c_str(); }

    std::string folder_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

const char kTable[] = "$qdb_installed                         \"Installed $(ASSET_KUID).\"\r\n"
                      "plain                                  \"A plain text\"\r\n";

} // namespace

TEST_F(InterfaceTextTest, TextOnlyTableLoadsOnceAfterOneLogLine) {
    WriteText("interfacetext.txt", kTable);
    RegisterData();
    // The placeholder comes back as written, since the table does not expand it.
    EXPECT_EQ(Text("$qdb_installed"), "Installed $(ASSET_KUID).");
    EXPECT_EQ(Text("PLAIN"), "PLAIN");  // keys match as child names do: exactly
    EXPECT_EQ(Text("plain"), "A plain text");
    // The compiled file is absent, so its failure is logged once; the text file then loads and the
    // second message stays out.
    EXPECT_EQ(Count("failed to load compiled interfacetext file"), 1);
    EXPECT_EQ(Count("Unable to read interface file"), 0);
}

TEST_F(InterfaceTextTest, CompiledTableIsPreferred) {
    ACSChunkRef table;
    table.SetString(Vex::PString("plain"), "From the compiled table");
    // Both files define the same key with different texts, so the answer shows which one was read.
    ASSERT_TRUE(SaveSoupFile(table, nullptr, (folder_ + "/interfacetext.chump").c_str()));
    WriteText("interfacetext.txt", kTable);
    RegisterData();
    EXPECT_EQ(Text("plain"), "From the compiled table");
    EXPECT_EQ(Count("failed to load"), 0);
}

TEST_F(InterfaceTextTest, MissingKeysGiveTheKeyAndOnlyTenAreLogged) {
    RegisterData();  // neither file exists
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Text(("$missing_" + std::to_string(i)).c_str()), "$missing_" + std::to_string(i));
    EXPECT_EQ(Count("Unable to read interface file 'interfacetext.chump'"), 1);
    EXPECT_EQ(Count("not found in 'interfacetext.chump'"), 10);
    // Keys count from 0, so this is the eleventh miss, the first one past the limit.
    EXPECT_EQ(Count("Tag '$missing_10'"), 0);
    // An empty key returns before the table and the miss counter are touched, so the count below
    // stays at 10.
    EXPECT_EQ(Text(""), "");
    EXPECT_EQ(Count("not found"), 10);
    // Starts non-empty to show that an unreported miss clears the output.
    Vex::String unreported = "x";
    InterfaceTextDB::Instance().GetString(unreported, Vex::PString("$absent"), false);
    EXPECT_EQ(unreported, "");
}

TEST_F(InterfaceTextTest, LookUpBeforeTheDataRootDoesNotUseUpTheLoad) {
    WriteText("interfacetext.txt", kTable);
    // This look-up misses and echoes its key, but leaves the once-flag unused for the next one.
    EXPECT_EQ(Text("plain"), "plain");
    RegisterData();
    EXPECT_EQ(Text("plain"), "A plain text");
}

TEST_F(InterfaceTextTest, ConcurrentFirstLookUpsLoadOnce) {
    WriteText("interfacetext.txt", kTable);
    RegisterData();
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Threads that lose the race wait in call_once until the load is done, so all eight must
        // see the loaded text. The single failure line for the compiled file shows that the load
        // ran once.
        threads.emplace_back([&] { right += Text("plain") == "A plain text"; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(Count("failed to load compiled interfacetext file"), 1);
}

TEST(InterfaceTextTable, ProjectTableReadsBack) {
    ACSChunkRef table;
    ASSERT_TRUE(LoadSoupFile(table, nullptr, KORVAL_SOURCE_DIR "/data/interfacetext.txt"));
    EXPECT_EQ(table.GetString(Vex::PString("$qdb_unreadable_cdp")), "The package cannot be read: $(FILE_PATH)");
    // A lower bound, so adding keys to the table does not break the test.
    EXPECT_GE(table.GetChildCount(), 50u);
}
