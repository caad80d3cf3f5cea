/*
 * Holds the main-thread source in one atomic pointer and asks it anew on each query.
 */
#include "core/threads/thread_role.h"

#include <atomic>

#include "vex/base/thread.h"

namespace ThreadRole {

namespace {
std::atomic<MainThreadSource> g_source{nullptr};
}

void SetMainThreadSource(MainThreadSource source) { g_source.store(source, std::memory_order_release); }

uint32_t MainThreadId() {
    // Loaded once, so a reset to null cannot slip in between test and call.
    if (MainThreadSource source = g_source.load(std::memory_order_acquire)) return source();
    return static_cast<uint32_t>(Vex::Thread::GetProcessId());
}

bool OnMainThread() { return Vex::Thread::GetCurrentThreadId() == MainThreadId(); }

} // namespace ThreadRole
