/*
 * Grants shared and exclusive holds by polling, with nesting allowed on the same thread.
 * TryLockHeld makes every grant, and holders_ stores the thread's id once per hold, so nested
 * holds are repeated entries. Lock tries once and then polls with growing delays, while a waiting
 * writer keeps new readers out. On the main thread a long wait also drives the wait screen and
 * runs queued worker calls. The lock's state is read and changed under cs_, which is released
 * between polls.
 */
#include "core/threads/reader_writer_lock.h"

#include "core/log/korval_log.h"

#include <algorithm>

#include "core/threads/thread_role.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/log.h"
#include "vex/base/pstring.h"
#include "vex/base/thread.h"

namespace {

// The hooks are shared by all locks in the process. Each is stored on its own, so a wait in
// progress may see a mix of old and new ones.
std::atomic<void (*)()> g_show{nullptr};
std::atomic<void (*)()> g_refresh{nullptr};
std::atomic<void (*)()> g_takeDown{nullptr};
std::atomic<void (*)()> g_dumpResources{nullptr};

void Call(const std::atomic<void (*)()>& hook) {
    // Loaded once into a local, so a hook cleared meanwhile cannot turn the call into a null one.
    if (void (*f)() = hook.load(std::memory_order_acquire)) f();
}

} // namespace

ReaderWriterLock::ReaderWriterLock(Vex::Clock* clock) : clock_(clock ? *clock : Vex::Clock::System()) {}

void ReaderWriterLock::SetWaitHooks(const LockWaitHooks& hooks) {
    g_show.store(hooks.show, std::memory_order_release);
    g_refresh.store(hooks.refresh, std::memory_order_release);
    g_takeDown.store(hooks.takeDown, std::memory_order_release);
    g_dumpResources.store(hooks.dumpResources, std::memory_order_release);
}

// The caller must hold cs_. A grant is recorded here; the other results change nothing.
ReaderWriterLock::Grant ReaderWriterLock::TryLockHeld(bool exclusive, uint32_t self) {
    bool grant;
    if (holders_.empty()) {
        // A writer may take a free lock even while others wait, so its own entry in
        // waitingWriters_ does not block it. A reader gives way to them.
        grant = exclusive || waitingWriters_ == 0;
    } else if (std::find(holders_.begin(), holders_.end(), self) == holders_.end()) {
        grant = !exclusive && !exclusive_ && waitingWriters_ == 0;
    } else if (!exclusive) {
        // Granted even when a writer waits: that writer needs this thread's outer hold to end, so
        // refusing would block both.
        grant = true;  // nesting, also inside the caller's own exclusive hold
    } else if (std::all_of(holders_.begin(), holders_.end(), [self](uint32_t id) { return id == self; })) {
        grant = true;  // only this thread holds it, shared or exclusively
    } else {
        // With threads 1 and 2 both holding it shared, a request by 1 for exclusive ends here.
        return Grant::kUpgrade;  // other threads hold it shared with this one
    }
    if (!grant) return Grant::kBusy;
    if (exclusive) exclusive_ = true;
    holders_.push_back(self);
    return Grant::kGranted;
}

bool ReaderWriterLock::TryLock(bool exclusive) {
    Vex::SingleLock guard(cs_);
    return TryLockHeld(exclusive, Vex::Thread::GetCurrentThreadId()) == Grant::kGranted;
}

// A timeout of 0 tries once, a positive one limits the wait in milliseconds, and a negative one
// waits without limit.
bool ReaderWriterLock::Lock(bool exclusive, int32_t timeoutMs) {
    const uint32_t self = Vex::Thread::GetCurrentThreadId();
    Grant first;
    {
        Vex::SingleLock guard(cs_);
        first = TryLockHeld(exclusive, self);
    }
    if (first == Grant::kGranted) return true;
    if (first == Grant::kUpgrade) {
        if (timeoutMs >= 0) return false;
        // Waiting would never end: the other holders cannot be granted past us.
        RaiseError("ReaderWriterLock::Lock> upgrade would deadlock");
    }
    if (timeoutMs == 0) return false;

    const bool onMain = ThreadRole::OnMainThread();
    const int64_t start = clock_.Ms();
    int64_t screenStart = start;  // restarts at every refresh of the wait screen
    bool screenShown = false;
    if (exclusive) {
        Vex::SingleLock guard(cs_);
        ++waitingWriters_;  // refuses new readers for the rest of the wait
    }

    bool granted = false;
    for (int32_t polls = 1;; ++polls) {
        {
            Vex::SingleLock guard(cs_);
            granted = TryLockHeld(exclusive, self) == Grant::kGranted;
        }
        if (granted) break;
        // Yield for the first 101 polls, then sleep one millisecond longer per poll up to 20.
        clock_.Delay(polls <= 101 ? 0 : std::min(polls - 101, 20));
        const int64_t now = clock_.Ms();
        // The limit is tested only between polls, so the wait can overrun it by a sleep or a
        // worker call.
        if (timeoutMs > 0 && now - start > timeoutMs) break;
        if (!onMain) continue;
        if (now - screenStart > kWaitScreenMs) {
            Call(screenShown ? g_refresh : g_show);
            screenShown = true;
            Call(g_dumpResources);
            Vex::PStringCache::CollectGarbage();
            screenStart = now;
        }
        // Keeps worker calls moving while the main thread is stuck here; a holder waiting for such
        // a call could otherwise never release. It runs outside cs_, so the call itself may use
        // this lock.
        RunOneWorkerCall(kWorkerCallNotInLockWait);
    }

    if (screenShown) Call(g_takeDown);
    if (exclusive) {
        // Reached after a grant and after a timeout alike; a count left behind would shut new
        // readers out for good.
        Vex::SingleLock guard(cs_);
        --waitingWriters_;
    }
    return granted;
}

// True only when this release frees the lock. With two nested holds the first call gives false and
// the second true.
bool ReaderWriterLock::Unlock() {
    const uint32_t self = Vex::Thread::GetCurrentThreadId();
    Vex::SingleLock guard(cs_);
    auto it = std::find(holders_.begin(), holders_.end(), self);
    if (it == holders_.end()) {
        LogMessage("ReaderWriterLock::Unlock> calling thread does not hold the lock, release ignored");
        return false;
    }
    *it = holders_.back();
    holders_.pop_back();
    if (!holders_.empty()) return false;
    // Cleared only with the last hold, so a shared hold upgraded by its sole owner stays exclusive
    // until that outer hold ends as well.
    exclusive_ = false;
    return true;
}

// Counts holds, not threads: one thread nested three deep gives 3.
int32_t ReaderWriterLock::GetHoldCount() {
    Vex::SingleLock guard(cs_);
    return static_cast<int32_t>(holders_.size());
}

bool ReaderWriterLock::IsHeldExclusively() {
    Vex::SingleLock guard(cs_);
    return exclusive_;
}

// Counts writers that are polling; one that got the lock at the first try, or asked with a timeout
// of 0, is never included.
int32_t ReaderWriterLock::GetWaitingWriterCount() {
    Vex::SingleLock guard(cs_);
    return waitingWriters_;
}
