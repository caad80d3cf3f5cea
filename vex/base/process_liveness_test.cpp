#include "vex/base/process_liveness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

TEST(ProcessLiveness, NonPositiveIdsAndRunningProcesses) {
    struct Case {
        int pid;
        bool alive;
    };
    const Case cases[] = {
        {0, false}, {-1, false}, {INT_MIN, false},  // never kill(0) / kill(-1)
        {static_cast<int>(getpid()), true},
        {1, true},  // init: kill may answer EPERM, which still means it exists
    };
    for (const Case& c : cases) EXPECT_EQ(Vex::IsProcessAlive(c.pid), c.alive) << c.pid;
}

// A child that has ended but is not reaped yet is a zombie, which kill(pid, 0) still
// reports; it must count as gone all the same, and stay gone once reaped.
TEST(ProcessLiveness, ExitedChildIsDeadBeforeAndAfterReaping) {
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        close(gate[1]);
        while (read(gate[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    close(gate[0]);
    EXPECT_TRUE(Vex::IsProcessAlive(child));

    close(gate[1]);  // lets the child end
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
    EXPECT_EQ(kill(child, 0), 0) << "the zombie is still visible to kill";
    EXPECT_FALSE(Vex::IsProcessAlive(child));

    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(Vex::IsProcessAlive(child));
}
