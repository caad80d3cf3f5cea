// The database settings and product builds on a temporary content root.
#include "assetdb/database_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "assetdb/asset_database.h"
#include "assetdb/database_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/qdb_lock.h"
#include "vex/testing/temp_folder.h"

namespace {

// Gives each test its own folder and database state, with an index file already written. The
// database stays closed until the test calls Open.
class DatabaseSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((root_ / "cache").c_str(), 0700);
        // Made current before the database is opened, so the tests work on this state and not on
        // the process's own.
        SetCurrentDatabaseState(&state_);
        // An index of one record and no settings, as a rebuilt one is.
        QDBAssetIndex index;
        auto r = std::make_unique<QDBAssetRecord>();
        r->kuid = KUID(77, 1);
        r->name = "one";
        index.AddRecord(std::move(r));
        ASSERT_TRUE(WriteIndexFile(index, (root_ / "assets.tdx").c_str()));
        index.Clear();
    }
    void TearDown() override {
        // The close works on the current state, so it has to precede the reset; afterwards it
        // would reach the process's own state. The reset then drops the pointer before state_ is
        // destroyed.
        CloseDatabase();
        SetCurrentDatabaseState(nullptr);
    }
    // May be called again after CloseDatabase; it uses the same folder each time, which is how the
    // tests check what was kept.
    void Open() {
        QDBOpenSettings settings;
        settings.rootPath = root_.Path() + "/";
        settings.downloadStationPolling = 0;
        OpenDatabase(settings);
        ASSERT_TRUE(IsDatabaseOpen());
    }
    std::string Language() {
        Vex::String out;
        GetDatabaseSettingIfAvailable(out, "internet", "language");
        return out;
    }

    // Declared before state_, so the folder is destroyed after the state that works in it.
    Vex::Testing::TempFolder root_{"korval-settings"};
    QDBDatabaseState state_;
};

} // namespace

TEST_F(DatabaseSettings, AValueSetOnAnIndexWithoutSettingsIsKeptAcrossAReopen) {
    // Starts non-empty to show that the closed database path clears the output instead of leaving
    // it alone.
    Vex::String closed = "stale";
    GetDatabaseSettingIfAvailable(closed, "internet", "language");
    EXPECT_EQ(closed, "");
    EXPECT_FALSE(TrySetDatabaseSetting("internet", "language", "de", 0));

    Open();
    EXPECT_EQ(Language(), "");
    ASSERT_TRUE(TrySetDatabaseSetting("internet", "language", "de", 0));
    EXPECT_EQ(Language(), "de");
    EXPECT_NE(GetDirtyBits() & kChangedSettings, 0u);
    CloseDatabase();

    Open();
    EXPECT_EQ(Language(), "de");
    // The same value again raises nothing.
    ASSERT_TRUE(TrySetDatabaseSetting("internet", "language", "de", 0));
    // The bit was set before the close, so zero here also shows that it did not survive the close
    // and reopen.
    EXPECT_EQ(GetDirtyBits() & kChangedSettings, 0u);
    ASSERT_TRUE(TrySetDatabaseSetting("internet", "language", "fr", 0));
    EXPECT_NE(GetDirtyBits() & kChangedSettings, 0u);
    CloseDatabase();
    Open();
    EXPECT_EQ(Language(), "fr");
}

TEST_F(DatabaseSettings, ListProductBuildsForEachSoup) {
    // Entries are added in the order given, which the expected text follows; that text also labels
    // a failing case.
    struct Case {
        std::vector<std::pair<const char*, int32_t>> entries;
        const char* listed;
    } cases[] = {
        {{}, "41844,"},
        // Without an entry for product 0 the others are ignored.
        {{{"product_build_2", 40000}}, "41844,"},
        {{{"product_build_0", 40000}, {"product_build_2", 41844}}, "40000,41844,"},
        // Letters, signs, blanks, an empty number and 0 itself are skipped; leading zeros
        // still name a number.
        {{{"product_build_0", 1},
          {"product_build_3x", 5},
          {"product_build_+3", 6},
          {"product_build_ 3", 7},
          {"product_build_", 8},
          {"product_build_00", 9},
          {"product_build_07", 10},
          {"other_7", 11}},
         "1,10,"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        {
            // The block ends the exclusive lock before ListProductBuilds takes the shared one.
            QDBLock lock(true);
            // Each case starts from an empty soup, otherwise the builds of the case before would
            // show up in the list.
            GetAssetIndex().productBuilds = ACSChunkRef();
            for (const auto& [name, value] : c.entries) GetAssetIndex().productBuilds.SetInt(name, value);
        }
        Vex::String out;
        // In the last case product 0 gives "1,", "product_build_07" adds "10," and the other six
        // entries add nothing.
        ListProductBuilds(out);
        EXPECT_EQ(out, c.listed);
    }
    // Recorded builds are written as "product_build_<n>" without flagging the index.
    {
        QDBLock lock(true);
        GetAssetIndex().productBuilds = ACSChunkRef();
    }
    // Compared for equality rather than with zero, so bits raised by earlier steps do not matter.
    const uint8_t before = GetDirtyBits();
    SetProductBuild(0, 39000);
    SetProductBuild(4, 123);
    EXPECT_EQ(GetDirtyBits(), before);
    Vex::String out;
    ListProductBuilds(out);
    // Product 0 now has an entry, so its 39000 replaces the default and the 123 of product 4 is
    // listed as well.
    EXPECT_EQ(out, "39000,123,");
}
