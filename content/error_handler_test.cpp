/*
 * Runs the validation problem list through its reports, removals, echo and copying. The fixture
 * first writes a string table and calls its base's Create, then makes the process-wide handler, so
 * a test begins with an empty list and the echo off; teardown goes the other way. Results are read
 * back through GetProblems, which keeps the order of the reports.
 */
#include "content/error_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/data_folder_test_fixture.h"

namespace KexLib {
namespace {

class ErrorHandlerTest : public Testing::DataFolderTest {
protected:
    void SetUp() override {
        // The table gets empty texts for 0 to 127 and then second entries for 125 to 127. The echo
        // test expects "E: ", "W: " and "N: ", so the later entry for a number has to win.
        Write("stringtable.txt", [] {
            std::string table;
            for (int i = 0; i < 128; ++i) table += std::to_string(i) + " \"\"\n";
            return table + "125 \"E: \"\n126 \"W: \"\n127 \"N: \"\n";
        }());
        ASSERT_TRUE(Create());
        ErrorHandler::Create();
    }
    void TearDown() override {
        // The handler goes first, while what the base fixture set up still stands.
        ErrorHandler::Destroy();
        DataFolderTest::TearDown();
    }
    ErrorHandler& Handler() { return *ErrorHandler::Instance(); }
};

// Made-up addresses are enough here, since the handler only compares them. They must differ from
// each other and from null.
const Container* const kOwnerA = reinterpret_cast<const Container*>(0x100);
const Container* const kOwnerB = reinterpret_cast<const Container*>(0x200);
const Tag* const kKeyA = reinterpret_cast<const Tag*>(0x300);

// Eight of the twelve steps return true but only six leave a problem, as the two traces are not
// listed.
TEST_F(ErrorHandlerTest, DuplicatesAreDroppedWhateverTheSeverityAndRemovalTakesTheFirstMatch) {
    ErrorHandler& h = Handler();
    enum Op { Error, Warning, Note, KeyedError, KeyedWarning, PlainError, PlainNote, TraceOwned, TraceKey };
    struct Step {
        Op op;
        const char* text;
        const Container* owner;
        const Tag* key;
        bool added;
    } steps[] = {
        {Warning, "t1", kOwnerA, nullptr, true},
        {Error, "t1", kOwnerA, nullptr, false},     // same owner and text, other severity
        {Note, "t1", kOwnerA, nullptr, false},
        {Error, "t1", kOwnerB, nullptr, true},      // another owner
        {KeyedError, "t1", nullptr, kKeyA, true},   // keys and owners are separate
        {KeyedWarning, "t1", nullptr, kKeyA, false},
        {PlainError, "t1", nullptr, nullptr, false},  // plain: the text alone decides
        {PlainNote, "t2", nullptr, nullptr, true},
        {Error, "t2", kOwnerA, nullptr, true},
        {Error, "t3", kOwnerA, nullptr, true},
        {TraceOwned, "t4", kOwnerA, nullptr, true},  // traces are accepted and forgotten
        {TraceKey, "t4", nullptr, kKeyA, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        const Vex::PString text(s.text);
        bool added = false;
        switch (s.op) {
        case Error: added = h.ReportError(text, s.owner); break;
        case Warning: added = h.ReportWarning(text, s.owner); break;
        case Note: added = h.ReportNote(text, s.owner); break;
        case KeyedError: added = h.ReportKeyedError(text, s.key); break;
        case KeyedWarning: added = h.ReportKeyedWarning(text, s.key); break;
        case PlainError: added = h.ReportPlainError(text); break;
        case PlainNote: added = h.ReportPlainNote(text); break;
        case TraceOwned: added = h.Trace(text, s.owner); break;
        case TraceKey: added = h.TraceKeyed(text, s.key); break;
        }
        EXPECT_EQ(added, s.added);
    }
    auto listing = [&h] {
        std::vector<std::string> out;
        for (const ValidationProblem& p : h.GetProblems()) {
            // Gives text/severity plus /o or /k for a set owner or key: a warning t1 of owner A
            // reads "t1/2/o". Owners A and B look alike here.
            out.push_back(std::string(p.text.View()) + "/" + std::to_string(p.severity) + (p.owner ? "/o" : "") +
                          (p.key ? "/k" : ""));
        }
        return out;
    };
    EXPECT_EQ(listing(), (std::vector<std::string>{"t1/2/o", "t1/3/o", "t1/3/k", "t2/0", "t2/3/o", "t3/3/o"}));
    EXPECT_FALSE(h.IsTextNew("t2"));
    EXPECT_TRUE(h.IsTextNew("t4"));

    // Owner A has three problems: one removal takes only the first, the others keep their order.
    h.RemoveByOwner(kOwnerA);
    EXPECT_EQ(listing(), (std::vector<std::string>{"t1/3/o", "t1/3/k", "t2/0", "t2/3/o", "t3/3/o"}));
    // Some listed problems have a null owner or key, for example the plain t2 note, so a bare
    // comparison with null would remove one.
    h.RemoveByOwner(nullptr);
    h.RemoveByKey(nullptr);
    EXPECT_EQ(h.GetProblems().size(), 5u);
    h.RemoveByKey(kKeyA);
    h.RemoveByKey(kKeyA);
    EXPECT_EQ(listing(), (std::vector<std::string>{"t1/3/o", "t2/0", "t2/3/o", "t3/3/o"}));
    // Shows that the t1 left in front is owner B's, which the listing cannot tell.
    EXPECT_EQ(h.GetProblems()[0].owner, kOwnerB);

    h.Clear();
    EXPECT_TRUE(h.GetProblems().empty());
    // After Clear the same text and owner count as new again.
    EXPECT_TRUE(h.ReportWarning("t1", kOwnerA));
}

TEST_F(ErrorHandlerTest, EchoWritesThePrefixedLineButRecordsTheBareText) {
    ErrorHandler& h = Handler();
    ::testing::internal::CaptureStdout();
    h.ReportPlainError("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    h.SetEcho(true);
    ::testing::internal::CaptureStdout();
    h.ReportError("bad", kOwnerA);
    h.ReportKeyedWarning("odd", kKeyA);
    h.ReportPlainNote("fyi");
    h.ReportPlainNote("fyi");  // a duplicate is not echoed
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "E: bad\nW: odd\nN: fyi\n");
    // Index 1, because "quiet" was recorded first even with the echo off.
    EXPECT_EQ(h.GetProblems()[1].text.View(), "bad");
}

TEST_F(ErrorHandlerTest, CopiedProblemsAreTheHandlersOwn) {
    ErrorHandler& h = Handler();
    std::vector<ValidationProblem> other{{kOwnerA, nullptr, Vex::PString("x"), 3}};
    h.ReportPlainNote("gone");
    h.CopyProblems(other);
    // Emptying the source must not touch the handler's copy.
    other.clear();
    ASSERT_EQ(h.GetProblems().size(), 1u);
    EXPECT_EQ(h.GetProblems()[0].text.View(), "x");
}

} // namespace
} // namespace KexLib
