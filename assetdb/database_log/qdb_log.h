#pragma once
// The database log: a bounded history of what database tasks did. A task's entry follows the
// task's results log through a pipe and gets a copy of every result line under it; the
// database also adds single lines of its own. Entries stay in the active list (in tree order:
// each entry followed by the entries under it) until they close, then move to the closed
// list, which is what the index file stores. A short-lived thread trims the log to
// kMaxEntries once kTrimDelayMs pass without additions, or at once after more than
// kQuickAdditions additions.
//
// Lock order: a task's results-log lock is always taken before the log's own lock, never
// after it. Notifications arrive with the results log already locked by its writer.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "assetdb/database_log/qdb_log_entry.h"
#include "core/log/korval_property.h"
#include "vex/base/clock.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

class ResultsLog;
class TStream;

class QDBLog : public NuMessageRecipient {
public:
    static constexpr size_t kMaxEntries = 1000;
    static constexpr int32_t kTrimDelayMs = 2000;
    static constexpr int32_t kQuickAdditions = 100;
    static constexpr uint8_t kMaxDepth = 255;
    static constexpr int32_t kKeepSeverity = 3;   // UpdateEntry: leave the severity as it is

    // The process-wide log, made on first use.
    static QDBLog& Instance();

    // The trim thread waits on the clock (the real one when null).
    explicit QDBLog(Vex::Clock* clock = nullptr);
    // Stops the trim thread, deletes every entry and closes the pipes still attached.
    ~QDBLog() override;

    // Follows the task's results log: a top-level open entry with the text, under which every
    // line of the task (those it already has included) is copied.
    QDBLogEntry* BeginTaskEntry(const char* text, ResultsLog* task);
    // A new open entry at the end of the parent's subtree, or at the top level without a
    // parent. Null when the parent is not active, sits at the deepest level, or the log is
    // shut down.
    QDBLogEntry* AddEntry(QDBLogEntry* parent, const char* text, const KUID* kuid, int32_t severity);
    // With a parent, a closed entry under it that stays with its parent; without, a closed
    // top-level entry put straight into the closed list.
    void AddLine(const KUID* kuid, QDBLogEntry* parent, const char* text, int32_t severity);
    // For an active entry: the severity unless it is kKeepSeverity, the text when given, and
    // a new serial.
    void UpdateEntry(QDBLogEntry* entry, const char* text, int32_t severity);
    // Closes the entry; it and its subtree move to the closed list unless an entry under it is
    // still open. The handle is cleared.
    void CloseEntry(QDBLogEntry*& entry);

    int32_t Receive(const NuMessageData& message) override { return OnMessage(message); }
    int32_t OnMessage(const NuMessageData& message);

    // Ignores every later addition, update and close, closes every active entry and trims
    // before returning, so the block written next is fixed.
    void Shutdown();
    // Takes additions again after a shutdown: a database opened again in the same process
    // logs its tasks like the first one did.
    void Restart();
    // Deletes the closed entries and sets the serial counter to 0.
    void ClearHistory();

    // The index-file block: u16 version 0, u32 serial counter, u32 n, then n closed entries.
    void Write(TStream& stream);
    // Replaces the history by the block; false (and an empty history) when it does not parse.
    bool Read(TStream& stream);

    // Inspection.
    std::vector<QDBLogEntry> ActiveEntries();
    std::vector<QDBLogEntry> ClosedEntries();
    size_t EntryCount();
    uint32_t GetSerialCounter();
    // Waits (in real time, at most limitMs) until no trim is pending or running.
    bool WaitUntilTrimmed(int32_t limitMs = 10000);

private:
    struct TaskLink {
        NuMessagePipe pipe;
        QDBLogEntry* entry = nullptr;
        size_t copied = 0;
    };

    using EntryList = std::vector<std::unique_ptr<QDBLogEntry>>;

    QDBLogEntry* AddEntryLocked(QDBLogEntry* parent, const char* text, const KUID* kuid, int32_t severity);
    void AddLineLocked(const KUID* kuid, QDBLogEntry* parent, const char* text, int32_t severity);
    void UpdateEntryLocked(QDBLogEntry* entry, const char* text, int32_t severity);
    void CloseEntryLocked(QDBLogEntry*& entry);
    void CopyTaskLines(ResultsLog& task, TaskLink& link);
    size_t FindActive(const QDBLogEntry* entry) const;
    uint32_t NextSerial() { return ++serial_; }
    void ScheduleTrim(bool now);
    void TrimThreadProc();
    void Trim();
    void NotifyChanged();

    Vex::Clock& clock_;
    Vex::CriticalSection lock_;
    std::map<ResultsLog*, std::unique_ptr<TaskLink>> links_;
    EntryList active_;
    EntryList closed_;
    uint32_t serial_ = 0;
    int32_t delayMs_ = 0;
    int32_t additions_ = 0;
    // Set by every addition; a set is kept until the trim thread has read the delay, so none
    // is lost between its waits.
    Vex::WEvent wake_{false, false};
    std::unique_ptr<Vex::Thread> trimThread_;
    bool trimThreadActive_ = false;   // the thread has not yet decided to end
    bool shutDown_ = false;
};
