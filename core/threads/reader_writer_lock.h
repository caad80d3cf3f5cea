#pragma once
// A lock held shared by many threads or exclusively by one, re-entrant for the threads that
// hold it. No new reader gets in while a writer waits. While the main thread waits it keeps
// running its queued worker calls and, after 15000 ms, shows the wait screen.
#include <atomic>
#include <cstdint>
#include <vector>

#include "vex/base/clock.h"
#include "vex/base/sync.h"

// What a long wait of the main thread does besides polling; each may be null. Show and
// Refresh put up the wait screen (first time / every 15000 ms after), TakeDown removes it,
// DumpResources lets the engine drop unused cached resources.
struct LockWaitHooks {
    void (*show)() = nullptr;
    void (*refresh)() = nullptr;
    void (*takeDown)() = nullptr;
    void (*dumpResources)() = nullptr;
};

class ReaderWriterLock {
public:
    static constexpr int64_t kWaitScreenMs = 15000;

    // The clock measures the waits (the real one when null).
    explicit ReaderWriterLock(Vex::Clock* clock = nullptr);
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    // Process-wide: installed by the wait screen's owner.
    static void SetWaitHooks(const LockWaitHooks& hooks);

    bool TryLock(bool exclusive);
    // timeoutMs: -1 without limit, 0 a try. An exclusive request from a thread that holds the
    // lock shared while other threads hold it too fails when it may not wait, and otherwise
    // logs and raises KorvalEx.
    bool Lock(bool exclusive, int32_t timeoutMs);
    // Gives back one grant of the calling thread; true when the lock became free. A thread
    // that holds nothing is ignored (and logged).
    bool Unlock();

    int32_t GetHoldCount();
    bool IsHeldExclusively();
    int32_t GetWaitingWriterCount();

private:
    enum class Grant { kGranted, kBusy, kUpgrade };
    Grant TryLockHeld(bool exclusive, uint32_t self);  // caller holds cs_

    Vex::Clock& clock_;
    Vex::CriticalSection cs_;
    bool exclusive_ = false;
    int32_t waitingWriters_ = 0;    // threads inside a waiting exclusive Lock
    std::vector<uint32_t> holders_;  // one thread id per grant not yet released
};
