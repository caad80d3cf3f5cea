// The user's KUID range against an open database on a temporary content root.
#include "assetdb/kuid_generator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "assetdb/asset_database.h"
#include "assetdb/database_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "vex/testing/temp_folder.h"

namespace {

// Each test gets its own content root, but the generator's base and user id are process-wide and
// outlive the fixture, so tests begin with WriteBase.
class KuidRange : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((root_ / "cache").c_str(), 0700);
        ::mkdir((root_ / "settings").c_str(), 0700);
        SetCurrentDatabaseState(&state_);
        QDBOpenSettings settings;
        settings.rootPath = root_.Path() + "/";
        settings.downloadStationPolling = 0;
        OpenDatabase(settings);
        SetKuidUserFolder(root_.Path());
    }
    // The database is closed while its state is still the current one. The empty folder brings
    // back "-foobar-".
    void TearDown() override {
        CloseDatabase();
        SetCurrentDatabaseState(nullptr);
        SetKuidUserFolder("");
    }
    void WriteBase(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LoadBaseKuid reads it.
        std::ofstream(root_ / "settings/kuid.txt", std::ios::trunc) << text;
        LoadBaseKuid();
    }
    std::string Saved() {
        std::ifstream in(root_ / "settings/kuid.txt");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Vex::Testing::TempFolder root_{"korval-kuidrange"};
    QDBDatabaseState state_;
};

} // namespace

// From base 1000, candidate 1001 is obsolete and 1002 has a record, so 1003 is the first free one.
TEST_F(KuidRange, ObsoleteAndInstalledCandidatesAreSkipped) {
    WriteBase("base-kuid <kuid:4321:1000>\n");
    {
        // The inner block ends this lock before GenerateKuid takes its own.
        QDBLock lock(true);
        QDBAssetIndex& index = GetAssetIndex();
        ASSERT_TRUE(index.obsoleteMap.Add(KUID(4321, 1001), KUID(9, 9), KUID(9, 9)));
        auto r = std::make_unique<QDBAssetRecord>();
        r->kuid = KUID(4321, 1002);
        index.AddRecord(std::move(r));
    }
    EXPECT_EQ(GenerateKuid(), KUID(4321, 1003));
    EXPECT_NE(Saved().find("<kuid:4321:1003>"), std::string::npos) << Saved();
    EXPECT_EQ(GenerateKuid(), KUID(4321, 1004));
    EXPECT_NE(Saved().find("<kuid:4321:1004>"), std::string::npos) << Saved();
}

TEST_F(KuidRange, AuthorIdRebaseAndFailures) {
    WriteBase("base-kuid <kuid:0:5>\n");
    EXPECT_EQ(GetUserAuthorId(), -1);
    WriteBase("base-kuid <kuid:77:5>\n");
    EXPECT_EQ(GetUserAuthorId(), 77);
    // A base of another user is replaced by the user's first base.
    WriteBase("base-kuid <kuid:-2:5>\n");
    // Loading user id -2 leaves the remembered 77 in place, so the rebase saves 77:1000.
    EXPECT_EQ(GetUserAuthorId(), 77);
    EXPECT_NE(Saved().find("<kuid:77:1000>"), std::string::npos) << Saved();

    // The end of the range, and a save that fails, give the null KUID.
    WriteBase("base-kuid <kuid:77:2147483647>\n");
    EXPECT_TRUE(GenerateKuid().IsNull());
    WriteBase("base-kuid <kuid:77:10>\n");
    // No file is found here, so the base turns null while the user id stays 77. The rebase to
    // 77:1000 then cannot be saved.
    SetKuidUserFolder(root_.Path() + "/missing");
    EXPECT_TRUE(GenerateKuid().IsNull());

    SetKuidUserFolder("");
    EXPECT_EQ(GetKuidUserFolder(), "-foobar-");
}
