#pragma once
// What the asset database asks of the application state, which lives above it: the
// index-loaded signal, the texts the index reader publishes, the kept copies of the login
// date and the patch list, and the callback slots through which the network side reaches the
// open database. The application installs the hooks at start-up; any hook left null does
// nothing.
#include <cstdint>

#include "vex/base/pstring.h"

class ACSChunkRef;

struct QDBAppStateHooks {
    void (*signalIndexLoaded)() = nullptr;
    void (*publishBuildList)(const Vex::PString& text) = nullptr;
    void (*publishInstallationId)(const Vex::PString& text) = nullptr;
    void (*keepLoginDate)(uint64_t date) = nullptr;
    void (*keepPatchListCopy)(const ACSChunkRef& tree, bool notify) = nullptr;
    void (*setLoginDateHandler)(void (*handler)(uint32_t low, uint32_t high)) = nullptr;
    void (*setPatchListHandler)(void (*handler)(const ACSChunkRef& tree)) = nullptr;
    void (*setProductRefreshHandler)(void (*handler)()) = nullptr;
    bool (*isProductRefreshRequested)() = nullptr;
};

void SetAppStateHooks(const QDBAppStateHooks& hooks);
const QDBAppStateHooks& GetAppStateHooks();
