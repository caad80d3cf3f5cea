// What the community login reads and writes reaches the application state, and through its
// callback slots the open asset database.
#include "app/database_hooks.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "core/soup/acs_chunk_ref.h"
#include "net/download/service_settings.h"
#include "vex/testing/temp_folder.h"

namespace {

// Builds a list with a single entry under the key "0", holding the two build numbers as integers.
// The tests read it back by the same keys.
ACSChunkRef PatchList(int32_t from, int32_t to) {
    ACSChunkRef entry;
    entry.MakeContainer();
    entry.SetInt(Vex::PString("patch-from"), from);
    entry.SetInt(Vex::PString("patch-to"), to);
    ACSChunkRef list;
    list.MakeContainer();
    list.SetChild(Vex::PString("0"), entry);
    return list;
}

} // namespace

TEST(LoginStateHooks, ReadTheApplicationState) {
    InstallLoginStateHooks();
    const LoginStateHooks hooks = GetLoginStateHooks();
    // Asserted rather than expected, because the lines below call these hooks and an empty one
    // cannot be called.
    ASSERT_TRUE(hooks.isIndexLoaded && hooks.waitIndexLoaded && hooks.betaPatch && hooks.publishedBuildList);
    EXPECT_EQ(hooks.betaPatch(), 0);
    SetBetaPatch(3);
    EXPECT_EQ(hooks.betaPatch(), 3);
    // Put back to the value found at the start, since the application state outlives this test.
    SetBetaPatch(0);
    SetPublishedBuildList(Vex::PString(",41844,100"));
    EXPECT_STREQ(hooks.publishedBuildList().c_str(), ",41844,100");
    // Must come before the wait below, which would otherwise have no signal to return on.
    SignalAssetIndexLoaded();
    EXPECT_TRUE(hooks.isIndexLoaded());
    hooks.waitIndexLoaded();  // returns once the flag is set
    // Empty hooks replace the installed ones, so that a later test in the same process does not
    // inherit them.
    SetLoginStateHooks(LoginStateHooks());
}

TEST(LoginStateHooks, DateAndPatchListReachTheOpenDatabase) {
    Vex::Testing::TempFolder root{"korval-loginhooks"};
    // Both tables are installed before the database opens: the login hooks write to the state, and
    // the database hooks hold the slots through which the database can be told of a change.
    InstallDatabaseAppStateHooks();
    InstallLoginStateHooks();
    const LoginStateHooks hooks = GetLoginStateHooks();
    ASSERT_TRUE(hooks.storeLoginDate && hooks.storePatchList);

    // While the database is closed only the application state keeps them.
    hooks.storeLoginDate(1000);
    // Read from the state alone; the index is not looked at until the database is open.
    EXPECT_EQ(GetLoginDate(), 1000u);

    QDBOpenSettings settings;
    settings.rootPath = root.Path();
    settings.downloadStationPolling = 0;
    OpenDatabase(settings);
    ASSERT_TRUE(IsDatabaseOpen());
    {
        QDBLock load(true);
    }
    // The low half is 5 and the high half 1. If the high half were lost on the way, the index
    // would hold 5 and the comparison below would fail.
    const int64_t date = (int64_t{1} << 32) + 5;  // both halves of the date travel
    hooks.storeLoginDate(date);
    EXPECT_EQ(GetLoginDate(), static_cast<uint64_t>(date));
    {
        // The index is read under the lock, and the block ends before the next hook call so that
        // the lock is not still held when the new date travels to the database.
        QDBLock lock(false);
        EXPECT_EQ(GetAssetIndex().loginDate, static_cast<uint64_t>(date));
    }
    // A refused login stores -1.
    hooks.storeLoginDate(-1);
    // The signed -1 becomes the unsigned value with all 64 bits set, in the state here and in the
    // index below.
    EXPECT_EQ(GetLoginDate(), ~uint64_t{0});
    {
        QDBLock lock(false);
        EXPECT_EQ(GetAssetIndex().loginDate, ~uint64_t{0});
    }

    hooks.storePatchList(PatchList(41844, 41900));
    ACSChunkRef kept;
    // The state's copy and the index's copy are checked separately, each by a different key of the
    // same entry.
    GetPatchListCopy(kept);
    ASSERT_TRUE(kept.GetContainer(Vex::PString("0")));
    EXPECT_EQ(kept.GetContainer(Vex::PString("0")).GetInt(Vex::PString("patch-to"), 0), 41900);
    {
        QDBLock lock(false);
        // Taken while the lock is held, as the index belongs to the open database.
        const ACSChunkRef stored = GetAssetIndex().patchList.GetContainer(Vex::PString("0"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored.GetInt(Vex::PString("patch-from"), 0), 41844);
    }
    CloseDatabase();

    // Closed again: the database is no longer reached.
    hooks.storeLoginDate(77);
    // Storing must still work with no database behind it: the state takes the new value and the
    // call returns normally.
    EXPECT_EQ(GetLoginDate(), 77u);
    SetLoginStateHooks(LoginStateHooks());
}
