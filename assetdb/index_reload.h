#pragma once
// The reload of the index that the database lock runs, under the exclusive lock, when another
// process has written the index since this process last read it. Opening the database
// installs the reload of the index; a test may install its own after the open.
#include <functional>

// Installs the reload into the current database state (empty: nothing runs).
void SetIndexReloadHook(std::function<void()> reload);

// Runs the installed reload; nothing when none is installed.
void RunIndexReload();
