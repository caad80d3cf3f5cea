/*
 * Keeps the log's two entry lists, feeds them from task results logs and from direct calls, and
 * trims, stores and reloads them. The calls that add, update or close entries take lock_, hand
 * over to a Locked helper that expects it held, and call NotifyChanged once it is released.
 * OnMessage turns a pipe's messages into copied lines or into the closing of the task's entry.
 * Additions also run ScheduleTrim, which starts or wakes the thread that calls Trim. Entries are
 * owned through unique_ptr, so a raw entry handle keeps its address while the lists grow and while
 * the entry moves between them.
 */
#include "assetdb/database_log/qdb_log.h"

#include "assetdb/database_lock_state.h"
#include "core/log/results_log.h"
#include "core/streams/stream.h"
#include "vex/base/time.h"

namespace {

const Vex::PString& ListUpdated() {
    static const Vex::PString name("list-updated");
    return name;
}
const Vex::PString& ListDestroyed() {
    static const Vex::PString name("list-destroyed");
    return name;
}
const Vex::PString& PipeClosed() {
    static const Vex::PString name("pipe-closed");
    return name;
}

// The change bit the database log reports to the database's change callback.
constexpr uint32_t kLogChangedBit = 256;

// Results-log severities (2 warning, 3 error) in the log's own numbering.
int32_t MapSeverity(int32_t resultSeverity) {
    // The two numberings differ by one: a result severity of 3 becomes kError, which is 2. Passing
    // 3 through unmapped would collide with kKeepSeverity.
    if (resultSeverity == 2) return QDBLogEntry::kWarning;
    if (resultSeverity == 3) return QDBLogEntry::kError;
    return QDBLogEntry::kInformation;
}

// The smallest entry of the block: severity, flag, empty text, depth and serial.
constexpr int64_t kMinEntryBytes = 1 + 1 + 4 + 1 + 4;

// Gives 0 when the position is at or past the end, so the count check in Read never works with a
// negative size.
int64_t BytesLeft(TStream& stream) {
    const int64_t position = stream.Tell();
    const int64_t size = stream.Size();
    return size > position ? size - position : 0;
}

// Low byte first: 0x0102 is written as 02 01.
void WriteU16(TStream& stream, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    stream.Write(bytes, 2);
}

bool ReadBytes(TStream& stream, void* dst, int32_t n) { return stream.ReadAtLeast(dst, n, n) == n; }

} // namespace

QDBLog& QDBLog::Instance() {
    // Never destroyed: the process ends itself without running global destructors, and tests
    // make logs of their own.
    static QDBLog* log = new QDBLog;
    return *log;
}

// Only a reference to the clock is kept, so a clock passed in must outlive the log and its trim
// thread.
QDBLog::QDBLog(Vex::Clock* clock) : clock_(clock ? *clock : Vex::Clock::System()) {}

QDBLog::~QDBLog() {
    std::unique_ptr<Vex::Thread> thread;
    {
        Vex::SingleLock hold(lock_);
        // A delay of 0 makes the thread trim and end on its next turn. The wake-up cuts short a
        // wait already under way, which could otherwise last the full kTrimDelayMs.
        delayMs_ = 0;
        wake_.Set();
        thread = std::move(trimThread_);
    }
    // The thread takes the lock to trim, so it is waited for outside it.
    if (thread) thread->Wait();
    thread.reset();
    Vex::SingleLock hold(lock_);
    closed_.clear();
    serial_ = 0;
    active_.clear();
    // Deleting a link closes its pipe.
    links_.clear();
}

// Compares addresses only and returns active_.size() when there is no match. The Locked helpers
// call this before they read through a handle, so one whose entry has left the active list is
// ignored without being dereferenced.
size_t QDBLog::FindActive(const QDBLogEntry* entry) const {
    for (size_t i = 0; i < active_.size(); ++i) {
        if (active_[i].get() == entry) return i;
    }
    return active_.size();
}

QDBLogEntry* QDBLog::BeginTaskEntry(const char* text, ResultsLog* task) {
    if (!task) return nullptr;
    // The task's lock first: a writer of the task holds it while it tells the log.
    task->Lock();
    QDBLogEntry* entry = nullptr;
    {
        Vex::SingleLock hold(lock_);
        entry = AddEntryLocked(nullptr, text, nullptr, QDBLogEntry::kInformation);
        if (entry) {
            auto link = std::make_unique<TaskLink>();
            link->pipe.LinkTo(task, this);
            link->entry = entry;
            TaskLink& ref = *link;
            links_[task] = std::move(link);
            // Lines written before the pipe was attached are fetched here. The task's lock, held
            // since before the link was made, keeps a new line from arriving between the two
            // steps.
            CopyTaskLines(*task, ref);
        }
    }
    task->Unlock();
    NotifyChanged();
    return entry;
}

QDBLogEntry* QDBLog::AddEntry(QDBLogEntry* parent, const char* text, const KUID* kuid, int32_t severity) {
    QDBLogEntry* entry = nullptr;
    {
        Vex::SingleLock hold(lock_);
        entry = AddEntryLocked(parent, text, kuid, severity);
    }
    NotifyChanged();
    return entry;
}

QDBLogEntry* QDBLog::AddEntryLocked(QDBLogEntry* parent, const char* text, const KUID* kuid, int32_t severity) {
    if (shutDown_) return nullptr;
    auto entry = std::make_unique<QDBLogEntry>();
    entry->severity = severity;
    if (kuid) entry->kuid = *kuid;
    entry->text = text ? text : "";
    QDBLogEntry* raw = entry.get();
    if (parent) {
        const size_t at = FindActive(parent);
        // An inactive parent drops the addition: the new entry is still owned locally and is
        // deleted on return.
        if (at == active_.size()) return nullptr;
        // Depth is a byte: one more level would wrap to the top and break the tree order.
        if (parent->depth >= kMaxDepth) return nullptr;
        entry->depth = static_cast<uint8_t>(parent->depth + 1);
        entry->serial = NextSerial();
        // Skips the parent's whole subtree so that the new entry becomes its last child. With
        // depths 0,1,2,0 and the first entry as parent, end stops at 3 and the list becomes
        // 0,1,2,1,0.
        size_t end = at + 1;
        while (end < active_.size() && active_[end]->depth > parent->depth) ++end;
        active_.insert(active_.begin() + static_cast<std::ptrdiff_t>(end), std::move(entry));
    } else {
        active_.push_back(std::move(entry));
        raw->serial = NextSerial();
    }
    ScheduleTrim(false);
    return raw;
}

void QDBLog::AddLine(const KUID* kuid, QDBLogEntry* parent, const char* text, int32_t severity) {
    {
        Vex::SingleLock hold(lock_);
        AddLineLocked(kuid, parent, text, severity);
    }
    NotifyChanged();
}

void QDBLog::AddLineLocked(const KUID* kuid, QDBLogEntry* parent, const char* text, int32_t severity) {
    if (shutDown_) return;
    if (parent) {
        // The line is marked closed at once, so it does not count as open work when its parent
        // closes. It stays in the active list and moves together with the parent.
        if (QDBLogEntry* entry = AddEntryLocked(parent, text, kuid, severity)) entry->open = 0;
        return;
    }
    auto entry = std::make_unique<QDBLogEntry>();
    entry->severity = severity;
    if (kuid) entry->kuid = *kuid;
    entry->text = text ? text : "";
    entry->open = 0;
    entry->serial = NextSerial();
    closed_.push_back(std::move(entry));
    ScheduleTrim(false);
}

void QDBLog::UpdateEntry(QDBLogEntry* entry, const char* text, int32_t severity) {
    {
        Vex::SingleLock hold(lock_);
        UpdateEntryLocked(entry, text, severity);
    }
    NotifyChanged();
}

void QDBLog::UpdateEntryLocked(QDBLogEntry* entry, const char* text, int32_t severity) {
    if (shutDown_ || !entry || FindActive(entry) == active_.size()) return;
    if (severity != kKeepSeverity) entry->severity = severity;
    if (text) entry->text = text;
    entry->serial = NextSerial();
}

void QDBLog::CloseEntry(QDBLogEntry*& entry) {
    {
        Vex::SingleLock hold(lock_);
        CloseEntryLocked(entry);
    }
    NotifyChanged();
}

void QDBLog::CloseEntryLocked(QDBLogEntry*& entry) {
    QDBLogEntry* target = entry;
    // The caller's handle is cleared even if the close is then ignored, so it cannot be used again
    // by mistake.
    entry = nullptr;
    if (shutDown_ || !target) return;
    const size_t at = FindActive(target);
    if (at == active_.size()) return;
    target->open = 0;
    target->serial = NextSerial();
    // Finds the end of the subtree: in tree order it runs until the first entry that is not deeper
    // than the target.
    size_t end = at + 1;
    bool openBelow = false;
    while (end < active_.size() && active_[end]->depth > target->depth) {
        if (active_[end]->open) openBelow = true;
        ++end;
    }
    // With open entries below, the target stays in the active list, marked closed. Trim may remove
    // it from there once nothing deeper follows it.
    if (openBelow) return;
    for (size_t i = at; i < end; ++i) {
        // Moved entries get fresh serials in list order. With the counter at 3, closing an entry
        // that has two lines gives it 4 above, then 5, 6 and 7 go to the entry and its lines.
        active_[i]->serial = NextSerial();
        closed_.push_back(std::move(active_[i]));
    }
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(at), active_.begin() + static_cast<std::ptrdiff_t>(end));
}

// Copies only what is new, with link.copied as the cursor: at 3 copied and 5 present, messages 3
// and 4 are added. The caller must hold the task's lock and then lock_, because both the message
// list and the active list are used.
void QDBLog::CopyTaskLines(ResultsLog& task, TaskLink& link) {
    const size_t n = task.GetMessageCount();
    // A log that was emptied and refilled is copied again from its first line.
    if (n < link.copied) link.copied = 0;
    for (size_t i = link.copied; i < n; ++i) {
        const ResultMessage& message = task.GetMessage(i);
        // The message's context text is read as a KUID; if that gives a null one, the line is
        // stored without an asset.
        const KUID kuid = KUID::Parse(message.context.GetText().c_str(), false);
        AddLineLocked(kuid.IsNull() ? nullptr : &kuid, link.entry, message.text.c_str(), MapSeverity(message.severity));
    }
    link.copied = n;
}

int32_t QDBLog::OnMessage(const NuMessageData& message) {
    // The sender is the results log at the far end of the pipe, and its address is also the key
    // into links_.
    auto* task = reinterpret_cast<ResultsLog*>(message.sender);
    if (message.name == ListUpdated()) {
        task->Lock();
        {
            Vex::SingleLock hold(lock_);
            auto it = links_.find(task);
            if (it != links_.end()) CopyTaskLines(*task, *it->second);
        }
        task->Unlock();
        NotifyChanged();
        return 1;
    }
    if (message.name == ListDestroyed() || message.name == PipeClosed()) {
        std::unique_ptr<TaskLink> link;
        {
            Vex::SingleLock hold(lock_);
            auto it = links_.find(task);
            if (it == links_.end()) return 1;
            // Taking the link out of the map first means that a second end message for the same
            // task finds nothing and returns.
            link = std::move(it->second);
            links_.erase(it);
        }
        // The counts are read before the log's own lock is taken again.
        const int32_t errors = task->GetErrorCount();
        const int32_t warnings = task->GetWarningCount();
        {
            // The severity is settled before the close, because UpdateEntryLocked ignores an entry
            // that has left the active list. Errors outrank warnings; with neither, the entry
            // keeps its severity.
            Vex::SingleLock hold(lock_);
            if (errors > 0)
                UpdateEntryLocked(link->entry, nullptr, QDBLogEntry::kError);
            else if (warnings > 0)
                UpdateEntryLocked(link->entry, nullptr, QDBLogEntry::kWarning);
            CloseEntryLocked(link->entry);
        }
        // Closing the pipe unlinks it from the task, which is why it happens outside the lock.
        link.reset();
        NotifyChanged();
        return 1;
    }
    // Messages with other names go on to the forward target, if there is one.
    if (NuMessageRecipient* target = GetForwardTarget()) return target->Receive(message);
    return 1;
}

// Must be called with lock_ held. Each addition restarts the quiet period, but the 101st since the
// last trim sets the delay to 0, so a steady stream of additions cannot put trimming off for ever.
void QDBLog::ScheduleTrim(bool now) {
    ++additions_;
    if (additions_ > kQuickAdditions)
        delayMs_ = 0;
    else
        delayMs_ = now ? 0 : kTrimDelayMs;
    wake_.Set();
    // A running thread picks up the new delay on its next turn, so the wake-up above is enough.
    if (trimThreadActive_) return;
    // A thread that has decided to end has left the lock for good, so joining it here is safe.
    trimThread_.reset();
    auto thread = std::make_unique<Vex::Thread>([this](Vex::Thread&) { TrimThreadProc(); });
    // If the thread cannot be created the flag stays false, and the next addition tries again.
    if (!thread->Create()) return;
    trimThreadActive_ = true;
    trimThread_ = std::move(thread);
    // The new thread first blocks on lock_, which the adding call still holds, so it cannot trim
    // before that addition is complete.
    trimThread_->Resume();
}

void QDBLog::TrimThreadProc() {
    for (;;) {
        int32_t delay;
        {
            Vex::SingleLock hold(lock_);
            delay = delayMs_;
            if (delay == 0) {
                Trim();
                // Cleared under the same lock hold as the trim, so an addition that comes later
                // sees that it must start a new thread.
                trimThreadActive_ = false;
                return;
            }
            // Taking the delay leaves 0 behind, which means trim next time unless an addition sets
            // it again. An addition at 0 ms starts a 2000 ms wait; another at 1500 ms ends that
            // wait and starts a new one, so the trim comes at about 3500 ms.
            delayMs_ = 0;
            // Wake-ups from before this point are answered by the delay just read.
            wake_.Reset();
        }
        clock_.Wait(wake_, delay);
    }
}

void QDBLog::Trim() {
    // Each round removes one entry, so the starting size bounds the rounds and the closed list is
    // not empty inside the loop.
    const size_t startClosed = closed_.size();
    for (size_t round = 0; round < startClosed && closed_.size() + active_.size() > kMaxEntries; ++round) {
        // The oldest leaf: down the first subtree of the closed list.
        size_t i = 0;
        while (i + 1 < closed_.size() && closed_[i + 1]->depth > closed_[i]->depth) ++i;
        // Leaves go before their parents, so no entry is left without the one above it. With
        // depths 0,1,1,0 the walk stops at index 1 and that line is erased first.
        closed_.erase(closed_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Reached with work to do only when the closed list has been used up. Here just closed entries
    // with nothing deeper after them may go.
    while (closed_.size() + active_.size() > kMaxEntries && !active_.empty()) {
        size_t victim = active_.size();
        for (size_t i = 0; i < active_.size(); ++i) {
            const bool deeperFollows = i + 1 < active_.size() && active_[i + 1]->depth > active_[i]->depth;
            if (!active_[i]->open && !deeperFollows) {
                victim = i;
                break;
            }
        }
        // Open entries and the parents of remaining entries are kept, so the log can stay above
        // kMaxEntries while many tasks are running.
        if (victim == active_.size()) break;
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    delayMs_ = 0;
    // Starts the count towards kQuickAdditions afresh.
    additions_ = 0;
}

void QDBLog::Shutdown() {
    std::unique_ptr<Vex::Thread> thread;
    {
        Vex::SingleLock hold(lock_);
        shutDown_ = true;
        // Moves everything in tree order, whether open or not, and leaves the serials as they are.
        for (auto& entry : active_) {
            entry->open = 0;
            closed_.push_back(std::move(entry));
        }
        active_.clear();
        Trim();
        // The trimming is done: a waiting trim thread wakes, finds nothing to wait for and ends.
        wake_.Set();
        thread = std::move(trimThread_);
    }
    // The thread takes the lock to trim, so it is waited for outside it; the process must not
    // end with it still running.
    if (thread) thread->Wait();
    NotifyChanged();
}

void QDBLog::Restart() {
    Vex::SingleLock hold(lock_);
    shutDown_ = false;
}

void QDBLog::ClearHistory() {
    {
        Vex::SingleLock hold(lock_);
        // The active entries stay, with the serials they already had.
        closed_.clear();
        serial_ = 0;
    }
    NotifyChanged();
}

void QDBLog::Write(TStream& stream) {
    Vex::SingleLock hold(lock_);
    // Read expects exactly this order and these widths; a KUID follows the flag byte only when the
    // flag is 1. Active entries are not stored, so an entry still open is absent from the block.
    WriteU16(stream, 0);
    stream.WriteInt32(serial_);
    stream.WriteInt32(static_cast<uint32_t>(closed_.size()));
    for (const auto& entry : closed_) {
        stream.WriteInt8(static_cast<uint8_t>(entry->severity));
        stream.WriteInt8(entry->kuid ? 1 : 0);
        if (entry->kuid) entry->kuid->Write(stream);
        stream.WriteString(entry->text);
        stream.WriteInt8(entry->depth);
        stream.WriteInt32(entry->serial);
    }
}

bool QDBLog::Read(TStream& stream) {
    bool ok = false;
    {
        Vex::SingleLock hold(lock_);
        closed_.clear();
        serial_ = 0;
        // Entries collect in a local list and replace the history only after the last one has
        // parsed, so a block cut off halfway leaves no partial history.
        EntryList read;
        uint8_t version[2];
        uint32_t serial = 0;
        uint32_t n = 0;
        // The count is checked against the bytes left before anything is allocated for it. At 11
        // bytes for the smallest entry, 110 remaining bytes allow at most 10 entries, and a count
        // of 11 fails here.
        ok = ReadBytes(stream, version, 2) && version[0] == 0 && version[1] == 0 &&
             stream.ReadInt32(serial) == 4 && stream.ReadInt32(n) == 4 &&
             static_cast<int64_t>(n) <= BytesLeft(stream) / kMinEntryBytes;
        for (uint32_t i = 0; ok && i < n; ++i) {
            auto entry = std::make_unique<QDBLogEntry>();
            uint8_t severity = 0, hasKuid = 0, depth = 0;
            ok = ReadBytes(stream, &severity, 1) && ReadBytes(stream, &hasKuid, 1) && hasKuid <= 1;
            if (ok && hasKuid) entry->kuid = KUID::Read(stream);
            if (ok) entry->text = stream.ReadString();
            ok = ok && stream.GetError() == 0 && ReadBytes(stream, &depth, 1) && stream.ReadInt32(entry->serial) == 4;
            entry->severity = severity;
            entry->depth = depth;
            if (ok) read.push_back(std::move(entry));
        }
        if (ok) {
            serial_ = serial;
            closed_ = std::move(read);
        }
    }
    NotifyChanged();
    return ok;
}

// Returns copies, so the caller can read them without the lock while the log goes on changing.
std::vector<QDBLogEntry> QDBLog::ActiveEntries() {
    Vex::SingleLock hold(lock_);
    std::vector<QDBLogEntry> out;
    for (const auto& entry : active_) out.push_back(*entry);
    return out;
}

std::vector<QDBLogEntry> QDBLog::ClosedEntries() {
    Vex::SingleLock hold(lock_);
    std::vector<QDBLogEntry> out;
    for (const auto& entry : closed_) out.push_back(*entry);
    return out;
}

size_t QDBLog::EntryCount() {
    Vex::SingleLock hold(lock_);
    return active_.size() + closed_.size();
}

uint32_t QDBLog::GetSerialCounter() {
    Vex::SingleLock hold(lock_);
    return serial_;
}

bool QDBLog::WaitUntilTrimmed(int32_t limitMs) {
    // Measured in real time even when the log runs on another clock. The flag is tested before the
    // limit, so an idle log gives true even with a limit of 0.
    const int64_t limit = Vex::Time::Ms() + limitMs;
    for (;;) {
        {
            Vex::SingleLock hold(lock_);
            if (!trimThreadActive_) return true;
        }
        if (Vex::Time::Ms() > limit) return false;
        Vex::Time::Delay(1);
    }
}

// Passes the bit straight to the callback instead of gathering it with RaiseChangeBits. The
// callers have released lock_ by then, but during OnMessage the task's results log may still be
// locked by its writer.
void QDBLog::NotifyChanged() {
    if (DatabaseChangeCallback callback = GetDatabaseChangeCallback()) callback(kLogChangedBit);
}
