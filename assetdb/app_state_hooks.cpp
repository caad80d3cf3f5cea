#include "assetdb/app_state_hooks.h"

namespace {
QDBAppStateHooks g_hooks;  // set once at start-up, before any thread of the database runs
} // namespace

void SetAppStateHooks(const QDBAppStateHooks& hooks) { g_hooks = hooks; }

const QDBAppStateHooks& GetAppStateHooks() { return g_hooks; }
