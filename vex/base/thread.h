#pragma once
// Engine threads: created suspended, started by Resume, joined when deleted.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "vex/base/process_liveness.h"
#include "vex/base/sync.h"

namespace Vex {

class Thread : public SyncObject {
public:
    using Procedure = std::function<void(Thread&)>;

    explicit Thread(Procedure procedure);
    // Joins the thread; one that was never resumed ends without running its procedure.
    ~Thread() override;

    // Starts the system thread, held at its start gate until Resume. False when it failed.
    bool Create();
    // Priorities have no effect.
    void SetPriority(int32_t) {}
    // Opens the start gate: the procedure runs.
    void Resume();

    // The running byte: set while the procedure runs.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // True once the thread's procedure has returned (or it ended without running it).
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    // "Told to end": the procedure polls this; RequestDone sets it.
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    void RequestDone() { done_.store(true, std::memory_order_release); }

    // Waits until the thread has finished. A thread that was never created counts as finished.
    bool Wait(int32_t timeoutMs = -1) override;

    // The system id of this thread, 0 until it has started.
    uint32_t GetThreadId() const { return threadId_.load(std::memory_order_acquire); }

    // The calling thread's id (gettid; the main thread's equals the process id).
    static uint32_t GetCurrentThreadId();
    static int GetProcessId();
    // False for pid <= 0 and for processes that have ended (zombies included).
    static bool IsProcessAlive(int pid) { return Vex::IsProcessAlive(pid); }

private:
    static void* Entry(void* self);
    void Finish();

    Procedure procedure_;
    pthread_t handle_{};
    bool created_ = false;
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c_ = PTHREAD_COND_INITIALIZER;
    bool gateOpen_ = false;   // guarded by m_
    bool cancelled_ = false;  // guarded by m_: deleted before Resume
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> done_{false};
    std::atomic<uint32_t> threadId_{0};
};

} // namespace Vex
