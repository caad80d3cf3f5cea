/*
 * Runs script texts through a scanner and yyparse and checks the result code, the log lines and
 * the tree. Parse sets up both globals for one text and gathers the outcome in a Parsed.
 * FirstStatement wraps a function body in a class and returns its first statement, which most tree
 * checks start from. Parse initialises the fixture's single arena again each time, so a test
 * finishes with one tree before it asks for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/driver/language_manual.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/script_parser.h"
#include "script/parse/syntax_node.h"
#include "script/scan/flex_lexer.h"

namespace {

// The initial -1 is none of the parser's answers 0, 1 and 2, so an unset result cannot pass for
// one. The root points into the fixture's arena and is not owned here.
struct Parsed {
    int result = -1;
    std::vector<std::string> log;
    SyntaxNode* root = nullptr;
};

// Parses one text in a fresh arena that the fixture keeps alive for the tree.
class ParserTest : public ::testing::Test {
protected:
    Parsed Parse(const std::string& text) {
        arena_.Init(nullptr, &log_);
        arena_.fileName = "t.gs";
        yyFlexLexer scanner(text.data(), text.size());
        ActiveScanner() = &scanner;
        CurrentArena() = &arena_;
        Parsed p;
        p.result = yyparse();
        // The scanner is a local, so the global pointer to it has to be dropped before it goes out
        // of scope.
        ActiveScanner() = nullptr;
        CurrentArena() = nullptr;
        while (const char* line = log_.TakeLine()) p.log.push_back(line);
        p.root = arena_.root;
        return p;
    }
    // The first statement of the first function of the first class of `body`, a function body.
    SyntaxNode* FirstStatement(const std::string& body) {
        Parsed p = Parse("class A { void F(void) { " + body + " } };");
        // An ASSERT macro returns void and cannot be used in a function with a result. The failure
        // is recorded here and null returned, on which the callers stop with ASSERT_NE.
        EXPECT_EQ(p.result, 0) << body;
        if (p.result != 0) return nullptr;
        // No include comes first, so the root is the class. Its child[2] is the first member,
        // whose child[3] is the body block, and the block's child[0] is the first statement.
        SyntaxNode* function = p.root->child[2];
        EXPECT_EQ(function->subKind, kDeclFunction);
        EXPECT_TRUE(function->child[3]->flags & kFlagFunctionBody);
        return function->child[3]->child[0];
    }
    // A missing node counts as not discarded, so a list that is too short fails the expectation.
    static bool Discarded(const SyntaxNode* n) { return n && (n->flags & kFlagValueDiscarded); }

    // Declared before the arena, which is given its address, so it is destroyed after it.
    CompileLog log_;
    CompilerArena arena_;
};

TEST_F(ParserTest, AcceptsTheLanguageAndRejectsWhatItIsNot) {
    const auto inFunction = [](const std::string& s) { return "class A { void F(void) { " + s + " } };"; };
    struct Case {
        std::string text;
        bool accepted;
    };
    // The accepted rows pack several constructs each. The refused ones are short, so that a
    // failure points at one rule: an empty text, a class without its final ";", an include after a
    // class, a declaration inside "for", or "new X" without parentheses.
    const Case cases[] = {
        {"class A {};", true},
        {"include \"a.gs\" include \"b.gs\" class A {}; class B isclass A {};", true},
        {"public game class A isclass B, C { int x, y = 1; define int K = 0x10; public void F(void) { } "
         "native int G(); final thread void H(int a, B[] b) { } string[] s; B[] o; };", true},
        {inFunction("if (a) b; else if (c) d; else { e; }"), true},
        {inFunction("while (a) ; for (;;) ; for (i = 0; i < n; i++) x; for (;; i++, j--) { }"), true},
        {inFunction("switch (a) { case 1: b; break; case -2: default: c; }"), true},
        {inFunction("top: goto top; continue; return; return a + 1;"), true},
        {inFunction("wait() { on \"M\", \"N\": x; on \"M\", \"N\", msg: { break; } }"), true},
        {inFunction("a[,b]; a[b,]; a[b,c]; a[b]; f(); f(a, b); a.b.c(1); a++; a--; ++a; --a;"), true},
        {inFunction("n = a.size(); t = a.isclass(X); a.copy(b[1,]);"), true},
        {inFunction("a = new int[5]; b = new X(); c = new X(1, 2); d = new X[3]; e = new string(\"s\");"), true},
        {inFunction("a = cast<X> b; c = (int) d; e = (float[]) f; g = -h * !i + ~j % +k;"), true},
        {inFunction("a = me; b = null; c = true and false or 1 < 2; d = 'c' + \"s\" + 1.5 + 0x1F;"), true},
        {inFunction("a = b << 1 >> 2 & 3 ^ 4 | 5; c = d <= e; f = g >= h == i != j;"), true},
        {inFunction("int i = 0, j; X x; X[] xs; int[] is;"), true},
        {"", false},
        {"include \"a.gs\";", false},
        {"class A {}", false},
        {"class A {}; include \"a.gs\";", false},
        {"void F(void) { }", false},
        {"class A { int F(int a, ) { } };", false},
        {inFunction("for (int i = 0; i < 1; i++) { }"), false},
        {inFunction("on 1: x;"), false},
        {inFunction("a[];"), false},
        {inFunction("a[,];"), false},
        {inFunction("a.size;"), false},
        {inFunction("(A) x;"), false},
        {inFunction("x = ?;"), false},
        {inFunction("a = new X;"), false},
        {inFunction("1 = a ="), false},
        {"class A { int x = \"unterminated; };", false},
    };
    for (const Case& c : cases) {
        // Adds the script text to any failure message, since all rows share the same checks.
        SCOPED_TRACE(c.text);
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.result, c.accepted ? 0 : 1);
        if (c.accepted) {
            EXPECT_TRUE(p.log.empty());
        } else {
            // ASSERT rather than EXPECT, because the next check reads the first log line.
            ASSERT_EQ(p.log.size(), 1u);   // only the first error is reported
            EXPECT_NE(p.log[0].find(" : parse error, line "), std::string::npos) << p.log[0];
        }
    }
}

TEST_F(ParserTest, TheManualsExampleScriptParses) {
    const std::string manual = LanguageManualText();
    const size_t start = manual.find("  include \"objects.gs\"");
    // Must stop here when the text is not found, since substr would throw on npos.
    ASSERT_NE(start, std::string::npos);
    // Everything from the include to the end of the manual is parsed, so no prose may follow the
    // example there.
    const Parsed p = Parse(manual.substr(start));
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.log.empty());
}

TEST_F(ParserTest, ErrorsNameTheFileAndTheScannerLine) {
    Parsed p = Parse("class A {\n};\n\n");
    EXPECT_EQ(p.result, 0);
    p = Parse("\n\n");   // a text without a class fails at its end
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0], "t.gs(3) : parse error, line 3");
    EXPECT_EQ(arena_.errorCount, 1);
    p = Parse("class A {\n  int x = ;\n};");
    ASSERT_EQ(p.log.size(), 1u);
    // The error belongs to the line of the ";" that stands where a value is needed, not to the
    // last line of the text.
    EXPECT_EQ(p.log[0], "t.gs(2) : parse error, line 2");
}

TEST_F(ParserTest, TreeShapeOfDeclarations) {
    const Parsed p = Parse("include \"Sub/Util.GS\"\nclass A isclass B, C { public int x = 2; int F(int a, string b); };");
    ASSERT_EQ(p.result, 0);
    const SyntaxNode* include = p.root;
    EXPECT_EQ(include->subKind, kDeclInclude);
    EXPECT_STREQ(include->child[0]->value.text, "sub/util.gs");   // lower-cased, quotes gone
    // Includes and classes form one list through next, in source order.
    const SyntaxNode* cls = include->next;
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->subKind, kDeclClass);
    EXPECT_STREQ(cls->child[0]->value.text, "A");
    EXPECT_EQ(cls->child[0]->subKind, kDeclName);
    EXPECT_STREQ(cls->child[1]->value.text, "B");
    EXPECT_STREQ(cls->child[1]->next->value.text, "C");
    const SyntaxNode* vars = cls->child[2];
    EXPECT_EQ(vars->subKind, kDeclVariables);
    // Compared as a whole, so a flag that was not written in the script would fail too.
    EXPECT_EQ(vars->flags, kFlagPublic | kFlagMember);
    // The first child is the type, and its qualifier the type code: 2 for "int" here, 4 for the
    // "string" parameter below.
    EXPECT_EQ(vars->child[0]->qualifier, 2);
    // child[1] is the declared x, and its own child[1] the initial value.
    EXPECT_EQ(vars->child[1]->child[1]->value.integer, 2);
    const SyntaxNode* proto = vars->next;
    EXPECT_EQ(proto->subKind, kDeclPrototype);
    EXPECT_EQ(proto->child[2]->subKind, kDeclParameter);
    EXPECT_EQ(proto->child[2]->next->child[0]->qualifier, 4);
    // A prototype has no body, so the slot for it stays null.
    EXPECT_EQ(proto->child[3], nullptr);
    EXPECT_EQ(cls->next, nullptr);
}

TEST_F(ParserTest, ValueDiscardedFlagsFollowHowTheValueIsUsed) {
    SyntaxNode* s = FirstStatement("a, b, c;");
    ASSERT_NE(s, nullptr);
    // The && stops at the first missing node, so s->next->next is reached only when s->next
    // exists.
    EXPECT_TRUE(Discarded(s) && Discarded(s->next) && Discarded(s->next->next));

    s = FirstStatement("if (a, b, c) x;");
    ASSERT_NE(s, nullptr);
    const SyntaxNode* list = s->child[0];
    EXPECT_TRUE(Discarded(list));
    EXPECT_TRUE(Discarded(list->next));
    EXPECT_FALSE(Discarded(list->next->next));   // the list's value is its last element's

    // A for statement keeps its start in child[0], condition in child[1], body in child[2] and
    // steps in child[3]. Only the condition's value is used.
    s = FirstStatement("for (i = 0; i < n; i++, j++) x;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->subKind, kStmtFor);
    EXPECT_TRUE(Discarded(s->child[0]));
    EXPECT_FALSE(Discarded(s->child[1]));
    EXPECT_TRUE(Discarded(s->child[3]) && Discarded(s->child[3]->next));

    // Absent parts leave null children and do not shift the others, so the body is still in
    // child[2].
    s = FirstStatement("for (;;) x;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->child[0], nullptr);
    EXPECT_EQ(s->child[1], nullptr);
    EXPECT_EQ(s->child[3], nullptr);
    EXPECT_NE(s->child[2], nullptr);
}

TEST_F(ParserTest, GroupingElseLabelsAndEmptyStatements) {
    // The else belongs to the inner if, so the outer one has no child[2].
    SyntaxNode* s = FirstStatement("if (a) if (b) x; else y;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->child[2], nullptr);
    EXPECT_EQ(s->child[1]->subKind, kStmtIf);
    EXPECT_NE(s->child[1]->child[2], nullptr);

    // Assignment groups to the right, as x = (y = 1), so the right child is an assignment with the
    // same operator code.
    s = FirstStatement("x = y = 1;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->qualifier, 30);
    EXPECT_EQ(s->child[1]->qualifier, 30);

    // Subtraction groups to the left, as (a - b) - c, so the left child is the other subtraction
    // and the right one is c.
    s = FirstStatement("a - b - c;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->qualifier, 16);
    EXPECT_EQ(s->child[0]->qualifier, 16);
    EXPECT_STREQ(s->child[1]->value.text, "c");

    s = FirstStatement("here: x; y;");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->subKind, kStmtLabel);
    // The labelled statement follows the label in the list instead of being its child.
    EXPECT_STREQ(s->next->value.text, "x");
    EXPECT_STREQ(s->next->next->value.text, "y");

    // Parsed directly, because a null from FirstStatement would also mean a failed parse. Empty
    // statements are expected to leave no nodes.
    const Parsed p = Parse("class A { void F(void) { ; ; } };");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.root->child[2]->child[3]->child[0], nullptr);

    s = FirstStatement("wait() { on \"M\", \"N\", m: x; }");
    ASSERT_NE(s, nullptr);
    const SyntaxNode* on = s->child[0]->child[0];
    EXPECT_EQ(on->subKind, kStmtOn);
    EXPECT_STREQ(on->child[0]->value.text, "M");
    EXPECT_STREQ(on->child[2]->value.text, "m");

    // The omitted upper bound leaves child[2] null, while the lower one is in child[1].
    s = FirstStatement("a[1,];");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->qualifier, 9);
    EXPECT_NE(s->child[1], nullptr);
    EXPECT_EQ(s->child[2], nullptr);
}

TEST_F(ParserTest, ConstantValues) {
    struct Case {
        const char* text;
        int32_t kind;
        int32_t value;
    };
    // The numbers beyond 32 bits are expected to stay at the largest signed value. In the first
    // character row the backslash itself reaches the scanner, and the value is that of "x"; the
    // next row holds the single byte 0xE9.
    const Case cases[] = {
        {"0x1F", kConstInt, 0x1F},        {"0xFFFFFFFF", kConstInt, 0x7FFFFFFF},
        {"2147483647", kConstInt, 0x7FFFFFFF}, {"99999999999", kConstInt, 0x7FFFFFFF},
        {"'\\xff'", kConstInt, 'x'},       {"'\xE9'", kConstInt, -23},
        {"'\\n'", kConstInt, 10},          {"true", kConstBool, 1},
        {"false", kConstBool, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyntaxNode* s = FirstStatement(std::string("v = ") + c.text + ";");
        ASSERT_NE(s, nullptr);
        // The statement is an assignment, so child[1] is the constant on its right.
        EXPECT_EQ(s->child[1]->qualifier, c.kind);
        EXPECT_EQ(s->child[1]->value.integer, c.value);
    }
    SyntaxNode* s = FirstStatement("v = 1.5f; w = \"a\\tb\";");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->child[1]->value.real, 1.5f);
    EXPECT_STREQ(s->next->child[1]->value.text, "a\tb");
}

TEST_F(ParserTest, StackOverflowAndOverLongLiterals) {
    Parsed p = Parse("class A { void F(void) { x = " + std::string(10001, '(') + " } };");
    EXPECT_EQ(p.result, 2);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0], "t.gs(1) : parser stack overflow, line 1");

    // With its quotes this literal takes 2048 characters and is to be refused; the one below takes
    // 2042 and is to pass.
    p = Parse("class A { string s = \"" + std::string(2046, 'x') + "\"; };");
    EXPECT_EQ(p.result, 1);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0], "t.gs(1) : parse error, line 1");
    p = Parse("class A { string s = \"" + std::string(2040, 'x') + "\"; };");
    EXPECT_EQ(p.result, 0);
}

} // namespace
