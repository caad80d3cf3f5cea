// The process entry attaches to the database's ownership channel before anything else: a
// database held exclusively by another process turns every run away except a permitted patcher.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "assetdb/database_ownership.h"
#include "tests/e2e/korval_root.h"
#include "vex/sys/named_mutex.h"
#include "vex/sys/shared_memory.h"
#include "vex/testing/ipcprobe_client.h"

using Vex::Testing::HelperPath;
using Vex::Testing::ProbeProcess;

namespace {

std::unique_ptr<ProbeProcess> StartProbe(const std::string& program, const std::vector<std::string>& args) {
    auto probe = std::make_unique<ProbeProcess>(HelperPath(program), args);
    EXPECT_EQ(probe->ReadLine().rfind("ready ", 0), 0u) << program;
    return probe;
}

// The files of the content root's two shared objects: the mutex and the block.
std::vector<std::string> SharedObjectFiles(const std::string& indexPath) {
    DatabaseOwnershipNames names;
    EXPECT_TRUE(FormDatabaseOwnershipNames(indexPath, names));
    return {Vex::NamedMutex::FilePathOf(names.mutexName), Vex::SharedMemory::FilePathOf(names.blockName)};
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

} // namespace

// The last process out of a content root removes its shared objects, whichever way a clean
// run ends; a holder killed outright leaves them, and the next clean run removes them.
TEST(Ownership, CleanRunsLeaveNoSharedObjectsBehind) {
    KorvalRoot root;
    const std::string index = root.Path("assets.tdx");
    const std::vector<std::string> files = SharedObjectFiles(index);
    for (const std::string& file : files) ASSERT_FALSE(Exists(file)) << file;

    // Shut-down, the help exits without shut-down, a failing command and a batch.
    root.WriteFile("bin/batch.txt", "\"version\"\n\"status\" \"<kuid2:1:2:3>\"\n");
    const std::vector<std::vector<std::string>> runs = {
        {"version"}, {"status", "<kuid2:1:2:3>"}, {"help"}, {}, {"@batch.txt"}, {"@missing.txt"}};
    for (const std::vector<std::string>& words : runs) {
        SCOPED_TRACE(words.empty() ? std::string("(no words)") : words[0]);
        root.Run(words);
        for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
    }

    ProbeProcess holder(HelperPath("ownerprobe"), {"ownerprobe"});
    ASSERT_EQ(holder.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(holder.Ask("open 0 " + index), "1");
    holder.Kill(SIGKILL);
    holder.WaitEnded();
    for (const std::string& file : files) ASSERT_TRUE(Exists(file)) << file;

    EXPECT_EQ(root.Run({"version"}).status, 0);
    for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
}

TEST(Ownership, ExclusiveHolderTurnsRunsAwayUnlessThePatcherIsPermitted) {
    KorvalRoot root;
    const std::string index = root.Path("Assets.tdx");
    DatabaseOwnershipNames names;
    ASSERT_TRUE(FormDatabaseOwnershipNames(index, names));
    auto owner = StartProbe("ownerprobe", {"ownerprobe"});
    ASSERT_EQ(owner->Ask("open 0 " + index), "1");
    auto raw = StartProbe("ipcprobe", {"ipcprobe", names.mutexName, names.blockName});

    // Shared: the program attaches beside the other process and runs.
    Vex::Testing::RunResult shared = root.Run({"version"});
    EXPECT_EQ(shared.status, 0);
    EXPECT_EQ(shared.err, "");

    ASSERT_EQ(raw->Ask("set exclusive 1"), "ok");
    struct Case {
        std::vector<std::string> words;
        int permit;
        const char* err;
    } cases[] = {
        {{"version"}, 0, "- Unable to open IPC controller 0\n"},
        {{"help"}, 0, "- Unable to open IPC controller 0\n"},
        {{"repairdatabase", "patcher"}, 0, "- Unable to open IPC controller 1\n"},
        {{"repairdatabase", "Patcher"}, 1, "- Unable to open IPC controller 0\n"},
        {{"repairdatabase", "patcher"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back() + " permit " + std::to_string(c.permit));
        ASSERT_EQ(raw->Ask("set permit " + std::to_string(c.permit)), "ok");
        Vex::Testing::RunResult r = root.Run(c.words);
        EXPECT_EQ(r.err, c.err);
        if (*c.err) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");
        }
    }
    ASSERT_EQ(raw->Ask("set exclusive 0"), "ok");
    EXPECT_EQ(owner->Ask("close"), "1");
}
