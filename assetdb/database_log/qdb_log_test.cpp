/*
 * Tests a log kept as two lists, active and closed entries, each a tree flattened in order with a
 * depth per entry. The tests add, update and close entries through raw handles, then compare the
 * copies that ActiveEntries and ClosedEntries return. Others follow a ResultsLog as its lines are
 * copied in, or pass the history through a byte block with Write and Read. Trimming runs on a fake
 * clock, so those tests move time by hand or show that no time is needed. History loaded from a
 * handmade block brings the log to its 1000-entry limit without 1000 separate additions.
 */
#include "assetdb/database_log/qdb_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/log/results_log.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"
#include "vex/testing/fake_clock.h"

namespace {

std::vector<std::string> Texts(const std::vector<QDBLogEntry>& entries) {
    std::vector<std::string> out;
    for (const QDBLogEntry& e : entries) out.emplace_back(e.text);
    return out;
}

// A block of closed entries: n / 2 pairs of a top-level entry and one leaf under it.
void WriteHistory(TStream& s, uint32_t n) {
    // Lays the block out by hand, so the damage tests can rely on fixed offsets: version at 0,
    // serial counter at 2, entry count at 6, first entry at 10.
    const uint8_t version[2] = {0, 0};
    s.Write(version, 2);
    // The counter lies above the serials written below, which run from 1 to n.
    s.WriteInt32(uint32_t{5000});
    s.WriteInt32(n);
    for (uint32_t i = 0; i < n; ++i) {
        s.WriteInt8(0);
        s.WriteInt8(0);
        s.WriteString("entry " + std::to_string(i));
        // Even entries are tops at depth 0 and odd ones leaves at depth 1, so n = 4 gives depths
        // 0, 1, 0, 1.
        s.WriteInt8(static_cast<uint8_t>(i % 2));
        s.WriteInt32(i + 1);
    }
}

// The ASSERT macros need a function returning void, and a failure leaves only this helper, not the
// test that called it.
void LoadHistory(QDBLog& log, uint32_t n) {
    TBuffer buffer;
    WriteHistory(buffer, n);
    // Writing leaves the position at the end, so Read would find nothing without going back to the
    // start.
    buffer.Seek(0, 0);
    ASSERT_TRUE(log.Read(buffer));
    ASSERT_EQ(log.EntryCount(), n);
}

class QDBLogTest : public ::testing::Test {
protected:
    // Declared before the log that holds its address, so it is destroyed after it.
    Vex::Testing::FakeClock clock;
    QDBLog log{&clock};
};

TEST_F(QDBLogTest, EntryUnderAParentGoesToTheEndOfItsSubtree) {
    QDBLogEntry* a = log.AddEntry(nullptr, "A", nullptr, 0);
    log.AddLine(nullptr, a, "A1", 0);
    QDBLogEntry* b = log.AddEntry(nullptr, "B", nullptr, 0);
    log.AddLine(nullptr, b, "B1", 0);
    // B already follows A's subtree here, so A2 has to be inserted before B rather than appended.
    QDBLogEntry* a2 = log.AddEntry(a, "A2", nullptr, 0);
    log.AddLine(nullptr, a2, "A2x", 0);
    // A3 goes behind A2x, the end of the whole subtree, not directly behind its sibling A2.
    log.AddLine(nullptr, a, "A3", 0);

    const auto active = log.ActiveEntries();
    EXPECT_EQ(Texts(active), (std::vector<std::string>{"A", "A1", "A2", "A2x", "A3", "B", "B1"}));
    const std::vector<int> depths = {0, 1, 1, 2, 1, 0, 1};
    for (size_t i = 0; i < active.size(); ++i) EXPECT_EQ(active[i].depth, depths[i]) << active[i].text;
    EXPECT_EQ(active[1].open, 0);   // lines are closed but stay under their parent
    EXPECT_EQ(active[2].open, 1);

    // A parent that is not active takes nothing.
    QDBLogEntry stranger;
    EXPECT_EQ(log.AddEntry(&stranger, "X", nullptr, 0), nullptr);
    EXPECT_EQ(log.EntryCount(), 7u);
}

TEST_F(QDBLogTest, CloseMovesASubtreeOnlyWhenNothingBelowIsOpen) {
    QDBLogEntry* parent = log.AddEntry(nullptr, "P", nullptr, 0);
    QDBLogEntry* child = log.AddEntry(parent, "C", nullptr, 0);
    log.AddLine(nullptr, child, "C1", 0);

    QDBLogEntry* handle = parent;
    // Closing in place takes one serial, so P must carry exactly this value plus one.
    const uint32_t before = log.GetSerialCounter();
    log.CloseEntry(handle);
    EXPECT_EQ(handle, nullptr);
    auto active = log.ActiveEntries();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0].open, 0);                  // closed, yet kept for its open child
    EXPECT_EQ(active[0].serial, before + 1);
    EXPECT_TRUE(log.ClosedEntries().empty());

    // C1 is a line and already closed, so nothing below C is open and both move. P stays in the
    // active list although it is closed.
    log.CloseEntry(child);
    EXPECT_EQ(Texts(log.ActiveEntries()), (std::vector<std::string>{"P"}));
    const auto closed = log.ClosedEntries();
    EXPECT_EQ(Texts(closed), (std::vector<std::string>{"C", "C1"}));
    EXPECT_LT(closed[0].serial, closed[1].serial);   // each moved entry gets its own serial

    // A stale handle changes nothing.
    QDBLogEntry stranger;
    QDBLogEntry* strangerHandle = &stranger;
    log.CloseEntry(strangerHandle);
    EXPECT_EQ(strangerHandle, nullptr);
    // The count covers both lists: P active, C and C1 closed.
    EXPECT_EQ(log.EntryCount(), 3u);
}

TEST_F(QDBLogTest, UpdateKeepsOrReplacesTheSeverity) {
    QDBLogEntry* e = log.AddEntry(nullptr, "task", nullptr, 0);
    log.UpdateEntry(e, nullptr, 2);
    log.UpdateEntry(e, "renamed", QDBLog::kKeepSeverity);
    const auto active = log.ActiveEntries();
    EXPECT_EQ(active[0].severity, 2);
    EXPECT_EQ(active[0].text, "renamed");
    // The addition takes serial 1 and the two updates take 2 and 3, so each update stamps the
    // entry anew.
    EXPECT_EQ(active[0].serial, 3u);
}

TEST_F(QDBLogTest, TaskLinesAreCopiedAndTheEntryClosesWithTheTasksSeverity) {
    struct Case {
        int warnings;
        int errors;
        int32_t closedSeverity;
    };
    // The closing severity is the highest one seen, not the most frequent: two warnings and one
    // error give 2.
    const Case cases[] = {{0, 0, 0}, {2, 0, 1}, {2, 1, 2}, {0, 1, 2}};
    for (const Case& c : cases) {
        // A new log for each case keeps closed entries from adding up. It is declared before the
        // task, so it outlives it even when an ASSERT returns early.
        QDBLog fresh(&clock);
        auto task = std::make_unique<ResultsLog>();
        task->AddMessage(1, KorvalPropertyRef(), "before");
        QDBLogEntry* entry = fresh.BeginTaskEntry("repair", task.get());
        ASSERT_NE(entry, nullptr);
        KorvalPropertyRef context(new KorvalPropertyAssetID(Vex::PString("AssetID"), KUID(12, 34, 5)));
        for (int i = 0; i < c.warnings; ++i) task->AddMessage(2, context, "warning");
        for (int i = 0; i < c.errors; ++i) task->AddMessage(3, KorvalPropertyRef(), "error");
        task->AddMessage(4, KorvalPropertyRef(), "success");

        auto active = fresh.ActiveEntries();
        // The fixed three are the entry itself, "before" and "success". With two warnings and one
        // error that makes 6, the error at index 2 + 2 = 4.
        ASSERT_EQ(active.size(), static_cast<size_t>(3 + c.warnings + c.errors));
        EXPECT_EQ(active[0].text, "repair");
        EXPECT_EQ(active[1].text, "before");
        EXPECT_FALSE(active[1].kuid.has_value());
        if (c.warnings) {
            EXPECT_EQ(active[2].severity, 1);
            ASSERT_TRUE(active[2].kuid.has_value());
            EXPECT_EQ(*active[2].kuid, KUID(12, 34, 5));
        }
        if (c.errors) {
            EXPECT_EQ(active[2 + c.warnings].severity, 2);
        }
        EXPECT_EQ(active.back().severity, 0);   // success is information here

        // Destroying the task is what closes its entry and moves the whole subtree to the closed
        // list.
        task.reset();
        EXPECT_TRUE(fresh.ActiveEntries().empty());
        const auto closed = fresh.ClosedEntries();
        ASSERT_EQ(closed.size(), active.size());
        EXPECT_EQ(closed[0].severity, c.closedSeverity) << c.warnings << " warnings, " << c.errors << " errors";
        EXPECT_EQ(closed[0].open, 0);
    }
}

TEST_F(QDBLogTest, ATaskLogThatShrinksIsCopiedAgainFromItsFirstLine) {
    ResultsLog task;
    task.AddMessage(1, KorvalPropertyRef(), "one");
    task.AddMessage(1, KorvalPropertyRef(), "two");
    log.BeginTaskEntry("task", &task);
    ResultsLog empty;
    // Two lines were copied, and the task now restarts at none. Going on from position 2 would
    // miss "again" at index 0; the earlier copies stay.
    task.Assign(empty);
    task.AddMessage(1, KorvalPropertyRef(), "again");
    EXPECT_EQ(Texts(log.ActiveEntries()), (std::vector<std::string>{"task", "one", "two", "again"}));
}

TEST_F(QDBLogTest, FollowingATaskWhileItsWriterAddsLinesDoesNotDeadlock) {
    // The writer holds the task's lock while it tells the log; following the task takes the
    // task's lock before the log's, so the two orders never cross.
    ResultsLog task;
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) task.AddMessage(1, KorvalPropertyRef(), "line");
    });
    for (int i = 0; i < 20; ++i) log.BeginTaskEntry("follow", &task);
    writer.join();
    // How many lines get copied depends on the timing of the threads, so only the 20 followed
    // entries are certain. A deadlock would show as a hang.
    EXPECT_GE(log.EntryCount(), 20u);
}

TEST_F(QDBLogTest, TrimsToTheLimitAfterTwoQuietSeconds) {
    LoadHistory(log, 1000);
    log.AddLine(nullptr, nullptr, "one more", 0);
    // The trim must already be waiting on the fake clock; otherwise time could move before its
    // deadline is set.
    ASSERT_TRUE(clock.AwaitTimedWaiters(1));
    clock.Advance(QDBLog::kTrimDelayMs - 1);
    EXPECT_EQ(log.EntryCount(), 1001u);
    clock.Advance(1);
    ASSERT_TRUE(log.WaitUntilTrimmed());
    EXPECT_EQ(log.EntryCount(), 1000u);
    // The oldest leaf went: the first subtree's entry under its top.
    const auto closed = log.ClosedEntries();
    EXPECT_EQ(closed[0].text, "entry 0");
    // Entry 1 was the leaf under entry 0, so its removal brings entry 2 to index 1 while the older
    // entry 0 stays.
    EXPECT_EQ(closed[1].text, "entry 2");
    EXPECT_EQ(closed.back().text, "one more");
}

TEST_F(QDBLogTest, MoreThanAHundredQuickAdditionsTrimWithoutWaiting) {
    LoadHistory(log, 1000);
    // 101 is the smallest number above the hundred, and leaves 1101 entries to trim.
    for (int i = 0; i < 101; ++i) log.AddLine(nullptr, nullptr, "quick", 0);
    ASSERT_TRUE(log.WaitUntilTrimmed());
    EXPECT_EQ(log.EntryCount(), 1000u);   // the fake clock never moved
}

TEST_F(QDBLogTest, ShutdownClosesEverythingTrimsAndIgnoresLaterChanges) {
    LoadHistory(log, 1000);
    QDBLogEntry* open = log.AddEntry(nullptr, "still open", nullptr, 0);
    log.AddLine(nullptr, open, "its line", 0);
    log.Shutdown();
    // 1000 loaded plus 2 added makes 1002, so two old entries go and the newest two end at indexes
    // 998 and 999.
    EXPECT_EQ(log.EntryCount(), 1000u);       // trimmed before returning
    EXPECT_TRUE(log.ActiveEntries().empty());
    EXPECT_EQ(log.AddEntry(nullptr, "late", nullptr, 0), nullptr);
    log.AddLine(nullptr, nullptr, "late", 0);
    EXPECT_EQ(log.EntryCount(), 1000u);

    TBuffer buffer;
    log.Write(buffer);
    buffer.Seek(0, 0);
    QDBLog reader(&clock);
    ASSERT_TRUE(reader.Read(buffer));
    const auto closed = reader.ClosedEntries();
    ASSERT_EQ(closed.size(), 1000u);
    EXPECT_EQ(closed[998].text, "still open");
    EXPECT_EQ(closed[999].text, "its line");
    EXPECT_EQ(closed[999].depth, 1);

    // A restart takes additions again.
    log.Restart();
    EXPECT_NE(log.AddEntry(nullptr, "after restart", nullptr, 0), nullptr);
}

TEST_F(QDBLogTest, BlockRoundTrip) {
    const KUID kuid(7, 8, 9);
    QDBLogEntry* task = log.AddEntry(nullptr, "task", nullptr, 0);
    log.AddLine(&kuid, task, "about an asset", 2);
    // Moves the task and its line to the closed list, which is what gets compared after reading.
    log.CloseEntry(task);
    log.AddLine(nullptr, nullptr, "on its own", 1);

    TBuffer buffer;
    log.Write(buffer);
    buffer.Seek(0, 0);
    QDBLog reader(&clock);
    ASSERT_TRUE(reader.Read(buffer));
    EXPECT_EQ(reader.GetSerialCounter(), log.GetSerialCounter());
    const auto written = log.ClosedEntries();
    const auto read = reader.ClosedEntries();
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].text, written[i].text);
        EXPECT_EQ(read[i].severity, written[i].severity);
        EXPECT_EQ(read[i].kuid, written[i].kuid);
        EXPECT_EQ(read[i].depth, written[i].depth);
        EXPECT_EQ(read[i].serial, written[i].serial);
    }
    EXPECT_EQ(*read[1].kuid, kuid);

    // An empty history: u16 0, the counter and n = 0.
    log.ClearHistory();
    TBuffer empty;
    log.Write(empty);
    const auto* bytes = empty.GetBuffer();
    // Two bytes of version, four of counter and four of count.
    ASSERT_EQ(bytes->Length(), 10u);
    EXPECT_EQ(log.GetSerialCounter(), 0u);
}

TEST_F(QDBLogTest, DamagedBlocksFailAndLeaveNoHistory) {
    TBuffer good;
    WriteHistory(good, 4);
    const auto* memory = good.GetBuffer();
    const std::string bytes(reinterpret_cast<const char*>(memory->Data()), memory->Length());

    auto readBytes = [&](const std::string& block) {
        // Starts from two entries, so a count of zero afterwards shows that the failed read
        // dropped the earlier history too.
        LoadHistory(log, 2);
        TBuffer b;
        b.Write(block.data(), static_cast<int32_t>(block.size()));
        b.Seek(0, 0);
        const bool ok = log.Read(b);
        // EXPECT is used because ASSERT cannot return from a lambda that yields a bool.
        EXPECT_EQ(log.EntryCount(), 0u);
        return ok;
    };
    std::string version1 = bytes;
    version1[0] = 1;
    EXPECT_FALSE(readBytes(version1));
    std::string hugeCount = bytes;
    // Offsets 6 to 9 hold the entry count, which becomes 0xFFFFFFFF, far more than the block can
    // contain.
    hugeCount[6] = hugeCount[7] = hugeCount[8] = hugeCount[9] = '\xFF';
    EXPECT_FALSE(readBytes(hugeCount));
    // Cuts into the last entry's serial, the final field written.
    EXPECT_FALSE(readBytes(bytes.substr(0, bytes.size() - 1)));
    std::string longText = bytes;
    longText[13] = '\x01';   // the first text's length runs past the block
    EXPECT_FALSE(readBytes(longText));
    std::string badFlag = bytes;
    // Offset 11 is the second byte of the first entry, written as 0; a value of 2 must be refused.
    badFlag[11] = 2;
    EXPECT_FALSE(readBytes(badFlag));
}

} // namespace
