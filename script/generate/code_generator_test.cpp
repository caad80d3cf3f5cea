// Statements and declarations through the whole compiler: the code of each function, its
// tables, jumps, line records and slot lists, and the class units.
#include <string>

#include "script/generate/generator_test_fixture.h"

namespace {

std::vector<uint8_t> Code(GSCompiler::GSCFunction* f) {
    if (!f) return {};
    return std::vector<uint8_t>(f->code.Data(), f->code.Data() + f->code.Length());
}

std::vector<uint32_t> Slots(const CodeBuffer& list) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i + 4 <= list.Length(); i += 4) {
        const uint8_t* p = list.Data() + i;
        out.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    return out;
}

class StatementCodeTest : public GeneratorTest {
protected:
    // The code of F in a class W with the given members and function text.
    std::vector<uint8_t> CodeOfF(const std::string& function, const char* key, const std::string& members = "") {
        if (Build("class W {\n" + members + function + "\n};\n") != 0) {
            ADD_FAILURE() << function << ": " << (lines.empty() ? std::string("build failed") : lines[0]);
            return {};
        }
        GSCompiler::GSCFunction* f = Function("W", key);
        EXPECT_NE(f, nullptr) << key;
        if (f) {
            EXPECT_EQ(f->depth, 0) << function;
        }
        return Code(f);
    }
};

TEST_F(StatementCodeTest, LoopsConditionsAndJumps) {
    struct Case {
        const char* function;
        const char* key;
        Bytes code;
    } cases[] = {
        // a for without condition pushes 1; the break jumps to the end through its label
        {"void F(void) { int x; for (x = 0; ; x++) { break; } }", "::F()",
         Bytes().Op(10).Op16(33, 1).Op(11).Op32(44, 29).Op32(43, 29).Op16(31, 1).Op(39).Op(6).Op16(33, 1).Op(37)
             .Op32(43, 4).Op(109)},
        {"void F(int p) { while (p) { p--; continue; } }", "::F(int)",
         Bytes().Op16(31, 1).Op32(44, 27).Op16(31, 1).Op(39).Op(7).Op16(33, 1).Op(37).Op32(43, 0).Op32(43, 0).Op(109)},
        {"void F(int p) { if (p) p = 1; else p = 2; }", "::F(int)",
         Bytes().Op16(31, 1).Op32(44, 17).Op(11).Op16(33, 1).Op32(43, 25).Op32(30, 2).Op16(33, 1).Op(109)},
        // a reference condition is made a bool first
        {"void F(object o) { if (o) o = null; }", "::F(object)",
         Bytes().Op16(32, 1).Op(93).Op32(44, 13).Op(10).Op16(35, 1).Op(109)},
        // goto forward and backward
        {"void F(int p) { goto fwd; back: p = 1; fwd: p = 2; if (p) goto back; }", "::F(int)",
         Bytes().Op32(43, 9).Op(11).Op16(33, 1).Op32(30, 2).Op16(33, 1).Op16(31, 1).Op32(44, 30).Op32(43, 5).Op(109)},
        // a return of a void call: the call, then a plain return
        {"void V(void) { } void F(void) { return V(); }", "::F()", Bytes().Op16(32, 0).Call(94, 0, 0).Op(109)},
        {"int F(int p) { return p; }", "::F(int)", Bytes().Op16(31, 1).Op(110)},
        {"string F(string s) { return s; }", "::F(string)", Bytes().Op16(32, 1).Op(111)},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(CodeOfF(c.function, c.key)), Hex(c.code.bytes)) << c.function;
}

TEST_F(StatementCodeTest, SwitchTablesAreSortedAndTellTheDefaultByItsNode) {
    struct Case {
        const char* function;
        Bytes code;
    } cases[] = {
        {"void F(int p) { switch (p) { case 3: p = 1; case 1: break; default: p = 2; } }",
         Bytes().Op16(31, 1).Op(113).U16(2).U32(1).U32(3).U32(30).U32(26).U32(35).Op(11).Op16(33, 1).Op32(43, 43)
             .Op32(30, 2).Op16(33, 1).Op(109)},
        // a case with the default's own value is still a case
        {"void F(int p) { switch (p) { default: p = 2; case 2147483647: p = 1; } }",
         Bytes().Op16(31, 1).Op(113).U16(1).U32(0x7FFFFFFF).U32(26).U32(18).Op32(30, 2).Op16(33, 1).Op(11)
             .Op16(33, 1).Op(109)},
        // the inner break leaves the inner switch; the tables do not mix
        {"void F(int p) { switch (p) { case 1: switch (p) { case 2: break; default: ; } break; default: ; } }",
         Bytes().Op16(31, 1).Op(113).U16(1).U32(1).U32(18).U32(46).Op16(31, 1).Op(113).U16(1).U32(2).U32(36)
             .U32(41).Op32(43, 41).Op32(43, 46).Op(109)},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(CodeOfF(c.function, "::F(int)")), Hex(c.code.bytes)) << c.function;
}

TEST_F(StatementCodeTest, WaitTablesAndOnBranches) {
    // Two branches: only the second starts with a jump to the end; ids in source order.
    EXPECT_EQ(Hex(CodeOfF("void F(void) { object msg; wait() { on \"A\", \"B\": ; on \"C\", \"D\", msg: break; } }",
                          "::F()")),
              Hex(Bytes().Op(112).U16(2).U16(0).U16(1).U16(2).U16(3).U32(19).U32(25).Op(38).Op32(43, 33)
                      .Op16(35, 1).Op32(43, 33).Op(109).bytes));
    // An on outside any wait is a wait of its own branch.
    EXPECT_EQ(Hex(CodeOfF("void F(void) { on \"A\", \"B\": ; }", "::F()")),
              Hex(Bytes().Op(112).U16(1).U16(0).U16(1).U32(11).Op(38).Op(109).bytes));
    // A member as the variable: the message waits in a temporary while the object is pushed.
    EXPECT_EQ(Hex(CodeOfF("void F(W w) { on \"A\", \"B\", w.m: ; }", "::F(W)", "public object m;\n")),
              Hex(Bytes().Op(112).U16(1).U16(0).U16(1).U32(11).Op16(33, 2).Op16(32, 1).Op16(31, 2).Op16(101, 2)
                      .Op(109).bytes));
}

TEST_F(StatementCodeTest, FailuresEndTheGenerationWithTheirMessages) {
    struct Case {
        const char* source;
        std::vector<std::string> log;
    } cases[] = {
        {"class W { void F(int p) {\n switch (p) {\n case 1: ;\n case 1: ;\n default: ; } } };\n",
         {"main.gs(3) : case has duplicate value, line 3", "\nInternal Code Generation Error..."}},
        {"class W { void F(void) { goto nowhere; } };\n",
         {"main.gs(1) : no matching label, line 1", "\nInternal Code Generation Error..."}},
        {"class W { void X(int a); };\n", {"Function ::X(int) not implemented", "\nInternal Code Generation Error..."}},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Build(c.source), 0) << c.source;
        EXPECT_EQ(lines, c.log) << c.source;
    }
}

TEST_F(StatementCodeTest, ClassUnitsInitialisersAndSlotLists) {
    ASSERT_EQ(Build("class A { int m; string s; object o; };\n"
                    "class B { int m = 3; string s = \"x\"; native void N(int a); native void N(int a);\n"
                    "  void F(string a, int b, object c) { int x; string y; } };\n"),
              0)
        << lines[0];
    ASSERT_EQ(context.classUnits.Count(), 2);
    GSCompiler::GSCClass* a = Class("A");
    ASSERT_EQ(a, static_cast<GSCompiler::GSCClass*>(context.classUnits.Begin()));   // declaration order
    EXPECT_EQ(a->initialiser.code.Length(), 0);   // no initial values: no return either
    EXPECT_EQ(Slots(a->referenceSlots), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(a->functions.Count(), 0);

    GSCompiler::GSCClass* b = Class("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Hex(CodeOf(b->initialiser)), Hex(Bytes().Op32(30, 3).Op16(105, 2).Op16(73, 0).Op16(106, 3).Op(109).bytes));
    EXPECT_EQ(b->initialiser.depth, 0);
    // One unit per function: the native one twice declared, empty and without lines.
    ASSERT_EQ(b->functions.Count(), 2);
    GSCompiler::GSCFunction* n = Function("B", "::N(int)");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->code.Length(), 0);
    EXPECT_EQ(n->lines.Size(), 0);
    GSCompiler::GSCFunction* f = Function("B", "::F(string,int,object)");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Slots(f->referenceSlots), (std::vector<uint32_t>{1, 3, 5}));   // parameters, then locals
}

TEST_F(StatementCodeTest, ClassLevelTemporariesStartAfterTheObject) {
    ASSERT_EQ(Build("class W { public int v; W w; int q = w.v++; };\n"), 0) << lines[0];
    GSCompiler::GSCClass* w = Class("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Hex(CodeOf(w->initialiser)), Hex(Bytes().Op16(104, 3).Op(40).Op16(97, 2).Op16(34, 1).Op(6).Op16(99, 2)
                                                   .Op16(31, 1).Op16(105, 4).Op(109).bytes));
}

TEST_F(StatementCodeTest, LinesAreSetByTheNodeGivenNotByTheFollowingListMembers) {
    ASSERT_EQ(Build("class W { void F(int p) {\n"
                    "  p = p;\n"       // line 2: the first statement sets its line
                    "  p = p;\n"       // line 3: a following member: only its value's node sets the line
                    "  p++;\n"         // line 4: a name is loaded in place, no node of line 4 is entered
                    "} };\n"),
              0);
    GSCompiler::GSCFunction* f = Function("W", "::F(int)");
    ASSERT_NE(f, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> records;
    for (int32_t i = 0; i < f->lines.Size(); ++i) records.emplace_back(f->lines[i].codeOffset, f->lines[i].sourceLine);
    // 0: 31 1, 3: 33 1 | 6: 31 1, 9: 33 1 | 12: 31 1 39 6 33 1 37 | 21: 109
    EXPECT_EQ(records, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {6, 3}}));
}

} // namespace

namespace {

// The analysis corpus's valid script gets its code.
TEST(GeneratorCorpus, TheValidAnalysisScriptGenerates) {
    const std::string corpus = std::string(KORVAL_SOURCE_DIR) + "/script/testdata/semantic";
    IncludeSearchList().ClearAndDelete();
    IncludeSearchList().PushBack(new IncludePath{corpus, Vex::PString()});
    CompileLog log;
    CompilerContext context;
    EXPECT_EQ(BuildScriptLibrary("accepted.gs", context, log), 0);
    EXPECT_EQ(log.TakeLine(), nullptr);
    EXPECT_GT(context.classUnits.Count(), 0);
    context.Reset();
    IncludeSearchList().ClearAndDelete();
}

} // namespace
