#include "vex/sys/shared_memory.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vex/sys/internal/named_object.h"
#include "vex/sys/named_mutex.h"
#include "vex/testing/ipcprobe_client.h"

using Vex::Testing::HelperPath;
using Vex::Testing::ProbeProcess;

namespace {

std::string UniqueText(const char* what) {
    static int counter = 0;
    return std::string("block test ") + what + " " + std::to_string(getpid()) + " " + std::to_string(++counter);
}

std::string BlockFile(const std::string& text) {
    return Vex::internal::NamedObject::FilePath(Vex::internal::NamedObjectName(text) + "-ipc2");
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(SharedMemory, NewBlockIsZeroedSharedAndRemovedByTheLastHolder) {
    const std::string text = UniqueText("life");
    Vex::SharedMemory first;
    ASSERT_TRUE(first.ProcessAttach(text, 32));
    EXPECT_TRUE(first.WasCreated());
    auto* bytes = static_cast<uint8_t*>(first.Data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u);
    uint8_t zero[32] = {};
    EXPECT_EQ(std::memcmp(bytes, zero, 32), 0);
    struct stat st;
    ASSERT_EQ(stat(BlockFile(text).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    bytes[20] = 42;

    // Another process attaches to the same block and sees the byte.
    ProbeProcess probe(HelperPath("ipcprobe"), {"ipcprobe", text + " mutex", text});
    EXPECT_EQ(probe.ReadLine(), "ready " + std::to_string(probe.Pid()) + " 0 0");
    EXPECT_EQ(probe.Ask("get count"), "42");
    EXPECT_EQ(probe.Ask("set owner 1234"), "ok");
    EXPECT_EQ(reinterpret_cast<int32_t*>(bytes)[1], 1234);
    EXPECT_EQ(probe.Ask("quit"), "<eof>");
    probe.Wait();

    EXPECT_TRUE(first.ProcessDetach());
    EXPECT_FALSE(FileExists(BlockFile(text)));
    EXPECT_FALSE(first.ProcessDetach());
}

// A holder that dies leaves its name and its bytes behind; the next attach finds nobody
// holding the block and starts from zeros.
TEST(SharedMemory, StaleBlockOfAKilledHolderIsReset) {
    const std::string text = UniqueText("stale");
    ProbeProcess probe(HelperPath("ipcprobe"), {"ipcprobe", text + " mutex", text});
    EXPECT_EQ(probe.ReadLine(), "ready " + std::to_string(probe.Pid()) + " 0 1");
    EXPECT_EQ(probe.Ask("set exclusive 1"), "ok");
    EXPECT_EQ(probe.Ask("set owner 77"), "ok");
    probe.Kill(SIGKILL);
    probe.Wait();
    ASSERT_TRUE(FileExists(BlockFile(text))) << "a crash leaves the name";

    Vex::SharedMemory block;
    ASSERT_TRUE(block.ProcessAttach(text, 32));
    EXPECT_TRUE(block.WasCreated());
    uint8_t zero[32] = {};
    EXPECT_EQ(std::memcmp(block.Data(), zero, 32), 0);
    bool existed = true;
    EXPECT_TRUE(Vex::NamedMutex::Create(text + " mutex", false, existed));  // gone at once, with its name
    EXPECT_FALSE(existed);
}

// An existing block smaller than asked for is refused before it is mapped, so no access
// can fault past its end.
TEST(SharedMemory, ExistingBlockTooSmallIsRefused) {
    const std::string text = UniqueText("size");
    Vex::SharedMemory small;
    ASSERT_TRUE(small.ProcessAttach(text, 32));
    Vex::SharedMemory large;
    EXPECT_FALSE(large.ProcessAttach(text, 64 * 1024));
    EXPECT_EQ(large.Data(), nullptr);
    Vex::SharedMemory same;
    EXPECT_TRUE(same.ProcessAttach(text, 32));
    EXPECT_FALSE(same.WasCreated());
}
