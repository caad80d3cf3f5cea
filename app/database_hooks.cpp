/*
 * Connects the asset database and the community login to the application state by filling a table
 * of functions for each and handing it over in one call. Most slots take a state function
 * directly; small lambdas adapt those whose arguments or result differ. A login date goes first
 * into the state and from there to the database.
 */
#include "app/database_hooks.h"

#include "app/app_state.h"
#include "assetdb/app_state_hooks.h"
#include "core/soup/acs_chunk_ref.h"
#include "net/download/service_settings.h"

void InstallDatabaseAppStateHooks() {
    QDBAppStateHooks hooks;
    hooks.signalIndexLoaded = &SignalAssetIndexLoaded;
    hooks.publishBuildList = &SetPublishedBuildList;
    hooks.publishInstallationId = &SetPublishedInstallationId;
    hooks.keepLoginDate = &SetLoginDate;
    hooks.keepPatchListCopy = &KeepPatchListCopy;
    hooks.setLoginDateHandler = &SetLoginDateHandler;
    hooks.setPatchListHandler = &SetPatchListHandler;
    hooks.setProductRefreshHandler = &SetProductRefreshHandler;
    hooks.isProductRefreshRequested = &IsProductRefreshRequested;
    SetAppStateHooks(hooks);
}

void InstallLoginStateHooks() {
    LoginStateHooks hooks;
    hooks.isIndexLoaded = &IsAssetIndexLoaded;
    hooks.waitIndexLoaded = &WaitAssetIndexLoaded;
    hooks.betaPatch = [] { return static_cast<int32_t>(GetBetaPatch()); };
    hooks.publishedBuildList = &GetPublishedBuildList;
    // Kept under the state lock, then handed to the open database (a refusal's -1 too).
    hooks.storeLoginDate = [](int64_t date) {
        // Unsigned, so the split into halves is plain: 2^32 + 5 gives low 5 and high 1, and -1
        // gives two halves with all bits set.
        const uint64_t value = static_cast<uint64_t>(date);
        SetLoginDate(value);
        NotifyLoginDateChanged(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    };
    hooks.storePatchList = [](const ACSChunkRef& tree) { KeepPatchListCopy(tree, true); };
    SetLoginStateHooks(hooks);
}
