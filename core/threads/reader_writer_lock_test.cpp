#include "core/threads/reader_writer_lock.h"
#include "core/log/korval_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/test_callback.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/log.h"
#include "vex/base/thread.h"
#include "vex/testing/fake_clock.h"
#include "vex/testing/wait_until.h"

using Vex::Testing::WaitUntil;

namespace {

uint32_t Self() { return Vex::Thread::GetCurrentThreadId(); }

// Collects the log lines written while it lives.
class LogLines {
public:
    LogLines() {
        Vex::Log::SetTestSink([this](std::string_view line) {
            std::lock_guard<std::mutex> g(lock_);
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { Vex::Log::SetTestSink({}); }
    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> g(lock_);
        for (const std::string& l : lines_) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace

TEST(ReaderWriterLock, ReadersShareUntilAWriterWaitsThenWriterGoesFirst) {
    ReaderWriterLock lock;
    ASSERT_TRUE(lock.Lock(false, -1));
    std::thread secondReader([&] {
        EXPECT_TRUE(lock.TryLock(false));  // shared with the main thread at once
        EXPECT_FALSE(lock.Unlock());
    });
    secondReader.join();

    std::atomic<int> sequence{0};
    std::atomic<int> writerAt{0}, readerAt{0};
    std::thread writer([&] {
        EXPECT_TRUE(lock.Lock(true, -1));
        writerAt = ++sequence;
        EXPECT_TRUE(lock.IsHeldExclusively());
        EXPECT_TRUE(lock.Unlock());
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWaitingWriterCount() == 1; }));
    std::atomic<bool> refused{false};
    std::thread lateReader([&] {
        refused = !lock.TryLock(false);  // refused while the writer waits
        EXPECT_TRUE(lock.Lock(false, -1));
        readerAt = ++sequence;
        EXPECT_TRUE(lock.Unlock());
    });
    ASSERT_TRUE(WaitUntil([&] { return refused.load(); }));
    EXPECT_EQ(writerAt.load(), 0);
    EXPECT_EQ(readerAt.load(), 0);
    EXPECT_TRUE(lock.Unlock());
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(readerAt.load(), 2);
    EXPECT_EQ(lock.GetHoldCount(), 0);
}

TEST(ReaderWriterLock, HolderNestsSharedAndExclusiveGrants) {
    ReaderWriterLock lock;
    ASSERT_TRUE(lock.TryLock(true));
    ASSERT_TRUE(lock.TryLock(false));  // shared inside exclusive
    ASSERT_TRUE(lock.Lock(true, 0));   // exclusive inside exclusive
    EXPECT_EQ(lock.GetHoldCount(), 3);
    std::thread other([&] {
        EXPECT_FALSE(lock.TryLock(false));
        EXPECT_FALSE(lock.TryLock(true));
    });
    other.join();
    EXPECT_FALSE(lock.Unlock());
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(lock.IsHeldExclusively());
    EXPECT_TRUE(lock.Unlock());  // the outermost release frees it
    EXPECT_FALSE(lock.IsHeldExclusively());
    std::thread after([&] {
        EXPECT_TRUE(lock.TryLock(false));
        EXPECT_TRUE(lock.Unlock());
    });
    after.join();
}

TEST(ReaderWriterLock, ExclusiveRequestOfAReaderIsGrantedOnlyWhenItIsTheOnlyHolder) {
    // On fake time, which only a sleep or a wait of the lock moves: a request that fails at
    // once leaves it where it was.
    Vex::Testing::FakeClock clock;
    ReaderWriterLock lock(&clock);
    // Alone: shared, then exclusive on top (also the exclusive retake inside a shared hold).
    ASSERT_TRUE(lock.Lock(false, -1));
    ASSERT_TRUE(lock.Lock(true, -1));
    EXPECT_TRUE(lock.IsHeldExclusively());
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(lock.Unlock());

    // Shared with another thread: try and timed requests fail at once, a waiting one raises.
    ASSERT_TRUE(lock.Lock(false, -1));
    Vex::WEvent release(true, false);
    std::atomic<bool> held{false};
    std::thread otherReader([&] {
        EXPECT_TRUE(lock.Lock(false, -1));
        held = true;
        release.Wait(-1);
        EXPECT_FALSE(lock.Unlock());
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(lock.TryLock(true));
    const int64_t start = clock.Ms();
    EXPECT_FALSE(lock.Lock(true, 3000));
    EXPECT_EQ(clock.Ms(), start);
    {
        LogLines log;
        EXPECT_THROW(lock.Lock(true, -1), KorvalEx);
        EXPECT_TRUE(log.Contains("ReaderWriterLock::Lock> upgrade would deadlock"));
    }
    EXPECT_EQ(lock.GetHoldCount(), 2);
    EXPECT_EQ(lock.GetWaitingWriterCount(), 0);  // no writer left behind to block readers
    EXPECT_FALSE(lock.IsHeldExclusively());
    release.Set();
    otherReader.join();
    EXPECT_TRUE(lock.Unlock());
}

TEST(ReaderWriterLock, UnlockByAThreadThatHoldsNothingIsIgnoredAndLogged) {
    ReaderWriterLock lock;
    ASSERT_TRUE(lock.TryLock(true));
    {
        LogLines log;
        std::thread stranger([&] { EXPECT_FALSE(lock.Unlock()); });
        stranger.join();
        EXPECT_TRUE(log.Contains("ReaderWriterLock::Unlock> calling thread does not hold the lock"));
    }
    EXPECT_EQ(lock.GetHoldCount(), 1);
    EXPECT_TRUE(lock.IsHeldExclusively());
    std::thread still([&] { EXPECT_FALSE(lock.TryLock(false)); });
    still.join();
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.Unlock());
}

namespace {

std::atomic<int> g_shown{0}, g_refreshed{0}, g_takenDown{0}, g_dumped{0};
void Show() { ++g_shown; }
void Refresh() { ++g_refreshed; }
void TakeDown() { ++g_takenDown; }
void Dump() { ++g_dumped; }

class WaitHooks {
public:
    WaitHooks() {
        g_shown = g_refreshed = g_takenDown = g_dumped = 0;
        ReaderWriterLock::SetWaitHooks(LockWaitHooks{&Show, &Refresh, &TakeDown, &Dump});
    }
    ~WaitHooks() { ReaderWriterLock::SetWaitHooks(LockWaitHooks{}); }
};

// Holds the lock on another thread until told to let go.
class Holder {
public:
    Holder(ReaderWriterLock& lock, bool exclusive) : thread_([this, &lock, exclusive] {
        EXPECT_TRUE(lock.Lock(exclusive, -1));
        held_ = true;
        release_.Wait(-1);
        lock.Unlock();
    }) {
        EXPECT_TRUE(WaitUntil([this] { return held_.load(); }));
    }
    ~Holder() {
        Release();
        thread_.join();
    }
    void Release() { release_.Set(); }

private:
    Vex::WEvent release_{true, false};
    std::atomic<bool> held_{false};
    std::thread thread_;
};

} // namespace

TEST(ReaderWriterLock, TimedRequestGivesUpAfterItsTimeOut) {
    WaitHooks hooks;
    Vex::Testing::FakeClock clock;
    ReaderWriterLock lock(&clock);
    Holder holder(lock, true);
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        const int64_t start = clock.Ms();
        EXPECT_FALSE(lock.Lock(exclusive, 3000));
        const int64_t waited = clock.Ms() - start;
        EXPECT_GT(waited, 3000);
        EXPECT_LE(waited, 3020);  // polls sleep at most 20 ms
        EXPECT_EQ(lock.GetWaitingWriterCount(), 0);
    }
    EXPECT_EQ(g_shown.load(), 0);  // a 3 s wait never puts up the wait screen

    ReaderWriterLock real;
    Holder realHolder(real, false);
    const int64_t start = Vex::Time::Ms();
    EXPECT_FALSE(real.Lock(true, 50));
    EXPECT_GE(Vex::Time::Ms() - start, 50);
}

TEST(ReaderWriterLock, LongMainThreadWaitShowsAndRefreshesTheWaitScreen) {
    WaitHooks hooks;
    Vex::Testing::FakeClock clock;
    ReaderWriterLock lock(&clock);
    std::atomic<bool> released{false};
    std::thread holder([&] {
        EXPECT_TRUE(lock.Lock(true, -1));
        // Let go once the waiting main thread has refreshed the screen once (30 s of waiting).
        EXPECT_TRUE(WaitUntil([] { return g_refreshed.load() > 0; }, 60000));
        released = true;
        lock.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetHoldCount() == 1; }));
    const int64_t start = clock.Ms();
    EXPECT_TRUE(lock.Lock(false, -1));
    EXPECT_TRUE(released.load());
    EXPECT_GT(clock.Ms() - start, 2 * ReaderWriterLock::kWaitScreenMs);
    EXPECT_EQ(g_shown.load(), 1);
    EXPECT_GE(g_refreshed.load(), 1);
    EXPECT_EQ(g_dumped.load(), g_shown.load() + g_refreshed.load());
    EXPECT_EQ(g_takenDown.load(), 1);
    EXPECT_TRUE(lock.Unlock());
    holder.join();
}

TEST(ReaderWriterLock, WaitingMainThreadRunsQueuedMainThreadCalls) {
    // Another thread holds the lock and waits for a call only the main thread may run, while
    // the main thread waits for the lock: the main thread's wait must run that call.
    ReaderWriterLock lock;
    std::atomic<uint32_t> ranOn{0};
    std::thread holder([&] {
        EXPECT_TRUE(lock.Lock(true, -1));
        EXPECT_TRUE(SubmitWorkerCall(new FunctionCallback([&] { ranOn = Self(); }), 3, 0));
        lock.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetHoldCount() == 1 || ranOn.load() != 0; }));
    EXPECT_TRUE(lock.Lock(false, -1));
    EXPECT_EQ(ranOn.load(), Self());
    EXPECT_TRUE(lock.Unlock());
    holder.join();
}

TEST(ReaderWriterLock, MainThreadLockWaitSkipsCallsMarkedNotForLockWaits) {
    ReaderWriterLock lock;
    std::atomic<bool> markedRan{false};
    std::atomic<bool> plainRan{false};
    std::thread holder([&] {
        EXPECT_TRUE(lock.Lock(true, -1));
        // Queued first, so a wait that ignored the mark would run it first.
        EXPECT_TRUE(SubmitWorkerCall(new FunctionCallback([&] { markedRan = true; }),
                                     kWorkerCallMainThreadOnly | kWorkerCallNotInLockWait | kWorkerCallNoWait, 0));
        EXPECT_TRUE(SubmitWorkerCall(new FunctionCallback([&] { plainRan = true; }),
                                     kWorkerCallMainThreadOnly, 0));
        lock.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetHoldCount() == 1 || plainRan.load(); }));
    EXPECT_TRUE(lock.Lock(true, -1));
    EXPECT_TRUE(plainRan.load());
    EXPECT_FALSE(markedRan.load());
    EXPECT_TRUE(lock.Unlock());
    holder.join();
    // Outside the lock wait the main thread runs it.
    EXPECT_EQ(RunOneWorkerCall(0), 0);
    EXPECT_TRUE(markedRan.load());
}
