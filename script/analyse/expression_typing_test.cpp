// What typing leaves in the tree: folded constants, inserted argument casts, the chosen
// overload, define constants in place of names, slots and the appended return.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "script/analyse/analysis_flags.h"
#include "script/analyse/expression_tables.h"
#include "script/analyse/semantic_check.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/compiler_context.h"
#include "script/parse/script_parser.h"
#include "script/parse/syntax_node.h"
#include "script/scan/flex_lexer.h"
#include "script/symbols/symbol.h"
#include "script/types/type_names.h"

namespace {

// Runs a script text through scanner, parser and semantic check, then lets the test walk the typed
// tree by class, function and statement number. A test may call Analyse repeatedly, as the folding
// cases do, so nodes have to be fetched again after each call.
class ExpressionTypingTest : public ::testing::Test {
protected:
    // Parses and analyses text as the main file; answers its error count.
    int32_t Analyse(const std::string& text) {
        // Symbols and arena are initialised on each call, so declarations of an earlier text, such
        // as the class A of every folding case, do not collide with the new ones.
        context_.symbols.Init();
        arena_.Init(nullptr, &log_);
        arena_.fileName = "t.gs";
        yyFlexLexer scanner(text.data(), text.size());
        ActiveScanner() = &scanner;
        CurrentArena() = &arena_;
        const int parsed = yyparse();
        // The scanner is a local object, so the global pointer to it must be cleared before this
        // function returns.
        ActiveScanner() = nullptr;
        EXPECT_EQ(parsed, 0) << text;
        // Starts the count at zero again, so that the analysis is judged by its own errors.
        arena_.errorCount = 0;
        // A text that did not parse answers -1, which fails the callers' comparison with 0 as
        // well.
        const int32_t errors = parsed == 0 ? CheckScriptSemantics(context_, arena_.root, false) : -1;
        CurrentArena() = nullptr;
        lines_.clear();
        while (const char* line = log_.TakeLine()) lines_.push_back(line);
        return errors;
    }
    // The class declaration of that name among the file's top-level declarations.
    SyntaxNode* Class(const char* name) {
        for (SyntaxNode* n = arena_.root; n; n = n->next) {
            // A class declaration keeps its name node in child 0 and its member list in child 2,
            // which Body walks.
            if (n->subKind == kDeclClass && std::strcmp(n->child[0]->value.text, name) == 0) return n;
        }
        return nullptr;
    }
    // The body of a class's function definition.
    SyntaxNode* Body(const char* klass, const char* function) {
        SyntaxNode* c = Class(klass);
        for (SyntaxNode* m = c ? c->child[2] : nullptr; m; m = m->next) {
            // Function declarations hold the name in child 1 and the body in child 3. The first
            // function of that name wins, so overloads can't be told apart here.
            if (m->subKind == kDeclFunction && std::strcmp(m->child[1]->value.text, function) == 0) return m->child[3];
        }
        return nullptr;
    }
    // The n-th statement of a function body.
    SyntaxNode* Statement(const char* klass, const char* function, int n) {
        SyntaxNode* body = Body(klass, function);
        SyntaxNode* s = body ? body->child[0] : nullptr;
        // Counts from zero and ends at null when the body has fewer statements, which the tests
        // use to show that nothing was appended.
        for (; s && n > 0; --n) s = s->next;
        return s;
    }

    CompileLog log_;
    CompilerArena arena_;
    CompilerContext context_;
    // Messages taken from the log after the latest Analyse, printed when a test fails.
    std::vector<std::string> lines_;
};

TEST_F(ExpressionTypingTest, ConstantOperatorsFold) {
    struct Case {
        const char* expression;
        int32_t kind;     // constant kind, or -1: left unfolded
        int32_t type;     // the node's type either way
        int32_t integer;  // for bool and int results
        float real;       // for float results
    };
    // Integer division drops the fraction, so -7 / 2 is -3 and not -4. In the mixed bit expression
    // 6 & 3 gives 2 and 8 ^ 1 gives 9, and 2 | 9 is 11. INT_MIN is written as -2147483647 - 1,
    // because 2147483648 itself does not fit into an int.
    const Case cases[] = {
        {"65536 * 65536", kConstInt, kTypeInt, 0, 0},   // 32-bit wrap-around
        {"2147483647 + 1", kConstInt, kTypeInt, INT_MIN, 0},
        {"-(-2147483647 - 1)", kConstInt, kTypeInt, INT_MIN, 0},
        {"7 / 2.0", kConstFloat, kTypeFloat, 0, 3.5f},
        {"7 % 2", kConstInt, kTypeInt, 1, 0},
        {"-7 / 2", kConstInt, kTypeInt, -3, 0},
        {"7.5 % 2", kConstFloat, kTypeFloat, 0, 1.5f},
        {"1 << 33", kConstInt, kTypeInt, 2, 0},         // shift count modulo 32
        {"-8 >> 1", kConstInt, kTypeInt, -4, 0},        // the sign is kept
        {"~5", kConstInt, kTypeInt, -6, 0},
        {"6 & 3 | 8 ^ 1", kConstInt, kTypeInt, 11, 0},
        {"(-2147483647 - 1) / -1", kConstInt, kTypeInt, INT_MIN, 0},
        {"(-2147483647 - 1) % -1", kConstInt, kTypeInt, 0, 0},
        {"7 / 0", -1, kTypeInt, 0, 0},                  // no value to fold into
        {"7 % 0", -1, kTypeInt, 0, 0},
        {"!0", kConstBool, kTypeBool, 1, 0},
        {"!2.5", kConstBool, kTypeBool, 0, 0},
        {"!\"text\"", -1, kTypeBool, 0, 0},
        {"\"a\" + 1", -1, kTypeString, 0, 0},
        {"\"a\" == \"a\"", -1, kTypeBool, 0, 0},
        {"1 < 2.5", kConstBool, kTypeBool, 1, 0},
        {"3 >= 4", kConstBool, kTypeBool, 0, 0},
        {"true == 1", kConstBool, kTypeBool, 1, 0},
        {"2 and 0", kConstBool, kTypeBool, 0, 0},
        {"0.0 or 0", kConstBool, kTypeBool, 0, 0},
        {"-0.0 or 0", kConstBool, kTypeBool, 1, 0},     // a float counts by its bit pattern
        {"\"\" and 1", kConstBool, kTypeBool, 1, 0},    // a string constant as non-zero
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Analyse(std::string("class A { void F(void) { ") + c.expression + "; } };"), 0) << c.expression;
        const SyntaxNode* e = Statement("A", "F", 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, c.type) << c.expression;
        if (c.kind < 0) {
            // An operator that can't be folded still gets its result type, checked above, but
            // stays an operator node.
            EXPECT_EQ(e->subKind, kExprOperator) << c.expression;
            continue;
        }
        ASSERT_EQ(e->subKind, kExprConstant) << c.expression;
        EXPECT_EQ(e->qualifier, c.kind) << c.expression;
        // A folded node becomes a constant itself and must have let go of its operands.
        EXPECT_EQ(e->child[0], nullptr) << c.expression;
        // The constant's kind decides which value field is read. Exact float comparison works
        // because 3.5 and 1.5 have exact binary forms.
        if (c.kind == kConstFloat) EXPECT_EQ(e->value.real, c.real) << c.expression;
        else EXPECT_EQ(e->value.integer, c.integer) << c.expression;
    }
}

// Covers the three outcomes for an argument: a float constant for a float parameter stays as it
// is, an int constant gets a cast to float, and a Derived object gets a cast to Base.
TEST_F(ExpressionTypingTest, ArgumentCastsTakeTheArgumentsPlaceInTheList) {
    ASSERT_EQ(Analyse("class Base {}; class Derived isclass Base {};\n"
                      "class C { void K(float a, float b, Base c) { }\n"
                      "  void F(void) { Derived d; K(2.0, 1, d); } };"),
              0)
        << (lines_.empty() ? "" : lines_[0]);
    // Statement 0 is the declaration of d, so the call is statement 1.
    SyntaxNode* call = Statement("C", "F", 1);
    ASSERT_EQ(call->subKind, kExprCall);
    SyntaxNode* first = call->child[1];
    ASSERT_EQ(first->subKind, kExprConstant);   // already a float: no cast
    SyntaxNode* second = first->next;
    ASSERT_EQ(second->subKind, kExprOperator);
    EXPECT_EQ(second->qualifier, kOpCast);
    EXPECT_EQ(second->type, kTypeFloat);
    // The cast takes over the argument's sibling links: its back link leads to the argument before
    // it.
    EXPECT_EQ(second->back, first);
    EXPECT_EQ(second->child[0]->subKind, kExprConstant);
    EXPECT_EQ(second->child[0]->value.integer, 1);
    // The wrapped argument is cut out of the list. If it kept its next link, the third argument
    // would be reachable from below the cast too.
    EXPECT_EQ(second->child[0]->next, nullptr);
    EXPECT_EQ(second->child[0]->back, second);
    EXPECT_EQ(second->child[1]->kind, kNodeDeclaration);
    // The cast's second child is a type declaration with the type code in its qualifier; for a
    // class it also holds a name node, checked on the third argument.
    EXPECT_EQ(second->child[1]->qualifier, kTypeFloat);
    SyntaxNode* third = second->next;
    ASSERT_EQ(third->qualifier, kOpCast);   // Derived to Base changes the class
    EXPECT_EQ(third->back, second);
    EXPECT_STREQ(third->className, "Base");
    ASSERT_NE(third->child[1]->child[0], nullptr);
    EXPECT_STREQ(third->child[1]->child[0]->value.text, "Base");
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(call->type, kTypeVoid);
    EXPECT_EQ(call->value.word, 4u);   // the slot counter: 1 plus three parameters
}

// K(1, 1) needs exactly one int to float conversion with either overload, so cost can't decide and
// the order of collection does.
TEST_F(ExpressionTypingTest, OverloadsWithEqualCostGoToTheFirstCandidate) {
    ASSERT_EQ(Analyse("class C { public int K(float a, int b) { return 1; } public int K(int a, float b) { return 2; }\n"
                      "  public int E(int a) { return 3; } public int E(float a) { return 4; }\n"
                      "  void F(void) { K(1, 1); E(1.5); } };"),
              0);
    auto* klass = static_cast<GSCompiler::GSClassSymbol*>(context_.symbols.LookupGlobal("C"));
    ASSERT_NE(klass, nullptr);
    GSCompiler::GSFunctionSymbol* found[4] = {};
    // Asks for the candidates the way the call check does, so the test follows the real collection
    // order and does not assume that of the source text.
    ASSERT_EQ(GSCompiler::GSClassSymbol::CollectFunctions(klass, "K", found, 4, 2, true), 2);
    uint16_t firstSlot = 0;
    ASSERT_EQ(GetMemberSlot(found[0], klass, firstSlot), 0);
    SyntaxNode* call = Statement("C", "F", 0);
    EXPECT_EQ(call->slot, firstSlot);
    // Whichever came first, exactly one argument got a cast, at the position it needs one.
    const bool firstIsFloatInt = std::strcmp(found[0]->name, "::K(float,int)") == 0;
    // With K(float,int) chosen the first argument is cast and the second is not; with K(int,float)
    // it is the other way round.
    EXPECT_EQ(call->child[1]->subKind == kExprOperator, firstIsFloatInt);
    EXPECT_EQ(call->child[1]->next->subKind == kExprOperator, !firstIsFloatInt);

    // An exact match wins over one that needs a conversion, and gets no cast.
    SyntaxNode* exact = Statement("C", "F", 1);
    // E(1.5) matches E(float) at cost 0, while E(int) would need a conversion, so the slot must be
    // that of E(float).
    auto* e = static_cast<GSCompiler::GSFunctionSymbol*>(GSCompiler::GSClassSymbol::FindMember("::E(float)", klass, true));
    ASSERT_NE(e, nullptr);
    uint16_t slot = 0;
    ASSERT_EQ(GetMemberSlot(e, klass, slot), 0);
    EXPECT_EQ(exact->slot, slot);
    EXPECT_EQ(exact->child[1]->subKind, kExprConstant);
}

TEST_F(ExpressionTypingTest, NamesBecomeConstantsOrSlots) {
    ASSERT_EQ(Analyse("static class Lib { public define float Half = 1; public define string Name = 7;\n"
                      "  public define int Whole = -2.75; public define bool On = 3; public int level; };\n"
                      "class C { define int Size = 3 * 4; int member;\n"
                      "  void F(int a, int b) { int c; Lib.Half; Lib.Name; Lib.Whole; Lib.On; Size; c; b; member;"
                      " Lib.level; } };"),
              0)
        << (lines_.empty() ? "" : lines_[0]);
    struct Expect {
        int n;
        int32_t kind;
        int32_t type;
    };
    const Expect constants[] = {{1, kConstFloat, kTypeFloat}, {2, kConstString, kTypeString}, {3, kConstInt, kTypeInt},
                                {4, kConstBool, kTypeBool},   {5, kConstInt, kTypeInt}};
    // The numbers start at 1 because statement 0 is the declaration of c; 1 to 5 are the define
    // names in the order F mentions them.
    for (const Expect& x : constants) {
        const SyntaxNode* s = Statement("C", "F", x.n);
        ASSERT_EQ(s->subKind, kExprConstant) << x.n;
        EXPECT_EQ(s->qualifier, x.kind) << x.n;
        EXPECT_EQ(s->type, x.type) << x.n;
    }
    // Each value converted to its constant's own type.
    EXPECT_EQ(Statement("C", "F", 1)->value.real, 1.0f);
    EXPECT_STREQ(Statement("C", "F", 2)->value.text, "7");
    // Conversion to int cuts off the fraction, so -2.75 gives -2. Below, the bool made from 3 is
    // stored as 1, and Size is the folded 3 * 4.
    EXPECT_EQ(Statement("C", "F", 3)->value.integer, -2);
    EXPECT_EQ(Statement("C", "F", 4)->value.integer, 1);
    EXPECT_EQ(Statement("C", "F", 5)->value.integer, 12);

    const SyntaxNode* local = Statement("C", "F", 6);
    EXPECT_EQ(local->slot, 3);   // after the object itself and the two parameters
    EXPECT_TRUE(local->flags & kFlagLValue);
    // The object has slot 0, a has 1 and b has 2, which puts the local c at 3.
    EXPECT_EQ(Statement("C", "F", 7)->slot, 2);
    const SyntaxNode* member = Statement("C", "F", 8);
    EXPECT_TRUE(member->flags & kFlagLValue);
    EXPECT_EQ(member->type, kTypeInt);
    const SyntaxNode* through = Statement("C", "F", 9);
    // level is a variable and no define, so the member operator stays in the tree instead of
    // turning into a constant.
    EXPECT_EQ(through->qualifier, kOpMember);
    EXPECT_TRUE(through->flags & kFlagLValue);
    EXPECT_TRUE(through->child[0]->flags & kFlagStatic);   // a static class reference
    EXPECT_STREQ(through->child[0]->className, "Lib");
}

TEST_F(ExpressionTypingTest, VoidBodiesGetTheirReturnAndPrototypesHandOverTheirSymbol) {
    ASSERT_EQ(Analyse("class C { void E(void) { } void F(int a) { a = 1; } void G(void) { return; }\n"
                      "  int P(int a); int P(int a); int Q(int a); int Q(int a) { return a; } };"),
              0);
    // The body of E was empty, so its first statement can only be the appended return.
    const SyntaxNode* appended = Body("C", "E")->child[0];
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->subKind, kStmtReturn);
    // The assignment is statement 0, and the appended return follows it with no value in child 0.
    const SyntaxNode* last = Statement("C", "F", 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->subKind, kStmtReturn);
    EXPECT_EQ(last->child[0], nullptr);
    EXPECT_EQ(Statement("C", "G", 1), nullptr);   // ended with its own return already

    auto* klass = static_cast<GSCompiler::GSClassSymbol*>(context_.symbols.LookupGlobal("C"));
    GSCompiler::GSSymbol* p = GSCompiler::GSClassSymbol::FindMember("::P(int)", klass, true);
    GSCompiler::GSSymbol* q = GSCompiler::GSClassSymbol::FindMember("::Q(int)", klass, true);
    ASSERT_TRUE(p && q);
    // P was declared twice and never defined, so the mark stays; the body of Q removes it from the
    // symbol its prototype had made.
    EXPECT_TRUE(p->flags & kSymbolPrototypeOnly);
    EXPECT_FALSE(q->flags & kSymbolPrototypeOnly);
    // One slot for the object plus one for the parameter a.
    EXPECT_EQ(static_cast<GSCompiler::GSFunctionSymbol*>(q)->slotCounter, 2);
    // Seven declarations leave five symbols, because the repeated P and the defined Q each share
    // one.
    EXPECT_EQ(klass->ownFunctions, 5);   // one symbol for each name and parameter list
}

} // namespace
