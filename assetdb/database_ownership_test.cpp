#include "assetdb/database_ownership.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "assetdb/blocking_screen.h"
#include "vex/base/ascii.h"
#include "vex/base/log.h"
#include "vex/base/time.h"
#include "vex/sys/shared_memory.h"
#include "vex/testing/ipcprobe_client.h"
#include "vex/testing/temp_folder.h"

using Vex::Testing::HelperPath;
using Vex::Testing::ProbeProcess;

namespace {

const std::string kIdentifier = "{6F2D1C84-3B7A-4E59-9A0D-5C1E8B2F7A43}";

std::string Pid(int pid) { return std::to_string(pid); }

// "primary owner requester counter protocol count exclusive permit"
std::string Words(int primary, int owner, int requester, int counter, int count, int exclusive = 0, int permit = 0) {
    std::ostringstream out;
    out << primary << ' ' << owner << ' ' << requester << ' ' << counter << " 2 " << count << ' ' << exclusive
        << ' ' << permit;
    return out.str();
}

std::string LocalWords() {
    DatabaseOwnershipBlock b = ReadDatabaseOwnershipBlock();
    std::ostringstream out;
    out << b.primary << ' ' << b.owner << ' ' << b.requester << ' ' << b.changeCounter << ' ' << b.protocol << ' '
        << int(b.attachCount) << ' ' << b.exclusive << ' ' << int(b.patchPermit);
    return out.str();
}

// Polls a condition with a generous limit; the processes involved answer by handshakes, only
// the moment another process has reached its wait is observed this way.
template <typename F>
bool Eventually(F condition, int timeoutMs = 20000) {
    const int64_t end = Vex::Time::Ms() + timeoutMs;
    while (!condition()) {
        if (Vex::Time::Ms() > end) return false;
        Vex::Time::Delay(1);
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process running the ownership protocol on command (assetdb/tools/ownerprobe).
class Owner {
public:
    explicit Owner(const std::string& logFile = "")
        : process_(HelperPath("ownerprobe"), {"ownerprobe"},
                   logFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{"VEX_LOG_FILE=" + logFile}) {
        std::string ready = process_.ReadLine();
        if (ready.rfind("ready ", 0) == 0) pid_ = std::atoi(ready.c_str() + 6);
    }
    // Detaches, so that the objects' names go with the last holder.
    ~Owner() { process_.Send("close"); }
    int pid() const { return pid_; }
    std::string Ask(const std::string& command) { return process_.Ask(command); }
    void Send(const std::string& command) { process_.Send(command); }
    std::string ReadLine() { return process_.ReadLine(); }
    bool HasAnswer() { return process_.HasLine(0); }
    std::string Open(const std::string& indexPath, bool patch = false) {
        return Ask(std::string("open ") + (patch ? "1 " : "0 ") + indexPath);
    }
    // SIGKILL, then returns once the process has ended; it is left unreaped, a zombie.
    void Kill() {
        process_.Kill(SIGKILL);
        process_.WaitEnded();
    }

private:
    ProbeProcess process_;
    int pid_ = -1;
};

class DatabaseOwnershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = temp_.Path();
        // A content root with capitals and a space, as users name them.
        root_ = base_ + "/Korval Content";
        ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
        index_ = root_ + "/Assets.TDX";
        ASSERT_TRUE(FormDatabaseOwnershipNames(index_, names_));
    }
    void TearDown() override {
        CloseDatabaseOwnership();
        SetOwnershipPollDelay(nullptr);
        Vex::Log::SetTestSink({});
    }
    // A raw holder of the two objects that sets fields the way another program would.
    std::unique_ptr<ProbeProcess> RawProbe() {
        auto probe = std::make_unique<ProbeProcess>(HelperPath("ipcprobe"),
                                                    std::vector<std::string>{"ipcprobe", names_.mutexName, names_.blockName});
        EXPECT_EQ(probe->ReadLine().rfind("ready ", 0), 0u);
        return probe;
    }

    Vex::Testing::TempFolder temp_{"korval-own"};
    std::string base_, root_, index_;
    DatabaseOwnershipNames names_;
};

} // namespace

// The index path must end in "assets.tdx" (any case) and its folder must exist as given;
// the names come from the lower-cased real folder, so every spelling of the index file and
// a link to the folder give the same objects.
TEST_F(DatabaseOwnershipTest, IndexPathsAndObjectNames) {
    char real[PATH_MAX];
    ASSERT_NE(realpath(root_.c_str(), real), nullptr);
    const std::string lowerReal = Vex::AsciiLowered(real);
    EXPECT_EQ(names_.folder, root_);
    EXPECT_EQ(names_.mutexName, kIdentifier + lowerReal);
    EXPECT_EQ(names_.blockName, kIdentifier + lowerReal + "/-ipc2");

    std::string link = base_ + "/link";
    ASSERT_EQ(symlink(root_.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        bool accepted;
    };
    const Case cases[] = {
        {root_ + "/assets.tdx", true},
        {root_ + "\\ASSETS.TDX", true},  // the engine's separator
        {link + "/assets.tdx", true},
        {root_ + "/assets.tdx.bak", false},
        {root_ + "/assets.tdx/assets.tdx", false},  // the first occurrence must end the text
        {root_ + "/missing/assets.tdx", false},
        {"assets.tdx", false},
        {"", false},
    };
    for (const Case& c : cases) {
        DatabaseOwnershipNames names;
        ASSERT_EQ(FormDatabaseOwnershipNames(c.path, names), c.accepted) << c.path;
        if (c.accepted) {
            EXPECT_EQ(names.mutexName, names_.mutexName) << c.path;
            EXPECT_EQ(names.blockName, names_.blockName) << c.path;
        }
    }
    EXPECT_FALSE(OpenDatabaseOwnership(root_ + "/missing/assets.tdx", false));
    EXPECT_FALSE(IsDatabaseOwnershipAttached());
}

TEST_F(DatabaseOwnershipTest, FirstAndSecondAttachValues) {
    Owner a, b;
    ASSERT_EQ(a.Open(index_), "1");
    EXPECT_EQ(a.Ask("words"), Words(a.pid(), -1, -1, 0, 1));
    EXPECT_EQ(a.Ask("primary"), "1");
    ASSERT_EQ(b.Open(root_ + "/assets.tdx"), "1");  // another spelling of the same index
    EXPECT_EQ(b.Ask("words"), Words(a.pid(), -1, -1, 0, 2));
    EXPECT_EQ(b.Ask("primary"), "0");
    EXPECT_EQ(b.Open(index_), "1") << "already attached";
    EXPECT_EQ(a.Ask("words"), Words(a.pid(), -1, -1, 0, 2));
}

TEST_F(DatabaseOwnershipTest, SecondAttachInOneProcessLeavesTheBlockAlone) {
    ASSERT_TRUE(OpenDatabaseOwnership(index_, false));
    const std::string pid = Pid(getpid());
    EXPECT_EQ(LocalWords(), Words(getpid(), -1, -1, 0, 1));
    Owner other;
    ASSERT_EQ(other.Open(index_), "1");
    EXPECT_TRUE(OpenDatabaseOwnership(index_, true));
    EXPECT_TRUE(OpenDatabaseOwnership(root_ + "/assets.tdx", false));
    EXPECT_EQ(LocalWords(), Words(getpid(), -1, -1, 0, 2));
    EXPECT_TRUE(IsDatabaseOwnershipPrimary());
}

// Another program marks the block exclusive; only a patching attach with the permit set
// gets in, and a refused one leaves the block and its process untouched.
TEST_F(DatabaseOwnershipTest, ExclusiveBlockAdmitsOnlyPermittedPatchers) {
    Owner creator;
    ASSERT_EQ(creator.Open(index_), "1");
    auto raw = RawProbe();
    struct Case {
        int exclusive, permit;
        bool patch;
        const char* opened;
    };
    const Case cases[] = {
        {1, 0, false, "0"}, {1, 0, true, "0"}, {1, 1, false, "0"}, {1, 1, true, "1"}, {0, 0, false, "1"},
    };
    int count = 1;  // only the primary's detach lowers the attach count
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exclusive) + "/" + std::to_string(c.permit) + "/" + std::to_string(c.patch));
        ASSERT_EQ(raw->Ask("set exclusive " + std::to_string(c.exclusive)), "ok");
        ASSERT_EQ(raw->Ask("set permit " + std::to_string(c.permit)), "ok");
        Owner joiner;
        EXPECT_EQ(joiner.Open(index_, c.patch), c.opened);
        if (*c.opened == '1') {
            EXPECT_EQ(creator.Ask("words"), Words(creator.pid(), -1, -1, 0, ++count, c.exclusive, c.permit));
            EXPECT_EQ(joiner.Ask("try 0"), "1");
            EXPECT_EQ(joiner.Ask("close"), "1");
        } else {
            EXPECT_EQ(joiner.Ask("words"), "0 0 0 0 0 0 0 0") << "left detached";
            EXPECT_EQ(joiner.Ask("try 0"), "0");
            EXPECT_EQ(creator.Ask("words"), Words(creator.pid(), -1, -1, 0, count, c.exclusive, c.permit));
        }
        ASSERT_EQ(raw->Ask("set owner -1"), "ok");
    }
}

// A try that finds the database owned enters its process as the requester (only when asked
// to, and only while nobody waits); once the owner has gone, the next try takes over.
TEST_F(DatabaseOwnershipTest, TryAcquireRegistersThenTakesOverFromAGoneOwner) {
    Owner a, b;
    ASSERT_EQ(a.Open(index_), "1");
    ASSERT_EQ(b.Open(index_), "1");
    EXPECT_EQ(a.Ask("try 0"), "1");
    EXPECT_EQ(a.Ask("try 0"), "1") << "already the owner";
    EXPECT_EQ(a.Ask("hasrequester"), "0");
    EXPECT_EQ(b.Ask("try 0"), "0");
    EXPECT_EQ(b.Ask("words"), Words(a.pid(), a.pid(), -1, 0, 2));
    EXPECT_EQ(b.Ask("try 1"), "0");
    EXPECT_EQ(b.Ask("words"), Words(a.pid(), a.pid(), b.pid(), 0, 2));
    EXPECT_EQ(a.Ask("hasrequester"), "1");
    EXPECT_EQ(b.Ask("owns"), "0");

    EXPECT_EQ(a.Ask("close"), "1");
    EXPECT_EQ(b.Ask("words"), Words(-1, -1, b.pid(), 0, 1));
    EXPECT_EQ(b.Ask("try 0"), "1");
    EXPECT_EQ(b.Ask("words"), Words(-1, b.pid(), -1, 0, 1));
    EXPECT_EQ(b.Ask("owns"), "1");
}

// A waiting process becomes requester; the owner sees it and hands over by releasing.
TEST_F(DatabaseOwnershipTest, OwnerHandsOverToTheWaitingProcess) {
    Owner a, b;
    ASSERT_EQ(a.Open(index_), "1");
    ASSERT_EQ(b.Open(index_), "1");
    ASSERT_EQ(a.Ask("try 0"), "1");
    b.Send("acquire");
    ASSERT_TRUE(Eventually([&] { return a.Ask("hasrequester") == "1"; }));
    EXPECT_EQ(a.Ask("words"), Words(a.pid(), a.pid(), b.pid(), 0, 2));
    EXPECT_FALSE(b.HasAnswer());
    EXPECT_EQ(a.Ask("release"), "ok");
    EXPECT_EQ(b.ReadLine(), "acquired");
    EXPECT_EQ(a.Ask("words"), Words(a.pid(), b.pid(), -1, 0, 2));
    EXPECT_EQ(a.Ask("owns"), "0");
}

// The owner is killed (and left a zombie) while this process, the primary, waits: the wait
// logs the dead owner and proceeds.
TEST_F(DatabaseOwnershipTest, OwnerKilledWhileThePrimaryWaits) {
    std::mutex linesLock;
    std::vector<std::string> lines;
    Vex::Log::SetTestSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(linesLock);
        lines.emplace_back(line);
    });
    ASSERT_TRUE(OpenDatabaseOwnership(index_, false));
    ASSERT_TRUE(IsDatabaseOwnershipPrimary());
    Owner owner;
    ASSERT_EQ(owner.Open(index_), "1");
    ASSERT_EQ(owner.Ask("try 0"), "1");

    std::thread waiter([] { AcquireDatabase(); });
    EXPECT_TRUE(Eventually([] { return ReadDatabaseOwnershipBlock().requester == getpid(); }));
    owner.Kill();
    waiter.join();
    EXPECT_TRUE(OwnsDatabase());
    EXPECT_EQ(LocalWords(), Words(getpid(), getpid(), -1, 0, 2));
    std::lock_guard<std::mutex> guard(linesLock);
    const std::string expected =
        "IPCIdle> clearing dead database owner (owner processID was " + Pid(owner.pid()) + ")";
    bool found = false;
    for (const std::string& line : lines) found = found || line.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << expected;
}

// Any waiting process clears a dead owner, also when the primary lives on without waiting;
// a dead requester is cleared the same way, so a third process gets the slot.
TEST_F(DatabaseOwnershipTest, NonPrimaryWaitersClearADeadOwnerAndADeadRequester) {
    const std::string log = base_ + "/waiter.log";
    Owner primary, owner, requester, waiter(log);
    for (Owner* o : {&primary, &owner, &requester, &waiter}) ASSERT_EQ(o->Open(index_), "1");
    ASSERT_EQ(owner.Ask("try 0"), "1");
    ASSERT_EQ(requester.Ask("try 1"), "0");
    requester.Kill();

    waiter.Send("acquire");
    ASSERT_TRUE(Eventually([&] { return primary.Ask("words") == Words(primary.pid(), owner.pid(), waiter.pid(), 0, 4); }));
    owner.Kill();
    EXPECT_EQ(waiter.ReadLine(), "acquired");
    EXPECT_EQ(primary.Ask("words"), Words(primary.pid(), waiter.pid(), -1, 0, 4));
    EXPECT_EQ(waiter.Ask("primary"), "0");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("IPCIdle> clearing dead database requester (requester processID was " + Pid(requester.pid()) + ")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("IPCIdle> clearing dead database owner (owner processID was " + Pid(owner.pid()) + ")"),
              std::string::npos)
        << text;
}

// When the primary ends, by detaching or by dying, the next IPCIdle of another process
// makes that one primary.
TEST_F(DatabaseOwnershipTest, NextIdleAfterThePrimaryEndsTakesTheRole) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "detached");
        Owner a, b;
        ASSERT_EQ(a.Open(index_), "1");
        ASSERT_EQ(b.Open(index_), "1");
        if (killed)
            a.Kill();
        else
            ASSERT_EQ(a.Ask("close"), "1");
        EXPECT_EQ(b.Ask("primary"), "0");
        EXPECT_EQ(b.Ask("idle"), "ok");
        EXPECT_EQ(b.Ask("primary"), "1");
        EXPECT_EQ(b.Ask("words"), Words(b.pid(), -1, -1, 0, killed ? 2 : 1));
        ASSERT_EQ(b.Ask("close"), "1");
    }
}

TEST_F(DatabaseOwnershipTest, DetachClearsThisProcessAsRequester) {
    Owner a, b;
    ASSERT_EQ(a.Open(index_), "1");
    ASSERT_EQ(b.Open(index_), "1");
    ASSERT_EQ(a.Ask("try 0"), "1");
    ASSERT_EQ(b.Ask("try 1"), "0");
    EXPECT_EQ(b.Ask("close"), "1");
    EXPECT_EQ(a.Ask("words"), Words(a.pid(), a.pid(), -1, 0, 2));
    EXPECT_EQ(a.Ask("hasrequester"), "0");
    EXPECT_EQ(b.Ask("close"), "0") << "no longer attached";
}

// Every process that crashed leaves a block naming a dead owner and an exclusive flag; the
// next process to attach finds nobody holding it and starts afresh.
TEST_F(DatabaseOwnershipTest, StaleBlockAfterACrashIsReset) {
    {
        Owner a;
        ASSERT_EQ(a.Open(index_), "1");
        ASSERT_EQ(a.Ask("try 0"), "1");
        ASSERT_EQ(a.Ask("bump"), "ok");
        auto raw = RawProbe();
        ASSERT_EQ(raw->Ask("set exclusive 1"), "ok");
        EXPECT_EQ(a.Ask("words"), Words(a.pid(), a.pid(), -1, 1, 1, 1));
        a.Kill();
        raw->Kill(SIGKILL);
        raw->WaitEnded();
    }
    Owner b;
    ASSERT_EQ(b.Open(index_), "1");
    EXPECT_EQ(b.Ask("words"), Words(b.pid(), -1, -1, 0, 1));
    EXPECT_EQ(b.Ask("try 0"), "1");
}

// A block that exists but was never written (its creator died between the two objects; here
// a raw holder keeps the zeroed objects alive) is set up by the next attach, as its creator.
TEST_F(DatabaseOwnershipTest, BlockNeverWrittenIsSetUpByTheNextAttach) {
    auto raw = RawProbe();
    ASSERT_EQ(raw->Ask("words"), "0 0 0 0 0 0 0 0");
    Owner a, b;
    ASSERT_EQ(a.Open(index_), "1");
    EXPECT_EQ(a.Ask("primary"), "1");
    EXPECT_EQ(raw->Ask("words"), Words(a.pid(), -1, -1, 0, 1));
    ASSERT_EQ(b.Open(index_), "1");
    EXPECT_EQ(b.Ask("primary"), "0");
    EXPECT_EQ(raw->Ask("words"), Words(a.pid(), -1, -1, 0, 2));
}

// Several processes attach at the same moment: each gets in, the count is exact and one of
// them is primary.
TEST_F(DatabaseOwnershipTest, SimultaneousAttachesAgreeOnOneBlock) {
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Owner>> owners;
        for (int i = 0; i < 6; ++i) owners.push_back(std::make_unique<Owner>());
        for (auto& o : owners) o->Send("open 0 " + index_);
        for (auto& o : owners) ASSERT_EQ(o->ReadLine(), "1");
        int primaries = 0;
        int primaryPid = -1;
        for (auto& o : owners) {
            if (o->Ask("primary") == "1") {
                ++primaries;
                primaryPid = o->pid();
            }
        }
        EXPECT_EQ(primaries, 1);
        EXPECT_EQ(owners[0]->Ask("words"), Words(primaryPid, -1, -1, 0, 6));
        for (auto& o : owners) ASSERT_EQ(o->Ask("close"), "1");
    }
}

TEST_F(DatabaseOwnershipTest, ChangeCounterIsSharedAndTheCopyStartsUnset) {
    EXPECT_EQ(GetChangeCounterCopy(), -1);
    ASSERT_TRUE(OpenDatabaseOwnership(index_, false));
    EXPECT_TRUE(ChangeCounterMoved()) << "-1 against 0: the first lock loads the index";
    SyncChangeCounter();
    EXPECT_FALSE(ChangeCounterMoved());
    Owner writer;
    ASSERT_EQ(writer.Open(index_), "1");
    ASSERT_EQ(writer.Ask("sync"), "ok");
    ASSERT_EQ(writer.Ask("bump"), "ok");
    EXPECT_EQ(writer.Ask("moved"), "0");
    EXPECT_TRUE(ChangeCounterMoved());
    SyncChangeCounter();
    EXPECT_EQ(GetChangeCounterCopy(), 1);
    BumpChangeCounter();
    EXPECT_EQ(GetChangeCounterCopy(), 2);
    EXPECT_EQ(writer.Ask("moved"), "1");
    EXPECT_EQ(CloseDatabaseOwnership(), 1);
    EXPECT_EQ(GetChangeCounterCopy(), -1) << "a reopened database reloads its index";
    EXPECT_FALSE(ChangeCounterMoved());
}

TEST_F(DatabaseOwnershipTest, DetachedProcessNeitherOwnsNorWaits) {
    EXPECT_FALSE(TryAcquireDatabase(1));
    AcquireDatabase();  // returns at once
    IPCIdle();
    EXPECT_FALSE(OwnsDatabase());
    EXPECT_FALSE(OwnerHasRequester());
    EXPECT_EQ(CloseDatabaseOwnership(), 0);
}

// A block that cannot be mapped (here: an object of that name too small for the block)
// makes the attach fail and leaves this process detached.
TEST_F(DatabaseOwnershipTest, AttachFailsWhenTheBlockCannotBeMapped) {
    auto small = std::make_unique<Vex::SharedMemory>();
    ASSERT_TRUE(small->ProcessAttach(names_.blockName, 16));
    EXPECT_FALSE(OpenDatabaseOwnership(index_, false));
    EXPECT_FALSE(IsDatabaseOwnershipAttached());
    small.reset();
    EXPECT_TRUE(OpenDatabaseOwnership(index_, false));
}

namespace {
int64_t gFakeNow = 0;
Owner* gHoldingOwner = nullptr;
void FakeDelay(int32_t ms) {
    gFakeNow += ms;
    // After 16 s of the fake clock the other process lets go.
    if (gFakeNow >= 16000 && gHoldingOwner) {
        gHoldingOwner->Ask("release");
        gHoldingOwner = nullptr;
    }
}
} // namespace

// A wait for another process on the main thread, however long, neither shows the screen
// nor counts a show.
TEST_F(DatabaseOwnershipTest, LongWaitOnTheMainThreadLeavesTheWaitScreenDown) {
    ASSERT_TRUE(OpenDatabaseOwnership(index_, false));
    Owner owner;
    ASSERT_EQ(owner.Open(index_), "1");
    ASSERT_EQ(owner.Ask("try 0"), "1");
    gFakeNow = 0;
    gHoldingOwner = &owner;
    SetOwnershipPollDelay(FakeDelay);
    AcquireDatabase();  // the test's main thread
    EXPECT_TRUE(OwnsDatabase());
    EXPECT_GE(gFakeNow, 16000);
    EXPECT_EQ(BlockingScreen::Instance().GetShowCount(), 0);
    EXPECT_EQ(BlockingScreen::Instance().GetApplication(), nullptr);
    EXPECT_EQ(&BlockingScreen::Instance(), &BlockingScreen::Instance());
}
