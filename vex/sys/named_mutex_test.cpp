#include "vex/sys/named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vex/sys/internal/named_object.h"
#include "vex/sys/shared_memory.h"
#include "vex/testing/ipcprobe_client.h"

using Vex::Testing::HelperPath;
using Vex::Testing::ProbeProcess;

namespace {

std::string UniqueText(const char* what) {
    static int counter = 0;
    return std::string("mutex test ") + what + " " + std::to_string(getpid()) + " " + std::to_string(++counter);
}

// Who holds byte 2 of the mutex object, seen from a description of our own.
class MutexByteProbe {
public:
    explicit MutexByteProbe(const std::string& text) {
        object_.Open(Vex::internal::NamedObjectName(text), nullptr);
    }
    bool HeldElsewhere() {
        return Vex::internal::ProbeObjectByte(object_.Fd(), Vex::internal::kMutexByte, F_WRLCK) == F_WRLCK;
    }

private:
    Vex::internal::NamedObject object_;
};

} // namespace

TEST(NamedMutex, CreatorHoldsItOnceAndNestedLocksReleaseAtTheOutermostLevel) {
    const std::string text = UniqueText("owner");
    bool existed = true;
    auto mutex = Vex::NamedMutex::Create(text, true, existed);
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(existed);
    MutexByteProbe probe(text);
    EXPECT_TRUE(probe.HeldElsewhere()) << "created owned";
    mutex->Lock();
    mutex->Unlock();
    EXPECT_TRUE(probe.HeldElsewhere()) << "one level still held";
    mutex->Unlock();
    EXPECT_FALSE(probe.HeldElsewhere());

    // An existing mutex is not locked by the initial-ownership request.
    auto again = Vex::NamedMutex::Create(text, true, existed);
    ASSERT_TRUE(again);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(probe.HeldElsewhere());
}

// Two processes and two threads of this one increment a plain word of a shared block with a
// read, a yield and a write under the mutex: no update may be lost.
TEST(NamedMutex, ExcludesOtherProcessesAndOtherThreads) {
    const std::string mutexText = UniqueText("count"), blockText = mutexText + " block";
    bool existed = false;
    auto mutex = Vex::NamedMutex::Create(mutexText, false, existed);
    ASSERT_TRUE(mutex);
    Vex::SharedMemory memory;
    ASSERT_TRUE(memory.ProcessAttach(blockText, 32));
    auto* counter = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(memory.Data()) + 12);

    ProbeProcess a(HelperPath("ipcprobe"), {"ipcprobe", mutexText, blockText});
    ProbeProcess b(HelperPath("ipcprobe"), {"ipcprobe", mutexText, blockText});
    ASSERT_EQ(a.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(b.ReadLine().rfind("ready ", 0), 0u);

    const int rounds = 3000;
    auto work = [&] {
        for (int i = 0; i < rounds; ++i) {
            mutex->Lock();
            int32_t value = std::atomic_ref<int32_t>(*counter).load(std::memory_order_relaxed);
            std::this_thread::yield();
            std::atomic_ref<int32_t>(*counter).store(value + 1, std::memory_order_relaxed);
            mutex->Unlock();
        }
    };
    a.Send("count counter " + std::to_string(rounds));
    b.Send("count counter " + std::to_string(rounds));
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(a.ReadLine(60000), "ok");
    EXPECT_EQ(b.ReadLine(60000), "ok");
    EXPECT_EQ(a.Ask("get counter"), std::to_string(4 * rounds));
}

// The kernel drops a dead holder's lock, so a waiter gets the mutex; the holder is killed
// and left unreaped, as a harness would.
TEST(NamedMutex, PassesToTheWaiterWhenItsHolderIsKilled) {
    const std::string mutexText = UniqueText("abandon"), blockText = mutexText + " block";
    ProbeProcess holder(HelperPath("ipcprobe"), {"ipcprobe", mutexText, blockText});
    ASSERT_EQ(holder.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(holder.Ask("lock"), "locked");

    bool existed = false;
    auto mutex = Vex::NamedMutex::Create(mutexText, true, existed);
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(existed);
    MutexByteProbe probe(mutexText);
    ASSERT_TRUE(probe.HeldElsewhere());

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        mutex->Lock();
        got = true;
        mutex->Unlock();
    });
    holder.Kill(SIGKILL);
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(probe.HeldElsewhere());
    Vex::SharedMemory left;  // the killed holder's block: its last holder out removes it
    EXPECT_TRUE(left.ProcessAttach(blockText, 32));
    EXPECT_TRUE(left.WasCreated());
}
