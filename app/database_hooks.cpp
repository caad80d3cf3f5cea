#include "app/database_hooks.h"

#include "app/app_state.h"
#include "assetdb/app_state_hooks.h"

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
