// A process that changes and writes the index again and again is killed at many points; the
// next process always loads a complete index, old or new, holding every record whose write
// had completed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "vex/testing/ipcprobe_client.h"
#include "vex/testing/temp_folder.h"

namespace {

constexpr int kKillPoints = 200;

// "<count> ok" or "<count> gap" from a clean run over the root.
std::string Check(const std::string& root) {
    Vex::Testing::ProbeProcess p(Vex::Testing::HelperPath("indexwriter"), {"indexwriter", "check", root});
    return p.ReadLine();
}

} // namespace

TEST(DatabaseKill, EveryKilledWriteLeavesACompleteIndex) {
    Vex::Testing::TempFolder root{"korval-dbkill"};
    std::mt19937 random(12345);
    int32_t completed = 0;  // records whose write was reported done
    for (int point = 0; point < kKillPoints; ++point) {
        SCOPED_TRACE(point);
        Vex::Testing::ProbeProcess writer(Vex::Testing::HelperPath("indexwriter"),
                                          {"indexwriter", "run", root.Path()});
        const std::string ready = writer.ReadLine();
        ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
        // The restarted writer found everything that was done before.
        EXPECT_GE(std::stoi(ready.substr(6)), completed);
        // Let it run into a write for a random time, then kill it outright.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        writer.Kill(SIGKILL);
        writer.WaitEnded();
        while (writer.HasLine(0)) {
            const std::string line = writer.ReadLine(100);
            if (line.rfind("done ", 0) == 0) completed = std::stoi(line.substr(5)) + 1;
        }
        writer.Wait();
        std::istringstream answer(Check(root.Path()));
        int32_t count = -1;
        std::string state;
        answer >> count >> state;
        ASSERT_EQ(state, "ok") << count;
        ASSERT_GE(count, completed);
        completed = count;
    }
    EXPECT_GT(completed, 0);
}

// A repair killed at any point, in the middle of its steps or of the index write after it,
// leaves an index from which the next repair ends consistent: every asset folder has its
// record, nothing faulty, the repair level cleared and nothing left unwritten.
TEST(DatabaseKill, EveryKilledRepairIsMendedByTheNextOne) {
    constexpr int kAssets = 150;
    constexpr int kRepairKillPoints = 40;
    Vex::Testing::TempFolder root{"korval-repairkill"};
    for (int i = 0; i < kAssets; ++i) {
        const std::filesystem::path folder = std::filesystem::path(root.Path()) / "editing" / ("asset " + std::to_string(i));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "config.txt") << "kuid <kuid:900:" << i << ">\nusername \"a" << i << "\"\nkind \"scenery\"\n";
    }
    std::mt19937 random(54321);
    for (int point = 0; point < kRepairKillPoints; ++point) {
        SCOPED_TRACE(point);
        Vex::Testing::ProbeProcess repair(Vex::Testing::HelperPath("repairrunner"), {"repairrunner", "run", root.Path()});
        ASSERT_EQ(repair.ReadLine(), "ready");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
        repair.Kill(SIGKILL);
        repair.WaitEnded();
        repair.Wait();
        Vex::Testing::ProbeProcess check(Vex::Testing::HelperPath("repairrunner"), {"repairrunner", "check", root.Path()});
        ASSERT_EQ(check.ReadLine(), std::to_string(kAssets) + " ok");
    }
}
