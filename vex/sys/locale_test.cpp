/*
 * Checks that a thread's locale identifier stays invisible to other threads and to the C locale.
 */
#include "vex/sys/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <thread>

namespace Vex {
namespace {

TEST(ThreadLocale, IsPerThreadAndLeavesTheCLocaleAlone) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_TRUE(SetThreadLocale(0x0407));
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    uint32_t other = 0;
    std::thread([&] { other = GetThreadLocale(); }).join();
    EXPECT_EQ(other, kDefaultThreadLocale);
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
    // Later tests on this thread would otherwise inherit 0x0407.
    SetThreadLocale(kDefaultThreadLocale);
}

} // namespace
} // namespace Vex
