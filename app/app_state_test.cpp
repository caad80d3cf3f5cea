/*
 * Exercises the shared state through its public functions, with small handlers that record their
 * calls in globals. The state outlives each test, so the tests empty the callback slots they
 * filled, and the check for an empty build list relies on nothing having published one earlier in
 * the process.
 */
#include "app/app_state.h"

#include "core/soup/acs_chunk_ref.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
int g_refreshes = 0;
void CountRefresh() {
    // Runs outside the state lock: reading state from here must not deadlock.
    (void)GetPublishedBuildList();
    ++g_refreshes;
}
uint64_t g_date = 0;
int g_patchLists = 0;
void TakePatchList(const ACSChunkRef& tree) { g_patchLists += tree.GetInt(Vex::PString("n"), 0); }
// Joins the halves again: low 5 and high 1 give 4294967301.
void TakeDate(uint32_t low, uint32_t high) { g_date = (static_cast<uint64_t>(high) << 32) | low; }
} // namespace

TEST(AppState, MainThreadIndexSignalAndPublishedTexts) {
    SetToolName("KorvalUtil");
    EXPECT_EQ(GetToolName(), "KorvalUtil");
    EXPECT_TRUE(IsMainThread());
    bool onWorker = true;
    // The join comes before the check, so the worker's write to onWorker is finished when it is
    // read.
    std::thread([&] { onWorker = IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
    EXPECT_STREQ(GetPublishedBuildList().c_str(), "");
    SetPublishedBuildList(Vex::PString("41844"));
    EXPECT_STREQ(GetPublishedBuildList().c_str(), "41844");
    SignalAssetIndexLoaded();
    WaitAssetIndexLoaded();  // returns at once
    EXPECT_TRUE(IsAssetIndexLoaded());
}

TEST(AppState, CallbackSlotsDoNothingWhileEmpty) {
    NotifyLoginDateChanged(1, 2);
    SetLoginDateHandler(TakeDate);
    NotifyLoginDateChanged(5, 1);
    EXPECT_EQ(g_date, (1ull << 32) | 5);
    SetLoginDateHandler(nullptr);
    NotifyLoginDateChanged(9, 9);
    EXPECT_EQ(g_date, (1ull << 32) | 5);

    AskProductRefresh();
    EXPECT_TRUE(IsProductRefreshRequested());
    EXPECT_EQ(g_refreshes, 0);
    // Setting a handler does not replay the earlier request: the count becomes 1 only through the
    // next ask.
    SetProductRefreshHandler(CountRefresh);
    AskProductRefresh();
    EXPECT_EQ(g_refreshes, 1);
    SetProductRefreshHandler(nullptr);
}

TEST(AppState, PatchListIsKeptAsACopyAndHandedOnOnlyWhenAsked) {
    ACSChunkRef tree;
    tree.SetInt(Vex::PString("n"), 1);
    KeepPatchListCopy(tree, true);  // no handler yet: only the copy
    // Changing the source after it was kept shows that the copy is deep: the kept tree still
    // answers 1.
    tree.SetInt(Vex::PString("n"), 5);
    ACSChunkRef kept;
    GetPatchListCopy(kept);
    EXPECT_EQ(kept.GetInt(Vex::PString("n"), 0), 1);
    SetPatchListHandler(TakePatchList);
    KeepPatchListCopy(tree, false);
    EXPECT_EQ(g_patchLists, 0);
    KeepPatchListCopy(tree, true);
    EXPECT_EQ(g_patchLists, 5);
    SetPatchListHandler(nullptr);
}
