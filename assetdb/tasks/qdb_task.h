#pragma once
// Long database jobs: a QDBTask collects a job's results (it is a results log) and offers
// progress, title and status hooks that do nothing here; a QDBTaskThread runs the job's body,
// either on its own thread or inline on the caller's.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/log/results_log.h"
#include "vex/base/thread.h"

class QDBTaskThread;

class QDBTask : public ResultsLog {
public:
    QDBTask();
    // With a thread: sets abort, waits for the thread to end and deletes it.
    ~QDBTask() override;
    QDBTask(const QDBTask&) = delete;
    QDBTask& operator=(const QDBTask&) = delete;

    // Hooks for a task that shows its progress; all do nothing here.
    virtual void SetProgress(float) {}
    virtual void Refresh() {}
    virtual void SetTitle(const Vex::PString&) {}
    virtual void SetStatusText(const Vex::PString&) {}
    virtual void OnCompleted() {}

    // Tested by every loop of a job; set to end the job early.
    std::atomic<bool> abort{false};
    std::atomic<bool> running{false};
    // Owned by the task when set (a body run inline has none).
    std::unique_ptr<QDBTaskThread> thread;
};

class QDBTaskThread : public Vex::Thread {
public:
    static constexpr uint64_t kMinimumFreeBytes = 104857600;   // 100 MB

    QDBTaskThread();
    ~QDBTaskThread() override = default;

    // The job's body.
    virtual void Run() {}
    // At least kMinimumFreeBytes free for this user on the disk holding the folder; false when
    // the free space cannot be read.
    virtual bool HasFreeSpace(const char* folder);

    std::atomic<uint32_t> runningThreadId{0};
    QDBTask* task = nullptr;

private:
    static void ThreadProc(Vex::Thread& self);
};

// Runs the thread's body on the calling thread: records the caller's id and the task, calls
// Run, and clears the id again.
void RunTaskInline(QDBTaskThread& thread, QDBTask& task);
