/*
 * Checks the two counters and the log lines that the diagnostic calls leave in an arena, first
 * with a log attached and then without one.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"

// The prefix "valve.gs(12) : Class " takes 21 characters, so 234 of the 300 V's survive and the
// rest of the text is lost.
TEST(CompileDiagnostics, LongMessagesAreCutAt255AndCounted) {
    CompileLog log;
    CompilerArena arena;
    arena.Init(nullptr, &log);
    arena.fileName = "valve.gs";
    const std::string name(300, 'V');
    ReportCompileDiagnostic(&arena, true, false, 12, "Class %s has not been declared, line %d.", name.c_str(), 12);
    ReportCompileDiagnostic(&arena, false, true, 3, "short %d", 3);
    // Both flags are set, so this one call raises both counters, and each ends at 2.
    ReportCompileDiagnosticAt(&arena, true, true, "other.gs", 4, "derived %s", "X");
    EXPECT_EQ(arena.errorCount, 2);
    EXPECT_EQ(arena.warningCount, 2);
    const std::string first = log.TakeLine();
    EXPECT_EQ(first.size(), 255u);
    EXPECT_EQ(first, ("valve.gs(12) : Class " + name).substr(0, 255));
    EXPECT_STREQ(log.TakeLine(), "valve.gs(3) : short 3");
    EXPECT_STREQ(log.TakeLine(), "other.gs(4) : derived X");

    // The empty first argument leaves two spaces in a row, as for a source outside any container.
    LogCompileMessage(&arena, "Could not read file %s %s.", "", "x.gs");
    EXPECT_STREQ(log.TakeLine(), "Could not read file  x.gs.");
}

// The plain log line raises no counter, so only the diagnostic is counted.
TEST(CompileDiagnostics, WithoutALogOnlyTheCountsChange) {
    CompilerArena arena;
    arena.Init(nullptr, nullptr);
    ReportCompileDiagnostic(&arena, true, false, 1, "lost");
    LogCompileMessage(&arena, "lost too");
    EXPECT_EQ(arena.errorCount, 1);
}
