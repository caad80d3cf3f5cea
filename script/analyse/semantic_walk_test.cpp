/*
 * Parses short scripts held in strings, runs semantic analysis over them and compares the error
 * count, the exact log lines and the links left in the tree. Analyse does the work for each test:
 * it sets the global scanner and arena, parses, checks and moves the log into lines_. The fixture
 * keeps the arena and symbol table after the call, so a test can then inspect the tree or the
 * scope level. The cases cover jump targets, statement chains, both nesting limits and the mode
 * that enters declarations only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/analyse/flow_checks.h"
#include "script/analyse/semantic_check.h"
#include "script/analyse/semantic_walk.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/compiler_context.h"
#include "script/parse/script_parser.h"
#include "script/parse/syntax_node.h"
#include "script/scan/flex_lexer.h"

namespace {

// Parses a text into a fresh arena and runs the file's semantic analysis over it.
class SemanticWalkTest : public ::testing::Test {
protected:
    // Answers the error count, or -1 when the text does not parse, so a syntax mistake in a test
    // script cannot pass as 0 or 1 errors. Each call starts with fresh symbols and a fresh arena,
    // which lets one test analyse many scripts.
    int32_t Analyse(const std::string& text, bool declarationsOnly = false) {
        context_.symbols.Init();
        arena_.Init(nullptr, &log_);
        arena_.fileName = "t.gs";
        yyFlexLexer scanner(text.data(), text.size());
        ActiveScanner() = &scanner;
        // Must stay set until the analysis is over, because CheckScriptSemantics takes its arena
        // from here and not as an argument.
        CurrentArena() = &arena_;
        const int parsed = yyparse();
        // The scanner is a local object, so the global pointer to it must not outlive this call.
        ActiveScanner() = nullptr;
        EXPECT_EQ(parsed, 0) << text;
        // From here on only semantic errors are counted.
        arena_.errorCount = 0;
        const int32_t errors = parsed == 0 ? CheckScriptSemantics(context_, arena_.root, declarationsOnly) : -1;
        CurrentArena() = nullptr;
        // The log is drained after each run, so lines_ holds the lines of the latest script and
        // none from the one before.
        lines_.clear();
        while (const char* line = log_.TakeLine()) lines_.push_back(line);
        return errors;
    }
    static std::string InFunction(const std::string& body) { return "class A { void F(void) { " + body + " } };"; }

    // Declared before arena_, which points to it, so the log is destroyed after the arena.
    CompileLog log_;
    CompilerArena arena_;
    void SetUp() override { context_.symbols.Init(); }

    CompilerContext context_;
    std::vector<std::string> lines_;
};

TEST_F(SemanticWalkTest, BreakContinueDefaultOnAndWaitFindTheirStatement) {
    struct Case {
        std::string body;
        std::string message;   // empty: accepted
    };
    // Messages are compared character by character; the one for a bad on statement has no final
    // period, unlike the others.
    const Case cases[] = {
        {"while (1) { break; }", ""},
        {"for (;;) { if (1) { continue; } }", ""},
        {"wait() { on \"a\", \"b\": { break; } }", ""},
        {"break;", "t.gs(1) : illegal break, line 1."},
        {"continue;", "t.gs(1) : illegal continue, line 1."},
        // A switch is a target for break but not for continue.
        {"switch (1) { case 1: break; default: break; }", ""},
        {"switch (1) { case 1: continue; default: break; }", "t.gs(1) : illegal continue, line 1."},
        // A statement after a loop is not inside it.
        {"while (1) { } break;", "t.gs(1) : illegal break, line 1."},
        {"default: ;", "t.gs(1) : illegal default, line 1."},
        {"switch (1) { case 1: default: ; default: ; }", "t.gs(1) : switch already has default, line 1."},
        {"wait() { }", "t.gs(1) : wait statement must have at least 1 on statement, line 1."},
        {"wait() { on \"a\", 3: ; }",
         "t.gs(1) : on statement requires string constant for major and minor message types, line 1"},
    };
    for (const Case& c : cases) {
        const int32_t errors = Analyse(InFunction(c.body));
        if (c.message.empty()) {
            EXPECT_EQ(errors, 0) << c.body;
            EXPECT_TRUE(lines_.empty()) << c.body << ": " << (lines_.empty() ? "" : lines_[0]);
            continue;
        }
        EXPECT_EQ(errors, 1) << c.body;
        // The second line is the summary that CheckScriptSemantics adds when the count is not 0.
        EXPECT_EQ(lines_, (std::vector<std::string>{c.message, "(t.gs) 1 semantic error(s)"})) << c.body;
    }
}

TEST_F(SemanticWalkTest, TargetsAndLinksAreWrittenIntoTheTree) {
    ASSERT_EQ(Analyse(InFunction("while (1) { switch (2) { case 1: default: break; } continue; }")), 0);
    // From the class to its member F, on to F's body block, then to the first statement in it.
    SyntaxNode* loop = arena_.root->child[2]->child[3]->child[0];
    ASSERT_EQ(loop->subKind, kStmtWhile);
    SyntaxNode* block = loop->child[1];
    ASSERT_EQ(block->subKind, kStmtBlock);
    SyntaxNode* sw = block->child[0];
    ASSERT_EQ(sw->subKind, kStmtSwitch);
    EXPECT_TRUE(sw->flags & kFlagHasDefault);
    SyntaxNode* def = sw->chain;   // the default is checked after the case: the head of the chain
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->subKind, kStmtDefault);
    EXPECT_EQ(def->value.word, reinterpret_cast<uintptr_t>(sw));
    SyntaxNode* cont = sw->next;
    ASSERT_EQ(cont->subKind, kStmtContinue);
    // The continue is tied to the loop around the switch, the same node that encloses both
    // statements.
    EXPECT_EQ(cont->value.word, reinterpret_cast<uintptr_t>(loop));
    EXPECT_EQ(cont->back, sw);   // a later sibling links back to the previous one
}

TEST_F(SemanticWalkTest, OnStatementsAreChainedToTheirWaitInReverseOrder) {
    ASSERT_EQ(Analyse(InFunction("wait() { on \"a\", \"1\": ; on \"a\", \"2\": ; }")), 0);
    SyntaxNode* wait = arena_.root->child[2]->child[3]->child[0];
    ASSERT_EQ(wait->subKind, kStmtWait);
    // Each on statement goes to the head of the chain: "1" is linked first, then "2" in front of
    // it, giving wait, "2", "1", null.
    SyntaxNode* second = wait->chain;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->chain, nullptr);
    EXPECT_STREQ(second->child[1]->value.text, "2");
    EXPECT_STREQ(second->chain->child[1]->value.text, "1");
    EXPECT_EQ(second->chain->chain, nullptr);
}

// Deeply nested blocks: more than the block levels, or more than the walk stack holds.
TEST_F(SemanticWalkTest, DeepNestingOverflowsTheWalkStackOnceAndStops) {
    std::string body;
    for (int i = 0; i < 100; ++i) body += "{ ";
    body += "break;";
    for (int i = 0; i < 100; ++i) body += " }";
    // The level limit of 63 is met before 100 blocks can fill the 128 entries. The walk ends above
    // the innermost break, so no illegal break is reported.
    EXPECT_EQ(Analyse(InFunction(body)), 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"Stack overflow; code nested too deep.", "(t.gs) 1 semantic error(s)"}));
    EXPECT_EQ(context_.symbols.ScopeLevel(), 0);   // the stopped walk's levels are closed

    // Within the block levels, yet more siblings and children waiting than the stack holds.
    std::string deep = "int x; x = ";
    // No blocks here, so the level limit plays no part. Each open addition keeps its phase 1 entry
    // on the stack while its right operand is walked, and 140 of them exceed 128.
    for (int i = 0; i < 140; ++i) deep += "(1 + ";
    deep += "1";
    for (int i = 0; i < 140; ++i) deep += ")";
    EXPECT_EQ(Analyse(InFunction(deep + ";")), 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"Stack overflow; code nested too deep.", "(t.gs) 1 semantic error(s)"}));
}

TEST_F(SemanticWalkTest, DeclarationsOnlyModeChecksNoStatement) {
    // A full walk would report both the break and the continue, as neither stands in a loop.
    EXPECT_EQ(Analyse(InFunction("{ { break; } } continue;"), true), 0);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(context_.symbols.ScopeLevel(), 0);
}

} // namespace
