#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "vex/sys/fault.h"

namespace {

// Recurses until the stack is used up (the depth bound is never reached), so that the fault
// comes from an exhausted stack.
int Overflow(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth > (1 << 30)) return block[0];
    return Overflow(depth + 1) + block[0];
}

bool HandlerDisabled() {
    const char* env = getenv("VEX_NO_FAULT_HANDLER");
    return env && std::string(env) == "1";
}

// Any end but the guard's status: the default handling, or a sanitizer's own report.
bool NotGuardStatus(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 156); }

} // namespace

// Inside the scope each processor fault ends the process with the chosen status; the
// buffered output written before it still arrives.
TEST(FaultGuardDeathTest, FaultsInsideScopeEndWithStatus) {
    if (HandlerDisabled()) GTEST_SKIP() << "fault handler disabled";
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        EXPECT_EXIT(
            {
                Vex::FatalSignalScope scope(-100);
                std::fputs("before the fault", stderr);
                raise(signal);
            },
            testing::ExitedWithCode(156), "^before the fault$")
            << "signal " << signal;
    }
}

TEST(FaultGuardDeathTest, StackOverflowIsCaught) {
    if (HandlerDisabled()) GTEST_SKIP() << "fault handler disabled";
    EXPECT_EXIT(
        {
            Vex::FatalSignalScope scope(-100);
            Overflow(0);
        },
        testing::ExitedWithCode(156), "");
}

TEST(FaultGuardDeathTest, DefaultHandlingOutsideScopeAndWhenDisabled) {
    EXPECT_EXIT(
        {
            { Vex::FatalSignalScope scope(-100); }
            raise(SIGSEGV);
        },
        NotGuardStatus, "");
    EXPECT_EXIT(
        {
            setenv("VEX_NO_FAULT_HANDLER", "1", 1);
            Vex::FatalSignalScope scope(-100);
            EXPECT_FALSE(scope.IsActive());
            raise(SIGSEGV);
        },
        NotGuardStatus, "");
}
