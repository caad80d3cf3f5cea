// Expression code through the whole compiler: each snippet is the body of one function, whose
// code must be the expected bytes followed by the appended return.
#include <string>

#include "script/generate/generator_test_fixture.h"

namespace {

// Slots: me 0, p 1, s 2, then the locals in order; members from 2.
const char* const kClasses =
    "class O { public int v; public string w; public int[] e; public void G(int a, int b) { } public int H(void) { return 1; } };\n"
    "class K {\n"
    "  int m; string ms; O o; object mo;\n"
    "  void F(int p, string s) {\n"
    "    int x; int y; string t; bool c; object a; object b; int[] ia; int[] ib; string[] sa; float f;\n";
//       3      4      5         6       7         8         9        10       11          12
enum { kP = 1, kS = 2, kX = 3, kY = 4, kT = 5, kC = 6, kA = 7, kB = 8, kIa = 9, kIb = 10, kSa = 11, kF = 12 };
// Member o takes slot 4 between ms and mo; it has no constant here, so the cases below write the 4
// out.
enum { kM = 2, kMs = 3, kMo = 5 };

// The expected bytes leave out the closing return (109), because BodyOf strips it before the
// comparison.
struct Case {
    const char* snippet;
    Bytes code;
};

// Runs a table of snippets through the real compiler driver and compares the resulting bytes. Each
// snippet is compiled as the whole body of K::F, so its first instruction lies at offset 0 and
// jump targets can be written as plain numbers.
class ExpressionCodeTest : public GeneratorTest {
protected:
    // Wraps the snippet in kClasses, builds it and returns the code of K::F without its final
    // byte. A failed build or a function that is not found gives an empty vector, so the
    // comparison in Check fails too and names the snippet.
    std::vector<uint8_t> BodyOf(const char* snippet) {
        const std::string source = std::string(kClasses) + "    " + snippet + "\n  }\n};\n";
        if (Build(source) != 0) {
            ADD_FAILURE() << snippet << ": " << (lines.empty() ? std::string("build failed") : lines[0]);
            return {};
        }
        // The key carries the parameter types, so it must change together with the signature of F
        // in kClasses.
        auto* f = Function("K", "::F(int,string)");
        if (!f) return {};
        std::vector<uint8_t> code = CodeOf(*f);
        // The empty test comes first because back() on an empty vector is undefined.
        EXPECT_FALSE(code.empty() || code.back() != 109) << snippet;
        // A depth other than 0 means that the emitter's count of pushes and pops does not balance
        // over the statement.
        EXPECT_EQ(f->depth, 0) << snippet;
        if (!code.empty()) code.pop_back();
        return code;
    }
    void Check(const std::vector<Case>& cases) {
        // Comparing hex text instead of vectors makes a failure print both byte sequences in a
        // readable form. Each case is a separate build, so string ids and temporary slots start
        // afresh.
        for (const Case& c : cases) EXPECT_EQ(Hex(BodyOf(c.snippet)), Hex(c.code.bytes)) << c.snippet;
    }
};

// Each kind of target has a form that pops the stored value and one that keeps it for an outer
// assignment. In x = y = 2 the inner store is 34 (keep) and the outer one 33 (pop). Scalars and
// references have separate opcodes, as 33 and 35 show for locals. The constants 0 and 1 have the
// one-byte forms 10 and 11, while other integers take 30 with four bytes; null shares 10 with 0.
TEST_F(ExpressionCodeTest, EveryRowOfTheStoreTableInPopAndKeepForm) {
    Check({
        // local name
        {"x = 5;", Bytes().Op32(30, 5).Op16(33, kX)},
        {"x = y = 2;", Bytes().Op32(30, 2).Op16(34, kY).Op16(33, kX)},
        {"a = null;", Bytes().Op(10).Op16(35, kA)},
        {"a = b = null;", Bytes().Op(10).Op16(36, kB).Op16(35, kA)},
        // member name
        {"m = 1;", Bytes().Op(11).Op16(105, kM)},
        {"x = m = 1;", Bytes().Op(11).Op16(107, kM).Op16(33, kX)},
        {"mo = null;", Bytes().Op(10).Op16(106, kMo)},
        {"a = mo = null;", Bytes().Op(10).Op16(108, kMo).Op16(35, kA)},
        // "." (v is slot 2 of O, w slot 3)
        {"o.v = 1;", Bytes().Op16(104, 4).Op(11).Op16(99, 2)},
        {"x = o.v = 1;", Bytes().Op16(104, 4).Op(11).Op16(100, 2).Op16(33, kX)},
        {"o.w = t;", Bytes().Op16(104, 4).Op16(32, kT).Op(77).Op16(101, 3)},
        {"t = o.w = t;", Bytes().Op16(104, 4).Op16(32, kT).Op(77).Op16(102, 3).Op16(35, kT)},
        // "[]" on a string and on arrays
        {"s[1] = 2;", Bytes().Op16(32, kS).Op(11).Op32(30, 2).Op(80)},
        {"x = s[1] = 2;", Bytes().Op16(32, kS).Op(11).Op32(30, 2).Op(81).Op16(33, kX)},
        {"ia[1] = 2;", Bytes().Op16(32, kIa).Op(11).Op32(30, 2).Op(61)},
        {"x = ia[1] = 2;", Bytes().Op16(32, kIa).Op(11).Op32(30, 2).Op(62).Op16(33, kX)},
        {"sa[0] = t;", Bytes().Op16(32, kSa).Op(10).Op16(32, kT).Op(77).Op(64)},
        {"t = sa[0] = t;", Bytes().Op16(32, kSa).Op(10).Op16(32, kT).Op(77).Op(65).Op16(35, kT)},
        // "[,]" on a string and on an array; an absent bound is -1
        {"s[1,2] = t;", Bytes().Op16(32, kS).Op(11).Op32(30, 2).Op16(32, kT).Op(77).Op(83)},
        {"t = s[,2] = t;", Bytes().Op16(32, kS).Op32(30, -1).Op32(30, 2).Op16(32, kT).Op(77).Op(84).Op16(35, kT)},
        {"ia[1,] = ib;", Bytes().Op16(32, kIa).Op(11).Op32(30, -1).Op16(32, kIb).Op(70)},
        {"ib = ia[1,2] = ib;", Bytes().Op16(32, kIa).Op(11).Op32(30, 2).Op16(32, kIb).Op(71).Op16(35, kIb)},
    });
}

// Opcode 77 makes the copy when a string is stored. A value read from a variable or made by a cast
// gets it, whereas a constant and the fresh result of a concatenation are stored directly. Arrays
// get no such copy, as ib = ia[1,2] = ib in the store table shows.
TEST_F(ExpressionCodeTest, StringCopiesOnlyFromPlacesCallsAndCasts) {
    Check({
        {"t = \"k\";", Bytes().Op16(73, 0).Op16(35, kT)},   // a constant is not copied
        {"t = s;", Bytes().Op16(32, kS).Op(77).Op16(35, kT)},
        {"t = (string)x;", Bytes().Op16(31, kX).Op(74).Op(77).Op16(35, kT)},
        {"t = s + t;", Bytes().Op16(32, kS).Op16(32, kT).Op(86).Op16(35, kT)},
        {"ms = t;", Bytes().Op16(32, kT).Op(77).Op16(106, kMs)},
    });
}

// A postfix step on a plain name duplicates the old value with 39, stores the new one and leaves
// the old one on top, where 37 drops it if unused. Through "." or "[]" the object, or the array
// and index, are duplicated instead (40 or 41), because the store consumes them again. The old
// value would then be in the way, so x = o.v++ parks it in slot 13, right after f in slot 12, and
// an unused o.v++ gives the same code as ++o.v.
TEST_F(ExpressionCodeTest, IncrementsOfNamesMembersAndElements) {
    Check({
        {"p++;", Bytes().Op16(31, kP).Op(39).Op(6).Op16(33, kP).Op(37)},
        {"++p;", Bytes().Op16(31, kP).Op(6).Op16(33, kP)},
        {"x = --p;", Bytes().Op16(31, kP).Op(7).Op16(34, kP).Op16(33, kX)},
        {"m--;", Bytes().Op16(103, kM).Op(39).Op(7).Op16(105, kM).Op(37)},
        {"x = ++m;", Bytes().Op16(103, kM).Op(6).Op16(107, kM).Op16(33, kX)},
        {"f++;", Bytes().Op16(31, kF).Op(39).Op(25).Op16(33, kF).Op(37)},
        // through "." and "[]": a used old value goes through a temporary (the first after the locals)
        {"o.v++;", Bytes().Op16(104, 4).Op(40).Op16(97, 2).Op(6).Op16(99, 2)},
        {"x = o.v++;", Bytes().Op16(104, 4).Op(40).Op16(97, 2).Op16(34, 13).Op(6).Op16(99, 2).Op16(31, 13).Op16(33, kX)},
        {"ia[x]--;", Bytes().Op16(32, kIa).Op16(31, kX).Op(41).Op(60).Op(7).Op(61)},
        {"y = ia[x]--;",
         Bytes().Op16(32, kIa).Op16(31, kX).Op(41).Op(60).Op16(34, 13).Op(7).Op(61).Op16(31, 13).Op16(33, kY)},
        {"s[0]++;", Bytes().Op16(32, kS).Op(10).Op(41).Op(79).Op(6).Op(80)},
        {"++o.v;", Bytes().Op16(104, 4).Op(40).Op16(97, 2).Op(6).Op16(99, 2)},
        {"x = ++o.v;", Bytes().Op16(104, 4).Op(40).Op16(97, 2).Op(6).Op16(100, 2).Op16(33, kX)},
        {"++ia[0];", Bytes().Op16(32, kIa).Op(10).Op(41).Op(60).Op(6).Op(61)},
        {"x = ++s[0];", Bytes().Op16(32, kS).Op(10).Op(41).Op(79).Op(6).Op(81).Op16(33, kX)},
    });
}

// An int that meets a float is converted by 8 while it is still on top of the stack, so in x * f
// the 8 stands before f is loaded. A comparison takes two opcodes: the first depends on the
// operand type (9 int, 28 float, 85 string, 91 object) and the second on the operator. A float
// constant uses 30 with its raw bits, and 0.0 does not shrink to the short form 10.
TEST_F(ExpressionCodeTest, OperatorsComparisonsAndConversions) {
    // As a 32-bit float 2.5 has the bits 0x40200000, so the operand bytes are 00 00 20 40.
    const float twoAndAHalf = 2.5f;
    Check({
        {"c = s == 5;", Bytes().Op16(32, kS).Op32(30, 5).Op(74).Op(85).Op(12).Op16(33, kC)},
        {"c = p < 2.5;", Bytes().Op16(31, kP).Op(8).OpF(twoAndAHalf).Op(28).Op(52).Op16(33, kC)},
        {"c = a != null;", Bytes().Op16(32, kA).Op(10).Op(91).Op(115).Op16(33, kC)},
        {"c = x >= y;", Bytes().Op16(31, kX).Op16(31, kY).Op(9).Op(55).Op16(33, kC)},
        {"t = \"a\" + 1;", Bytes().Op16(73, 0).Op(11).Op(74).Op(86).Op16(35, kT)},
        {"f = x * f;", Bytes().Op16(31, kX).Op(8).Op16(31, kF).Op(21).Op16(33, kF)},
        {"x = x % y - 7;", Bytes().Op16(31, kX).Op16(31, kY).Op(4).Op32(30, 7).Op(1).Op16(33, kX)},
        {"f = x + 0.0;", Bytes().Op16(31, kX).Op(8).Op32(30, 0).Op(19).Op16(33, kF)},
        {"x = -x << ~y;", Bytes().Op16(31, kX).Op(5).Op16(31, kY).Op(16).Op(17).Op16(33, kX)},
        {"c = !a;", Bytes().Op16(32, kA).Op(92).Op16(33, kC)},
        {"c = !f;", Bytes().Op16(31, kF).Op(29).Op16(33, kC)},
        {"x = (int)f;", Bytes().Op16(31, kF).Op(27).Op16(33, kX)},
        {"x = s.size() + ia.size();", Bytes().Op16(32, kS).Op(78).Op16(32, kIa).Op(58).Op(0).Op16(33, kX)},
        {"t = s[1,];", Bytes().Op16(32, kS).Op(11).Op32(30, -1).Op(82).Op(77).Op16(35, kT)},
        {"ib = ia[,x];", Bytes().Op16(32, kIa).Op32(30, -1).Op16(31, kX).Op(69).Op16(35, kIb)},
        {"t = sa[x];", Bytes().Op16(32, kSa).Op16(31, kX).Op(63).Op(77).Op16(35, kT)},
        {"x = s[x] + ia[y] + o.v;",
         Bytes().Op16(32, kS).Op16(31, kX).Op(79).Op16(32, kIa).Op16(31, kY).Op(60).Op(0).Op16(104, 4).Op16(97, 2).Op(0)
             .Op16(33, kX)},
        {"ia = new int[x];", Bytes().Op16(31, kX).Op(56).Op16(35, kIa)},
        {"sa = new string[2];", Bytes().Op32(30, 2).Op(57).Op16(35, kSa)},
        {"t = new string();", Bytes().Op(72).Op16(35, kT)},
        // a name as the target pushes nothing
        {"ia.copy(ib);", Bytes().Op16(32, kIb).Op(59).Op16(35, kIa)},
        {"t.copy(s);", Bytes().Op16(32, kS).Op(77).Op16(35, kT)},
    });
}

// The operand of 87, 90 and 88 is the class id, not a string id. Ids follow the order of
// declaration in kClasses, so a class inserted before K would change the expected bytes.
TEST_F(ExpressionCodeTest, ClassNamesBecomeClassIds) {
    // O and K are the classes 0 and 1 of the library.
    Check({
        {"c = a.isclass(O);", Bytes().Op16(32, kA).Op16(87, 0).Op16(33, kC)},
        {"o = cast<O> a;", Bytes().Op16(32, kA).Op16(90, 0).Op16(106, 4)},
        {"a = new K();", Bytes().Op16(88, 1).Op16(35, kA)},
    });
}

// Trace of x and a: the load of x fills bytes 0 to 2, the jump 3 to 7, the pop byte 8, the load of
// a 9 to 11 and 93 byte 12, so the jump lands on 13, the store. When it is taken, the left value
// is still on the stack as the result; otherwise 37 removes it before the right side is evaluated.
TEST_F(ExpressionCodeTest, AndOrJumpOverTheRightOperandKeepingTheValue) {
    // left, a gap, a pop, right (93 for a reference); the gap jumps to the end, past the right
    Check({
        {"c = x and a;", Bytes().Op16(31, kX).Op32(46, 13).Op(37).Op16(32, kA).Op(93).Op16(33, kC)},
        {"c = a or c;", Bytes().Op16(32, kA).Op(93).Op32(47, 13).Op(37).Op16(31, kC).Op16(33, kC)},
    });
}

// The object goes first, then the arguments from left to right. A call to a method of the same
// class pushes me from slot 0 as its object, as F(x, t) shows.
TEST_F(ExpressionCodeTest, CallsPushTheObjectAndArgumentsAndBalanceTheDepth) {
    // G and H are slots 0 and 1 of O; an unused value is popped.
    Check({
        {"o.G(x, 2);", Bytes().Op16(104, 4).Op16(31, kX).Op32(30, 2).Call(94, 2, 0)},
        {"o.H();", Bytes().Op16(104, 4).Call(94, 0, 1).Op(37)},
        {"x = o.H();", Bytes().Op16(104, 4).Call(94, 0, 1).Op16(33, kX)},
        {"F(x, t);", Bytes().Op16(32, 0).Op16(31, kX).Op16(32, kT).Call(94, 2, 0)},
    });
    // A second script checks the stack counters rather than the bytes. G(1, 2) needs me and two
    // arguments, which is the peak of 3; H(3) needs only 2, and its unused result has to be popped
    // for the depth to return to 0.
    ASSERT_EQ(Build("class W { void G(int a, int b) { } int H(int a) { return a; } void F(void) {\n"
                    "  G(1, 2);\n  H(3);\n} };\n"),
              0);
    auto* f = Function("W", "::F()");
    // An assertion, not an expectation, because f is dereferenced next.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->depth, 0);
    EXPECT_EQ(f->maxDepth, 3);   // me and two arguments
}


} // namespace
