#include "assetdb/qdb_lock.h"

#include "core/log/korval_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/blocking_screen.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/index_reload.h"
#include "core/threads/reader_writer_lock.h"
#include "core/threads/test_callback.h"
#include "core/threads/thread_role.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/log.h"
#include "vex/base/thread.h"
#include "vex/base/time.h"
#include "vex/testing/fake_clock.h"
#include "vex/testing/ipcprobe_client.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

using Vex::Testing::WaitUntil;

namespace {

uint32_t Self() { return Vex::Thread::GetCurrentThreadId(); }

// What the change callback heard, in order.
std::mutex g_changesLock;
std::vector<uint32_t> g_changes;

void RecordChange(uint32_t bits) {
    std::lock_guard<std::mutex> guard(g_changesLock);
    g_changes.push_back(bits);
}

std::vector<uint32_t> Changes() {
    std::lock_guard<std::mutex> guard(g_changesLock);
    return g_changes;
}

// Another process on the same database, driven by commands (assetdb/tools/ownerprobe).
class OtherProcess {
public:
    explicit OtherProcess(const std::string& indexPath)
        : process_(Vex::Testing::HelperPath("ownerprobe"), {"ownerprobe"}) {
        EXPECT_EQ(process_.ReadLine().rfind("ready ", 0), 0u);
        EXPECT_EQ(process_.Ask("open 0 " + indexPath), "1");
    }
    std::string Ask(const std::string& command) { return process_.Ask(command); }

private:
    Vex::Testing::ProbeProcess process_;
};

// Holds a guard on its own thread until told to let go.
class GuardThread {
public:
    GuardThread(bool exclusive, uint32_t flags = 0)
        : thread_([this, exclusive, flags] {
              QDBLock guard(exclusive, flags);
              held_ = guard.IsHeld();
              entered_ = true;
              release_.Wait(-1);
          }) {}
    ~GuardThread() {
        release_.Set();
        thread_.join();
    }
    bool Entered() const { return entered_.load(); }
    bool Held() const { return held_.load(); }
    void Release() { release_.Set(); }

private:
    Vex::WEvent release_{true, false};
    std::atomic<bool> entered_{false};
    std::atomic<bool> held_{false};
    std::thread thread_;
};

// Fake time that notes the sleeps of every thread but the main one. With the gate closed, the
// main thread's next sleep parks it until the gate opens, so a test can act while the main
// thread is certainly still waiting.
class SideSleepClock final : public Vex::Clock {
public:
    int64_t Ms() override { return fake_.Ms(); }
    void Delay(int32_t ms) override {
        if (ThreadRole::OnMainThread()) {
            mainParked_ = !gate_.IsSet();
            gate_.Wait(-1);
        } else {
            std::lock_guard<std::mutex> guard(lock_);
            sideSleeps_.push_back(ms);
        }
        fake_.Delay(ms);
    }
    bool Wait(Vex::WEvent& event, int32_t timeoutMs) override { return fake_.Wait(event, timeoutMs); }
    std::vector<int32_t> SideSleeps() {
        std::lock_guard<std::mutex> guard(lock_);
        return sideSleeps_;
    }
    void CloseGate() { gate_.Reset(); }
    void OpenGate() { gate_.Set(); }
    bool MainParked() const { return mainParked_.load(); }

private:
    Vex::Testing::FakeClock fake_;
    Vex::WEvent gate_{true, true};
    std::atomic<bool> mainParked_{false};
    std::mutex lock_;
    std::vector<int32_t> sideSleeps_;
};

// An open database on a fresh content root and a fresh database state, owned by this
// process, its index current. The reload of the index is the test's own: it counts and runs
// the observer the test gives it.
class QDBLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        index_ = root_ / "assets.tdx";
        ASSERT_TRUE(OpenDatabaseOwnership(index_, false));
        ASSERT_TRUE(TryAcquireDatabase(0));
        SyncChangeCounter();
        {
            std::lock_guard<std::mutex> guard(g_changesLock);
            g_changes.clear();
        }
        SetCurrentDatabaseState(&state_);
        QDBOpenSettings settings;
        settings.rootPath = root_.Path();
        settings.changeCallback = &RecordChange;
        OpenDatabase(settings);
        // The synchronisation thread that opening starts is done before the test begins.
        StopDatabaseThreads();
        SetIndexReloadHook([this] {
            reloads_.fetch_add(1);
            std::function<void()> observer;
            {
                std::lock_guard<std::mutex> guard(observerLock_);
                observer = observer_;
            }
            if (observer) observer();
        });
    }
    void TearDown() override {
        CloseDatabase();  // stops the synchronisation thread and leaves the ownership channel
        SetCurrentDatabaseState(nullptr);
        CloseDatabaseOwnership();
        Vex::Log::SetTestSink({});
    }
    // Runs inside every reload of the index (empty: nothing).
    void OnReload(std::function<void()> observer) {
        std::lock_guard<std::mutex> guard(observerLock_);
        observer_ = std::move(observer);
    }
    int32_t ReloadsSinceStart() const { return reloads_.load(); }

    Vex::Testing::TempFolder root_{"korval-qdblock"};
    std::string index_;
    QDBDatabaseState state_;
    std::atomic<int32_t> reloads_{0};
    std::mutex observerLock_;
    std::function<void()> observer_;
};

} // namespace

TEST_F(QDBLockTest, GuardHoldsWhatItAskedForUnderEveryFlag) {
    struct Case {
        bool exclusive;
        uint32_t flags;
    };
    const Case cases[] = {
        {false, 0}, {true, 0}, {false, kQDBLockTry}, {true, kQDBLockTry}, {false, kQDBLockTimed},
        {true, kQDBLockTimed}, {true, kQDBLockNoRequester}, {false, kQDBLockWriter}, {true, kQDBLockWriter},
    };
    ReaderWriterLock& lock = GetDatabaseLock();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exclusive " << c.exclusive << " flags " << c.flags);
        QDBLock guard(c.exclusive, c.flags);
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_EQ(guard.IsExclusive(), c.exclusive);
        EXPECT_EQ(lock.GetHoldCount(), 1);
        EXPECT_EQ(lock.IsHeldExclusively(), c.exclusive);
        guard.Release();
        EXPECT_FALSE(guard.IsHeld());
        EXPECT_EQ(lock.GetHoldCount(), 0);
        guard.Release();  // a second release gives nothing back
        EXPECT_EQ(lock.GetHoldCount(), 0);
    }
    EXPECT_EQ(ReloadsSinceStart(), 0);
}

TEST_F(QDBLockTest, ClosedDatabaseGuardsHoldNothing) {
    CloseDatabase();
    {
        // What the close itself reported is not the guards' doing.
        std::lock_guard<std::mutex> guard(g_changesLock);
        g_changes.clear();
    }
    OtherProcess other(index_);
    ASSERT_EQ(other.Ask("bump"), "ok");  // would make an open database reload
    RaiseChangeBits(0x01);
    for (uint32_t flags : {0u, 1u, 2u, 4u, 8u}) {
        for (bool exclusive : {false, true}) {
            QDBLock guard(exclusive, flags);
            EXPECT_FALSE(guard.IsHeld());
            EXPECT_FALSE(guard.IsExclusive());
            EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
            guard.Release();
        }
    }
    EXPECT_EQ(ReloadsSinceStart(), 0);
    EXPECT_FALSE(IsSyncThreadRunning());
    EXPECT_TRUE(Changes().empty());
}

TEST_F(QDBLockTest, ReadersShareThenAWaitingWriterKeepsNewReadersOut) {
    ReaderWriterLock& lock = GetDatabaseLock();
    auto reader = std::make_unique<QDBLock>(false);
    ASSERT_TRUE(reader->IsHeld());
    {
        GuardThread second(false, kQDBLockTry);  // shares at once, without waiting
        ASSERT_TRUE(WaitUntil([&] { return second.Entered(); }));
        EXPECT_TRUE(second.Held());
        EXPECT_EQ(lock.GetHoldCount(), 2);
    }

    std::atomic<int> sequence{0}, writerAt{0}, readerAt{0};
    std::thread writer([&] {
        QDBLock guard(true);
        EXPECT_TRUE(guard.IsExclusive());
        writerAt = ++sequence;
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWaitingWriterCount() == 1; }));
    std::atomic<bool> refused{false};
    std::thread lateReader([&] {
        refused = !QDBLock(false, kQDBLockTry).IsHeld();
        QDBLock guard(false);  // waits behind the writer
        EXPECT_TRUE(guard.IsHeld());
        readerAt = ++sequence;
    });
    ASSERT_TRUE(WaitUntil([&] { return refused.load(); }));
    EXPECT_EQ(sequence.load(), 0);
    reader.reset();
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(readerAt.load(), 2);
    EXPECT_EQ(lock.GetHoldCount(), 0);
}

TEST_F(QDBLockTest, NestedGuardsDeliverChangeBitsOnlyAtTheOutermostRelease) {
    {
        QDBLock outer(true);
        ASSERT_TRUE(outer.IsExclusive());
        RaiseChangeBits(0x01);
        {
            QDBLock shared(false);  // shared inside exclusive
            EXPECT_TRUE(shared.IsHeld());
            EXPECT_FALSE(shared.IsExclusive());
        }
        {
            QDBLock inner(true);  // exclusive inside exclusive
            EXPECT_TRUE(inner.IsExclusive());
            RaiseChangeBits(0x40);
        }
        EXPECT_TRUE(Changes().empty());
        EXPECT_EQ(GetChangeBits(), 0x41u);  // kept for the outer guard
        RaisePendingChangeBits(0x20);
    }
    EXPECT_EQ(Changes(), std::vector<uint32_t>{0x61});
    EXPECT_EQ(GetChangeBits(), 0u);
    EXPECT_EQ(GetPendingChangeBits(), 0u);

    // Shared guards report nothing; an exclusive release without bits calls nobody.
    {
        QDBLock reader(false);
        RaiseChangeBits(0x80);
    }
    { QDBLock quiet(true, kQDBLockTry); }
    EXPECT_EQ(Changes(), (std::vector<uint32_t>{0x61, 0x80}));
    { QDBLock quiet(true); }
    EXPECT_EQ(Changes().size(), 2u);
}

TEST_F(QDBLockTest, AnExclusiveReleaseLetsTheWaitingMainThreadGoFirst) {
    SideSleepClock clock;
    SetDatabaseLockClock(&clock);
    // Nobody waits on the main thread: the releasing thread goes straight on.
    std::thread([] {
        QDBLock guard(true);
        RaiseChangeBits(0x01);
    }).join();
    EXPECT_TRUE(clock.SideSleeps().empty());

    // The main thread waits for the lock: the releasing thread steps aside for it.
    std::atomic<bool> entered{false};
    clock.CloseGate();
    std::thread holder([&] {
        QDBLock guard(true);
        RaiseChangeBits(0x01);
        entered = true;
        EXPECT_TRUE(WaitUntil([&] { return clock.MainParked(); }));
        EXPECT_EQ(GetMainLockWaitCount(), 1);
        guard.Release();
        clock.OpenGate();
    });
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    {
        QDBLock guard(false);
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_EQ(GetMainLockWaitCount(), 0);
    }
    holder.join();
    EXPECT_EQ(clock.SideSleeps(), std::vector<int32_t>{QDBLock::kMainThreadTurnMs});
    EXPECT_EQ(Changes(), (std::vector<uint32_t>{0x01, 0x01}));
}

TEST_F(QDBLockTest, TryAndTimedGuardsGiveUpOnABusyLock) {
    Vex::Testing::FakeClock clock;
    SetDatabaseLockClock(&clock);
    GuardThread holder(true);
    ASSERT_TRUE(WaitUntil([&] { return holder.Entered(); }));
    ASSERT_TRUE(holder.Held());
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        int64_t start = clock.Ms();
        EXPECT_FALSE(QDBLock(exclusive, kQDBLockTry).IsHeld());
        EXPECT_EQ(clock.Ms(), start);

        QDBLock timed(exclusive, kQDBLockTimed);
        EXPECT_FALSE(timed.IsHeld());
        const int64_t waited = clock.Ms() - start;
        EXPECT_GT(waited, QDBLock::kTimedWaitMs);
        EXPECT_LE(waited, QDBLock::kTimedWaitMs + 20);  // polls sleep at most 20 ms
        EXPECT_EQ(GetMainLockWaitCount(), 0);
        EXPECT_EQ(GetDatabaseLock().GetWaitingWriterCount(), 0);
    }
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 1);
    EXPECT_EQ(BlockingScreen::Instance().GetShowCount(), 0);
}

TEST_F(QDBLockTest, IndexWrittenByAnotherProcessIsReloaded) {
    OtherProcess other(index_);
    std::atomic<bool> reloadedExclusively{true};
    OnReload([&] {
        if (!GetDatabaseLock().IsHeldExclusively()) reloadedExclusively = false;
    });

    // A guard that may not wait fails and leaves the reload to the synchronisation thread.
    for (uint32_t flags : {kQDBLockTry, kQDBLockTimed}) {
        SCOPED_TRACE(flags);
        const int32_t before = ReloadsSinceStart();
        ASSERT_EQ(other.Ask("bump"), "ok");
        ASSERT_TRUE(ChangeCounterMoved());
        QDBLock failed(false, flags);
        EXPECT_FALSE(failed.IsHeld());
        EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
        StopDatabaseThreads();  // the thread started by the guard has reloaded
        EXPECT_EQ(ReloadsSinceStart(), before + 1);
        EXPECT_FALSE(ChangeCounterMoved());
        EXPECT_TRUE(QDBLock(false, flags).IsHeld());
    }

    // A shared waiting guard reloads itself and comes back exclusive.
    ASSERT_EQ(other.Ask("bump"), "ok");
    const int32_t before = ReloadsSinceStart();
    {
        QDBLock guard(false);
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_TRUE(guard.IsExclusive());
        EXPECT_TRUE(GetDatabaseLock().IsHeldExclusively());
        EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 1);
        EXPECT_EQ(ReloadsSinceStart(), before + 1);
        EXPECT_FALSE(ChangeCounterMoved());
    }
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
    EXPECT_TRUE(reloadedExclusively.load());
    EXPECT_EQ(GetChangeCounterCopy(), ReadDatabaseOwnershipBlock().changeCounter);
}

TEST_F(QDBLockTest, AReloadThatFailsGivesTheLockBack) {
    // The reload reads files and may raise the program error; the guard then never comes
    // into being and must not keep the lock, or every later guard of another thread waits
    // for ever.
    OtherProcess other(index_);
    OnReload([] { RaiseError("reload failed"); });
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        ASSERT_EQ(other.Ask("bump"), "ok");
        EXPECT_THROW(QDBLock{exclusive}, KorvalEx);
        EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
        EXPECT_EQ(GetMainLockWaitCount(), 0);
        GuardThread next(true, kQDBLockTry);
        ASSERT_TRUE(WaitUntil([&] { return next.Entered(); }));
        EXPECT_TRUE(next.Held());
    }
}

TEST_F(QDBLockTest, ReloadInsideASharedGuardOfThisThread) {
    OtherProcess other(index_);
    QDBLock outer(false);
    ASSERT_TRUE(outer.IsHeld());

    // Sharing the lock with another thread, this thread can never take it exclusively to
    // reload: the wait ends at once with the program error.
    {
        GuardThread reader(false);
        ASSERT_TRUE(WaitUntil([&] { return reader.Entered(); }));
        ASSERT_TRUE(reader.Held());
        ASSERT_EQ(other.Ask("bump"), "ok");
        std::mutex linesLock;
        std::vector<std::string> lines;
        Vex::Log::SetTestSink([&](std::string_view line) {
            std::lock_guard<std::mutex> guard(linesLock);
            lines.emplace_back(line);
        });
        EXPECT_THROW(QDBLock(false), KorvalEx);
        Vex::Log::SetTestSink({});
        bool logged = false;
        for (const std::string& line : lines)
            logged |= line.find("ReaderWriterLock::Lock> upgrade would deadlock") != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 2);  // the outer guard and the other reader
        EXPECT_EQ(GetDatabaseLock().GetWaitingWriterCount(), 0);
        EXPECT_EQ(GetMainLockWaitCount(), 0);
        EXPECT_EQ(ReloadsSinceStart(), 0);
        EXPECT_TRUE(ChangeCounterMoved());
    }

    // Alone with its outer shared guard, it may.
    {
        QDBLock inner(false);
        EXPECT_TRUE(inner.IsExclusive());
        EXPECT_EQ(ReloadsSinceStart(), 1);
        EXPECT_FALSE(ChangeCounterMoved());
    }
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 1);
}

TEST_F(QDBLockTest, GuardsQueueForADatabaseAnotherProcessOwns) {
    ReleaseDatabase();
    OtherProcess other(index_);
    ASSERT_EQ(other.Ask("try 0"), "1");
    const int32_t self = Vex::Thread::GetProcessId();
    Vex::Testing::FakeClock clock;
    SetDatabaseLockClock(&clock);

    // Told not to queue, a try guard leaves the requester word alone.
    EXPECT_FALSE(QDBLock(true, kQDBLockTry | kQDBLockNoRequester).IsHeld());
    EXPECT_EQ(ReadDatabaseOwnershipBlock().requester, -1);
    // Otherwise it enters this process as the requester; a timed guard does not wait for
    // another process either.
    const int64_t start = clock.Ms();
    EXPECT_FALSE(QDBLock(false, kQDBLockTimed).IsHeld());
    EXPECT_EQ(clock.Ms(), start);
    EXPECT_EQ(ReadDatabaseOwnershipBlock().requester, self);
    EXPECT_FALSE(QDBLock(false, kQDBLockTry).IsHeld());
    EXPECT_EQ(ReadDatabaseOwnershipBlock().requester, self);
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
    EXPECT_EQ(other.Ask("hasrequester"), "1");

    // The owner lets go (as at its next index write): the next try guard takes ownership.
    ASSERT_EQ(other.Ask("release"), "ok");
    {
        QDBLock guard(false, kQDBLockTry);
        EXPECT_TRUE(guard.IsHeld());
    }
    EXPECT_TRUE(OwnsDatabase());
    EXPECT_EQ(ReadDatabaseOwnershipBlock().requester, -1);

    // A waiting guard waits for the other process, holding the reader/writer lock meanwhile.
    ReleaseDatabase();
    ASSERT_EQ(other.Ask("try 0"), "1");
    std::atomic<bool> held{false};
    std::thread waiter([&] {
        QDBLock guard(true);
        held = guard.IsHeld();
    });
    ASSERT_TRUE(WaitUntil([&] { return ReadDatabaseOwnershipBlock().requester == self; }));
    EXPECT_FALSE(held.load());
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 1);
    ASSERT_EQ(other.Ask("release"), "ok");
    waiter.join();
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(OwnsDatabase());
}

TEST_F(QDBLockTest, MainThreadWaitRunsTheCallTheSyncThreadWaitsFor) {
    // The synchronisation thread reloads under the lock and needs a call that only the main
    // thread may run, while the main thread waits for that lock.
    OtherProcess other(index_);
    std::atomic<bool> inReload{false};
    std::atomic<uint32_t> ranOn{0};
    OnReload([&] {
        if (ThreadRole::OnMainThread()) return;
        inReload = true;
        EXPECT_TRUE(SubmitWorkerCall(new FunctionCallback([&] { ranOn = Self(); }), kWorkerCallMainThreadOnly, 0));
    });
    ASSERT_EQ(other.Ask("bump"), "ok");
    EXPECT_FALSE(QDBLock(false, kQDBLockTry).IsHeld());  // starts the synchronisation thread
    ASSERT_TRUE(WaitUntil([&] { return inReload.load(); }));
    {
        QDBLock guard(false);
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_FALSE(guard.IsExclusive());  // the synchronisation thread has reloaded
    }
    EXPECT_EQ(ranOn.load(), Self());
    EXPECT_EQ(ReloadsSinceStart(), 1);
    StopDatabaseThreads();
    EXPECT_FALSE(IsSyncThreadRunning());
}

TEST_F(QDBLockTest, ReloadRetakeWaitsAgainForOwnershipHandedOverMeanwhile) {
    // A shared guard that must reload gives its grant back and waits for the exclusive lock;
    // if the database went to another process in that gap, the guard waits for it again.
    OtherProcess other(index_);
    const int32_t self = Vex::Thread::GetProcessId();
    ReaderWriterLock& lock = GetDatabaseLock();
    std::atomic<bool> shared{false};
    Vex::WEvent handOver(true, false);
    std::thread holder([&] {
        QDBLock guard(false);
        shared = guard.IsHeld();
        handOver.Wait(-1);
        ReleaseDatabase();  // as an index write does when another process waits
        EXPECT_EQ(other.Ask("try 0"), "1");
        guard.Release();
        EXPECT_TRUE(WaitUntil([&] { return ReadDatabaseOwnershipBlock().requester == self; }));
        EXPECT_EQ(other.Ask("release"), "ok");
    });
    ASSERT_TRUE(WaitUntil([&] { return shared.load(); }));
    ASSERT_EQ(other.Ask("bump"), "ok");
    std::thread waker([&] {
        EXPECT_TRUE(WaitUntil([&] { return lock.GetWaitingWriterCount() == 1; }));
        handOver.Set();
    });
    {
        QDBLock guard(false);
        EXPECT_TRUE(guard.IsExclusive());
        EXPECT_TRUE(OwnsDatabase());
        EXPECT_EQ(ReloadsSinceStart(), 1);
    }
    holder.join();
    waker.join();
}
