/*
 * Compares the operator result table and the conversion table with hand-written lists of what the
 * language accepts. The two Expect helpers walk all 14 type codes, or all 196 pairs of them, and
 * want kTypeUnset for whatever the list leaves out, so a table that accepts too much fails just
 * like one that accepts too little. Lists are written with type texts, which T turns into codes
 * through GetTypeName, so a text must match that function's spelling exactly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script/analyse/expression_tables.h"
#include "script/types/type_names.h"

namespace {

// Type codes by their texts, so the expected pairs below read as the language's types.
int32_t T(const std::string& text) {
    // kTypeNull is the highest type code, hence the inclusive bound here and in the loops below.
    for (int32_t t = 0; t <= kTypeNull; ++t) {
        if (text == GetTypeName(t)) return t;
    }
    // A misspelt text fails the test without stopping it; the -1 then becomes a key that no loop
    // over the type codes reaches.
    ADD_FAILURE() << text;
    return -1;
}

// void and void[] appear in no list of this file, so the tests expect both to be refused
// everywhere, even in a conversion to themselves.
const std::vector<std::string> kArrays = {"bool[]", "int[]", "float[]", "string[]", "object[]"};

using Pairs = std::map<std::pair<int32_t, int32_t>, int32_t>;

// Every pair of the 14 type codes: the listed ones give their result, all others no type.
void ExpectBinaryTable(int32_t op, const Pairs& accepted) {
    for (int32_t l = 0; l <= kTypeNull; ++l) {
        for (int32_t r = 0; r <= kTypeNull; ++r) {
            const auto it = accepted.find({l, r});
            // A pair missing from the map is a refusal to be checked, not a pair to be skipped.
            const int32_t expected = it == accepted.end() ? kTypeUnset : it->second;
            EXPECT_EQ(OperatorResultType(op, l, r), expected)
                << GetOperatorName(op) << " " << GetTypeName(l) << ", " << GetTypeName(r);
        }
    }
}

void ExpectUnaryTable(int32_t op, const std::map<int32_t, int32_t>& accepted) {
    for (int32_t t = 0; t <= kTypeNull; ++t) {
        const auto it = accepted.find(t);
        // Unary operators have no second operand, so kTypeUnset is passed as the right type.
        EXPECT_EQ(OperatorResultType(op, t, kTypeUnset), it == accepted.end() ? kTypeUnset : it->second)
            << GetOperatorName(op) << " " << GetTypeName(t);
    }
}

TEST(ExpressionTables, UnaryOperators) {
    const std::map<int32_t, int32_t> numbers = {{T("int"), T("int")}, {T("float"), T("float")}};
    for (int32_t op : {kOpPostDecrement, kOpPostIncrement, kOpUnaryPlus, kOpUnaryMinus, kOpPreDecrement, kOpPreIncrement}) {
        ExpectUnaryTable(op, numbers);
    }
    ExpectUnaryTable(kOpBitInverse, {{T("int"), T("int")}});
    std::map<int32_t, int32_t> testable;
    for (const char* t : {"bool", "int", "float", "string", "object"}) testable[T(t)] = T("bool");
    for (const std::string& t : kArrays) testable[T(t)] = T("bool");
    ExpectUnaryTable(kOpNot, testable);
}

TEST(ExpressionTables, ArithmeticAndBitOperators) {
    const int32_t i = T("int"), f = T("float"), s = T("string"), b = T("bool");
    const Pairs arithmetic = {{{i, i}, i}, {{i, f}, f}, {{f, i}, f}, {{f, f}, f}};
    for (int32_t op : {kOpMultiply, kOpDivide, kOpRemainder, kOpSubtract}) ExpectBinaryTable(op, arithmetic);
    Pairs add = arithmetic;
    for (int32_t other : {b, i, f, s}) add[{s, other}] = s;
    // string is left out of this loop because the one above has already set the pair string,
    // string.
    for (int32_t other : {b, i, f}) add[{other, s}] = s;
    ExpectBinaryTable(kOpAdd, add);
    for (int32_t op : {kOpShiftLeft, kOpShiftRight, kOpBitAnd, kOpBitXor, kOpBitOr}) ExpectBinaryTable(op, {{{i, i}, i}});
    // 14 is one past kTypeNull, and -1 below lies under the first code; both must answer no type.
    EXPECT_EQ(OperatorResultType(kOpAdd, i, 14), kTypeUnset);   // codes outside the tables
    EXPECT_EQ(OperatorResultType(kOpNot, -1, kTypeUnset), kTypeUnset);
}

TEST(ExpressionTables, LogicalAndComparisonOperators) {
    std::vector<int32_t> testable = {T("bool"), T("int"), T("float"), T("string"), T("object")};
    for (const std::string& a : kArrays) testable.push_back(T(a));
    Pairs logical;
    for (int32_t l : testable)
        for (int32_t r : testable) logical[{l, r}] = kTypeBool;
    ExpectBinaryTable(kOpAnd, logical);
    ExpectBinaryTable(kOpOr, logical);

    Pairs compare;
    const std::vector<int32_t> plain = {T("bool"), T("int"), T("float"), T("string")};
    for (int32_t l : plain)
        for (int32_t r : plain) compare[{l, r}] = kTypeBool;
    const int32_t null = T("null"), object = T("object"), string = T("string");
    // For ref equal to null both keys are the same pair, which is how null compared with null gets
    // accepted.
    for (int32_t ref : {string, object, null}) compare[{ref, null}] = compare[{null, ref}] = kTypeBool;
    compare[{object, object}] = kTypeBool;
    for (const std::string& a : kArrays) {
        compare[{T(a), T(a)}] = compare[{T(a), null}] = compare[{null, T(a)}] = kTypeBool;
    }
    // Relies on the six comparison codes being consecutive, from kOpLess at 19 to kOpNotEqual at
    // 24.
    for (int32_t op = kOpLess; op <= kOpNotEqual; ++op) ExpectBinaryTable(op, compare);
    // Different array types do not compare.
    EXPECT_EQ(OperatorResultType(kOpEqual, T("int[]"), T("float[]")), kTypeUnset);
}

TEST(ExpressionTables, Conversions) {
    std::set<std::pair<std::string, std::string>> allowed;   // target, source
    for (const char* to : {"bool", "int", "float"})
        for (const char* from : {"bool", "int", "float"}) allowed.insert({to, from});
    for (const char* from : {"bool", "int", "float", "string", "null"}) allowed.insert({"string", from});
    allowed.insert({"object", "object"});
    allowed.insert({"object", "null"});
    for (const std::string& a : kArrays) {
        allowed.insert({a, a});
        allowed.insert({a, "null"});
        // Arrays convert in both directions with null, unlike bool, int and float, which have no
        // entry with null as target or source among themselves.
        allowed.insert({"null", a});
    }
    allowed.insert({"null", "string"});
    allowed.insert({"null", "object"});
    for (int32_t to = 0; to <= kTypeNull; ++to) {
        for (int32_t from = 0; from <= kTypeNull; ++from) {
            // The target comes first in the call and in the set's pairs, while the failure text
            // names the source first.
            EXPECT_EQ(ConversionAllowed(to, from), allowed.count({GetTypeName(to), GetTypeName(from)}) == 1)
                << GetTypeName(from) << " to " << GetTypeName(to);
        }
    }
}

} // namespace
