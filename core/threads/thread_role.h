#pragma once
// Which thread is the program's main thread, for the code that treats it specially (the
// worker call queue and the locks). The answer comes from a source function; without one it
// is the process's initial thread, whose id equals the process id and which runs start-up.
#include <cstdint>

namespace ThreadRole {

using MainThreadSource = uint32_t (*)();

// Installs the function that answers the main thread's id (null restores the default).
void SetMainThreadSource(MainThreadSource source);
uint32_t MainThreadId();
bool OnMainThread();

} // namespace ThreadRole
