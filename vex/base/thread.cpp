/*
 * Runs a procedure on a pthread that is held at a gate until Resume opens it. Create starts Entry,
 * which waits at the gate, runs the procedure unless cancelled, then calls Finish to release
 * threads in Wait. The gate and the end share one mutex and condition variable, so wake-ups are
 * broadcast and each waiter rechecks its own flag in a loop.
 */
#include "vex/base/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "vex/base/internal/monotonic_deadline.h"

namespace Vex {

Thread::Thread(Procedure procedure) : procedure_(std::move(procedure)) {}

Thread::~Thread() {
    if (created_) {
        pthread_mutex_lock(&m_);
        if (!gateOpen_) {
            // Set together with the gate under m_, so Entry cannot pass the gate without seeing
            // the cancellation.
            cancelled_ = true;
            gateOpen_ = true;
            pthread_cond_broadcast(&c_);
        }
        pthread_mutex_unlock(&m_);
        if (pthread_equal(handle_, pthread_self())) {
            pthread_detach(handle_);  // deleted from inside its own procedure
        } else {
            // A procedure that was already resumed runs to its end here. The destructor does not
            // call RequestDone, so a procedure that loops until IsDone must be told to end
            // beforehand.
            pthread_join(handle_, nullptr);
        }
    }
    pthread_cond_destroy(&c_);
    pthread_mutex_destroy(&m_);
}

bool Thread::Create() {
    if (created_) return true;
    if (pthread_create(&handle_, nullptr, &Thread::Entry, this) != 0) {
        // No thread was started that could call Finish, so the finished state is set here.
        finished_.store(true, std::memory_order_release);
        return false;
    }
    created_ = true;
    return true;
}

void Thread::Resume() {
    pthread_mutex_lock(&m_);
    // The gate is a flag, so a Resume that comes before the thread reaches its wait is not lost.
    gateOpen_ = true;
    pthread_cond_broadcast(&c_);
    pthread_mutex_unlock(&m_);
}

void* Thread::Entry(void* raw) {
    auto* self = static_cast<Thread*>(raw);
    // Stored ahead of the gate, so a thread still held there can already report its id.
    self->threadId_.store(GetCurrentThreadId(), std::memory_order_release);
    pthread_mutex_lock(&self->m_);
    while (!self->gateOpen_) pthread_cond_wait(&self->c_, &self->m_);
    const bool run = !self->cancelled_;
    pthread_mutex_unlock(&self->m_);
    if (run) {
        self->running_.store(true, std::memory_order_release);
        if (self->procedure_) self->procedure_(*self);
        self->running_.store(false, std::memory_order_release);
    }
    self->Finish();
    return nullptr;
}

void Thread::Finish() {
    pthread_mutex_lock(&m_);
    // Changed under m_, so the broadcast cannot fall between a waiter's check and its sleep.
    finished_.store(true, std::memory_order_release);
    pthread_cond_broadcast(&c_);
    pthread_mutex_unlock(&m_);
}

bool Thread::Wait(int32_t timeoutMs) {
    if (!created_) return true;
    // Computed once before the loop, so early wake-ups do not lengthen the wait.
    const timespec deadline = internal::MonotonicDeadline(timeoutMs);
    pthread_mutex_lock(&m_);
    while (!finished_.load(std::memory_order_acquire) && timeoutMs != 0) {
        if (timeoutMs < 0) {
            pthread_cond_wait(&c_, &m_);
        } else if (pthread_cond_clockwait(&c_, &m_, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) {
            break;
        }
    }
    // Read again after a time-out, so a thread that ends just as the time runs out counts as
    // finished.
    const bool finished = finished_.load(std::memory_order_acquire);
    pthread_mutex_unlock(&m_);
    return finished;
}

uint32_t Thread::GetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int Thread::GetProcessId() { return static_cast<int>(getpid()); }

} // namespace Vex
