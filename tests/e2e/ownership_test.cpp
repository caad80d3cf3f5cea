// The process entry attaches to the database's ownership channel before anything else: a
// database held exclusively by another process turns every run away except a permitted patcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assetdb/database_ownership.h"
#include "tests/e2e/korval_root.h"
#include "vex/testing/ipcprobe_client.h"

using Vex::Testing::HelperPath;
using Vex::Testing::ProbeProcess;

namespace {

std::unique_ptr<ProbeProcess> StartProbe(const std::string& program, const std::vector<std::string>& args) {
    auto probe = std::make_unique<ProbeProcess>(HelperPath(program), args);
    EXPECT_EQ(probe->ReadLine().rfind("ready ", 0), 0u) << program;
    return probe;
}

} // namespace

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
