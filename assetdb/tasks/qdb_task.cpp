/*
 * Runs a job's body either on its own thread, which afterwards clears the task's running flag and
 * calls OnCompleted, or inline on the caller's thread, which does neither.
 */
#include "assetdb/tasks/qdb_task.h"

#include "vex/base/file_system.h"

QDBTask::QDBTask() = default;

QDBTask::~QDBTask() {
    if (thread) {
        // Abort is set before the wait; otherwise the wait would last until the body finished all
        // its work.
        abort.store(true);
        thread->Wait(-1);
        thread.reset();
    }
}

QDBTaskThread::QDBTaskThread() : Vex::Thread(&QDBTaskThread::ThreadProc) {}

void QDBTaskThread::ThreadProc(Vex::Thread& self) {
    auto& me = static_cast<QDBTaskThread&>(self);
    if (!me.IsDone()) {
        me.runningThreadId.store(Vex::Thread::GetCurrentThreadId());
        me.Run();
        me.runningThreadId.store(0);
    }
    // Reached even when the body was skipped, so the task still gets its completion call.
    if (me.task) {
        me.task->running.store(false);
        me.task->OnCompleted();
    }
}

bool QDBTaskThread::HasFreeSpace(const char* folder) {
    uint64_t free = 0;
    if (!folder || !Vex::FileOps::GetFreeDiskBytes(folder, free)) return false;
    return free >= kMinimumFreeBytes;
}

void RunTaskInline(QDBTaskThread& thread, QDBTask& task) {
    thread.task = &task;
    thread.runningThreadId.store(Vex::Thread::GetCurrentThreadId());
    thread.Run();
    thread.runningThreadId.store(0);
}
