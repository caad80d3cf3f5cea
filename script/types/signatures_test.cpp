/*
 * Checks the texts of types, specifiers and operators, the signatures built from function nodes,
 * and the rules for matching types and naming callees. Trees are put together by hand through
 * Nodes, so no parser runs. Type texts go to ParseTypeName, and parameter types come back from the
 * walk, through the one buffer behind Scratch(), so a test must read or copy it before the next
 * call that writes there.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "script/memory/scratch_name.h"
#include "script/parse/syntax_node.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

namespace {

// Nodes on the heap of the test, zeroed like the arena's.
class Nodes {
public:
    SyntaxNode* Make(int32_t kind, int32_t subKind) {
        // A deque doesn't move its elements when it grows at the end, so nodes handed out earlier
        // stay valid while a tree is built.
        SyntaxNode& n = store_.emplace_back();
        n = SyntaxNode{};
        n.kind = kind;
        n.subKind = subKind;
        // Zero would already mean something here: it is the code of void and of operator "--".
        n.qualifier = -1;
        n.type = kTypeNone;
        return &n;
    }
    SyntaxNode* Type(int32_t code, const char* className = nullptr) {
        SyntaxNode* t = Make(kNodeDeclaration, kDeclType);
        t->qualifier = t->type = code;
        t->className = className;
        return t;
    }
    SyntaxNode* Name(const char* text) {
        SyntaxNode* n = Make(kNodeDeclaration, kDeclName);
        n->value.text = text;
        return n;
    }
    // A definition with the given return type and parameter types.
    SyntaxNode* Function(SyntaxNode* returnType, const char* name, std::vector<SyntaxNode*> parameterTypes) {
        SyntaxNode* f = Make(kNodeDeclaration, kDeclFunction);
        f->child[0] = returnType;
        f->child[1] = Name(name);
        // link points at the pointer to fill next: first child[2], then the next field of the
        // parameter just added. This keeps the parameters in order and needs no special case for
        // the first.
        SyntaxNode** link = &f->child[2];
        for (SyntaxNode* type : parameterTypes) {
            SyntaxNode* p = Make(kNodeDeclaration, kDeclParameter);
            p->child[0] = type;
            p->child[1] = Name("p");
            *link = p;
            link = &p->next;
        }
        return f;
    }

private:
    std::deque<SyntaxNode> store_;
};

TEST(TypeNames, CodesTextsAndParsingBack) {
    const char* expected[] = {"void",   "bool",  "int",     "float",    "string",   "object", "void[]",
                              "bool[]", "int[]", "float[]", "string[]", "object[]", "",       "null"};
    for (int32_t code = 0; code <= 13; ++code) {
        EXPECT_STREQ(GetTypeName(code), expected[code]) << code;
        // ParseTypeName compares with codes 0 to 11 and "null" only, so the text of code 12 can't
        // be read back as 12.
        if (code == 12) continue;
        Scratch().Set(expected[code]);
        EXPECT_EQ(ParseTypeName(), code) << code;
    }
    EXPECT_STREQ(GetTypeName(14), "illegal type");
    EXPECT_STREQ(GetTypeName(-1), "illegal type");

    // No table text equals "Valve[]", so the brackets decide: the code is 11 and the buffer is cut
    // from 7 characters to 5.
    Scratch().Set("Valve[]");
    EXPECT_EQ(ParseTypeName(), 11);
    EXPECT_STREQ(Scratch().c_str(), "Valve");
    Scratch().Set("Valve");
    EXPECT_EQ(ParseTypeName(), 5);
    EXPECT_STREQ(Scratch().c_str(), "Valve");
}

TEST(TypeNames, SpecifiersAndOperators) {
    EXPECT_STREQ(FormatSpecifiers(0x1 | 0x8), "public final ");
    EXPECT_STREQ(FormatSpecifiers(0xFF), "public native static final thread constructor game define ");
    EXPECT_STREQ(FormatSpecifiers(0x80000000u), "");
    // Some texts stand for two codes, such as "--" for 0 and 7, so a text can't be turned back
    // into its operator. Code 34 is the last in the table and 35 the first outside it.
    const std::vector<std::pair<int32_t, const char*>> ops = {
        {0, "--"}, {7, "--"}, {8, "++"}, {9, "[,]"}, {15, "+"}, {28, "and"}, {29, "or"}, {34, "new"}, {35, ""}, {-1, ""}};
    for (const auto& [op, text] : ops) EXPECT_STREQ(GetOperatorName(op), text) << op;
}

TEST(Signatures, KeyAndFullSignatureUseClassNames) {
    Nodes n;
    SyntaxNode* pour = n.Function(n.Type(kTypeVoid), "Pour", {n.Type(kTypeInt), n.Type(kTypeObject, "Valve")});
    std::string out;
    // The first flag adds the return type as "$void@", the second writes class names instead of
    // "object". Without a class the signature begins with "::".
    ASSERT_TRUE(MangleFunctionName(nullptr, pour, out, false, true));
    EXPECT_EQ(out, "::Pour(int,Valve)");
    ASSERT_TRUE(MangleFunctionName("Pump", pour, out, true, true));
    EXPECT_EQ(out, "$void@Pump::Pour(int,Valve)");
    ASSERT_TRUE(MangleFunctionName(nullptr, pour, out, false, false));
    EXPECT_EQ(out, "::Pour(int,object)");

    // Arrays of a class and a return type of a class are written by their class name.
    SyntaxNode* fill = n.Function(n.Type(kTypeObject, "Tank"), "Fill", {n.Type(kTypeObjectArray, "Valve")});
    ASSERT_TRUE(MangleFunctionName("Pump", fill, out, true, true));
    EXPECT_EQ(out, "$Tank@Pump::Fill(Valve[])");
    // 3 + 6 = 9, the code of "float[]".
    SyntaxNode* none = n.Function(n.Type(kTypeFloat + kTypeArrayOffset), "Read", {});
    ASSERT_TRUE(MangleFunctionName("Gauge", none, out, true, true));
    EXPECT_EQ(out, "$float[]@Gauge::Read()");

    SyntaxNode* prototype = n.Function(n.Type(kTypeBool), "Open", {});
    prototype->subKind = kDeclPrototype;
    EXPECT_TRUE(MangleFunctionName(nullptr, prototype, out, false, true));
    EXPECT_EQ(out, "::Open()");
    // The old text shows that a refused node empties out rather than leaving it alone.
    out = "stale";
    EXPECT_FALSE(MangleFunctionName(nullptr, n.Make(kNodeDeclaration, kDeclClass), out, false, true));
    EXPECT_EQ(out, "");
}

TEST(Signatures, ParameterWalkOverAKey) {
    std::vector<std::string> seen;
    int32_t pos = 0;
    // pos carries the walk from one call to the next and becomes -1 when no parameter is left.
    // Each type found is left in the scratch buffer, hence the copy into seen.
    for (bool ok = FirstParameterType(pos, "::Pour(int,Valve[],string)"); ok; ok = NextParameterType(pos, "::Pour(int,Valve[],string)")) {
        seen.emplace_back(Scratch().c_str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"int", "Valve[]", "string"}));
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(FirstParameterType(pos, "::Open()"));
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(FirstParameterType(pos, "no parameters"));
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(NextParameterType(pos, "::Open()"));
}

TEST(Signatures, TypesMatchRules) {
    Nodes n;
    struct Case {
        SyntaxNode* a;
        SyntaxNode* b;
        bool match;
    };
    // Class names count between two plain objects, where a named one doesn't match an unnamed one,
    // but not between object arrays: Valve[] matches Pump[]. Null matches an object from either
    // side, yet not an object array.
    const std::vector<Case> cases = {
        {n.Type(kTypeObject, "Valve"), n.Type(kTypeObject), false},
        {n.Type(kTypeObject), n.Type(kTypeNull), true},
        {n.Type(kTypeNull), n.Type(kTypeObject, "Valve"), true},
        {n.Type(kTypeObject, "Valve"), n.Type(kTypeObject, "Valve"), true},
        {n.Type(kTypeObject, "Valve"), n.Type(kTypeObject, "Pump"), false},
        {n.Type(kTypeObject), n.Type(kTypeObject), true},
        {n.Type(kTypeObjectArray, "Valve"), n.Type(kTypeObjectArray, "Pump"), true},
        {n.Type(kTypeInt), n.Type(kTypeFloat), false},
        {n.Type(kTypeNull), n.Type(kTypeObjectArray), false},
        {n.Type(kTypeString), n.Type(kTypeString), true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(TypesMatch(cases[i].a, cases[i].b), cases[i].match) << i;
        // The same rules must hold when the first type is given as a class name and a code instead
        // of a node.
        EXPECT_EQ(TypeMatchesNode(cases[i].a->className, cases[i].a->type, cases[i].b), cases[i].match) << i;
    }
}

TEST(Signatures, CalleeNamesAndDiscardedValues) {
    Nodes n;
    SyntaxNode* call = n.Make(kNodeExpression, kExprCall);
    call->child[0] = n.Make(kNodeExpression, kExprIdentifier);
    call->child[0]->value.text = "Open";
    EXPECT_STREQ(GetCalleeName(call), "Open");

    SyntaxNode* member = n.Make(kNodeExpression, kExprOperator);
    // Operator 2 is ".", so the callee's name is taken from the member on its right, child[1].
    member->qualifier = 2;
    member->child[1] = n.Make(kNodeExpression, kExprMember);
    member->child[1]->value.text = "Close";
    call->child[0] = member;
    EXPECT_STREQ(GetCalleeName(call), "Close");

    member->qualifier = 15;   // any other operator names nothing
    EXPECT_EQ(GetCalleeName(call), nullptr);
    EXPECT_EQ(GetCalleeName(n.Make(kNodeStatement, kStmtBlock)), nullptr);

    SyntaxNode* e = n.Make(kNodeExpression, kExprIdentifier);
    // Without kFlagValueDiscarded the node is left unchanged; with it, kFlagDropValue is added and
    // the first flag stays.
    EXPECT_FALSE(FlagDiscardedValue(e));
    EXPECT_EQ(e->flags, 0u);
    e->flags = kFlagValueDiscarded;
    EXPECT_TRUE(FlagDiscardedValue(e));
    EXPECT_EQ(e->flags, kFlagValueDiscarded | kFlagDropValue);
}

} // namespace
