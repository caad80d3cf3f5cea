/*
 * Runs the cpuinfo parser on fixed texts, then compares the live queries with what the machine
 * itself reports.
 */
#include "vex/sys/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(SystemInfo, CpuInfoGivesFamilyAndModelSteppingOfTheFirstProcessor) {
    // In the first text the blank line stops the parser before the second processor's family 7. In
    // the fourth, family "x" is no number, so level is 0 while model 1 and stepping 2 still give
    // 0x0102.
    struct Case {
        const char* text;
        uint16_t level, revision;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
         "model name\t: Some CPU 9000\nstepping\t: 10\n\nprocessor\t: 1\ncpu family\t: 7\n",
         6, (158 << 8) | 10},
        {"processor\t: 0\nBogoMIPS\t: 50.00\nCPU part\t: 0xd0c\n", 0, 0},  // no such fields
        {"model name\t: only a name\ncpu family\t: 25\n", 25, 0},
        {"cpu family : x\nmodel : 1\nstepping : 2\n", 0, 0x0102},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that absent fields are written as 0, not left alone.
        uint16_t level = 99, revision = 99;
        Vex::ParseCpuInfo(c.text, level, revision);
        EXPECT_EQ(level, c.level) << c.text;
        EXPECT_EQ(revision, c.revision) << c.text;
    }
}

TEST(SystemInfo, TheMachineAnswers) {
    char host[300] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(Vex::GetComputerName(), host);
    const Vex::SystemInfo info = Vex::GetSystemInfo();
    EXPECT_GE(info.numberOfProcessors, 1u);
#if defined(__x86_64__)
    EXPECT_EQ(info.processorArchitecture, 9);
#endif
}
