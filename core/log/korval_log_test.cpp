/*
 * Checks that logged arguments arrive unchanged and that RaiseError writes its line before it
 * throws. A collector object captures lines while it is in scope, and the tests compare only the
 * end of a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/korval_log.h"
#include "vex/base/log.h"

namespace {

// Collects the log lines written while it lives.
class LogLines {
public:
    // The sink keeps this object's address, so the destructor must remove it before lines_ is
    // gone.
    LogLines() {
        Vex::Log::SetTestSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~LogLines() { Vex::Log::SetTestSink({}); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size is compared first because the subtraction would wrap around for a shorter text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(KorvalLog, ParameterWithPercentSignsIsLoggedUnchanged) {
    LogLines log;
    // If the finished line were used as a format again, the percent signs in this argument would
    // be read as conversions.
    LogMessage("Test::Run> file '%s' at %d", "100%s %d %n%%.txt", 7);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(EndsWith(log.Lines()[0], " Korval: Test::Run> file '100%s %d %n%%.txt' at 7"))
        << log.Lines()[0];
}

TEST(KorvalLog, RaiseErrorLogsItsLineBeforeThrowing) {
    LogLines log;
    bool loggedBeforeThrow = false;
    try {
        RaiseError("Schema::Load> missing %s", "kind.txt");
    } catch (const KorvalEx& error) {
        // The line was written by the time the exception arrives here.
        loggedBeforeThrow = log.Lines().size() == 1 &&
                            EndsWith(log.Lines()[0], " Korval: Schema::Load> missing kind.txt");
        EXPECT_STREQ(error.GetKindText(), "Korval Error");
        EXPECT_EQ(error.GetDescription(), "Schema::Load> missing kind.txt");
        EXPECT_NE(std::string(error.GetLocation().file).find("korval_log"), std::string::npos);
    }
    EXPECT_TRUE(loggedBeforeThrow);
    // WriteLine stores level 2 before each line it outputs.
    EXPECT_EQ(Vex::Log::GetClient("Korval").Level().load(), 2);
}
