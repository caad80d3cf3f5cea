/*
 * Answers which type an operator yields for given operand types and which conversions are allowed.
 * The tables are computed at compile time by running a small rule over the type codes, and are
 * never changed afterwards. A query picks the table for the operator, checks that the codes are in
 * range and reads one entry, where kTypeUnset means the combination is refused. The conversion
 * table differs in holding plain yes or no.
 */
#include "script/analyse/expression_tables.h"

#include <array>

#include "script/types/type_names.h"

namespace {

// Table size, covering type codes 0 to 13. A code of 14 or more is refused by InRange, so a new
// type must fit below this number or raise it.
constexpr int32_t kTypes = 14;
using UnaryTable = std::array<int8_t, kTypes>;
using BinaryTable = std::array<std::array<int8_t, kTypes>, kTypes>;

constexpr bool IsNumber(int32_t t) { return t == kTypeInt || t == kTypeFloat; }
constexpr bool IsScalar(int32_t t) { return t == kTypeBool || t == kTypeInt || t == kTypeFloat; }
// Relies on the array codes forming one unbroken run from the bool array up to kTypeObjectArray.
constexpr bool IsArray(int32_t t) { return t >= kTypeBool + kTypeArrayOffset && t <= kTypeObjectArray; }
// The operand types "!", "and" and "or" take: every value that is tested for non-zero.
constexpr bool IsTestable(int32_t t) {
    // Null is not in the list, so "!null" has no result type.
    return t == kTypeBool || t == kTypeInt || t == kTypeFloat || t == kTypeString || t == kTypeObject || IsArray(t);
}

template <typename Rule>
constexpr UnaryTable MakeUnary(Rule rule) {
    UnaryTable table{};
    // Entries are stored as int8_t, so the type codes and kTypeUnset must fit in that range to
    // come back unchanged.
    for (int32_t t = 0; t < kTypes; ++t) table[t] = static_cast<int8_t>(rule(t));
    return table;
}

template <typename Rule>
constexpr BinaryTable MakeBinary(Rule rule) {
    BinaryTable table{};
    // The first index is the left operand and the second the right; a rule that is not symmetric
    // depends on this order.
    for (int32_t l = 0; l < kTypes; ++l)
        for (int32_t r = 0; r < kTypes; ++r) table[l][r] = static_cast<int8_t>(rule(l, r));
    return table;
}

constexpr UnaryTable kStepOrSign = MakeUnary([](int32_t t) { return IsNumber(t) ? t : kTypeUnset; });
constexpr UnaryTable kBitInverse = MakeUnary([](int32_t t) { return t == kTypeInt ? kTypeInt : kTypeUnset; });
constexpr UnaryTable kNot = MakeUnary([](int32_t t) { return IsTestable(t) ? kTypeBool : kTypeUnset; });

constexpr BinaryTable kAddTable = MakeBinary([](int32_t l, int32_t r) {
    // Must come before the number rule, which would otherwise turn int plus int into float.
    if (l == kTypeInt && r == kTypeInt) return kTypeInt;
    if (IsNumber(l) && IsNumber(r)) return kTypeFloat;
    // A string joins with a scalar on either side, so 1 + "a" is a string. Bool plus int is
    // refused, because bool is not a number here.
    if ((l == kTypeString && (IsScalar(r) || r == kTypeString)) || (r == kTypeString && IsScalar(l))) return kTypeString;
    return kTypeUnset;
});
// 7 / 2 stays int and 7 / 2.0 becomes float. Bool operands are refused.
constexpr BinaryTable kArithmetic = MakeBinary([](int32_t l, int32_t r) {
    if (l == kTypeInt && r == kTypeInt) return kTypeInt;
    return IsNumber(l) && IsNumber(r) ? kTypeFloat : kTypeUnset;
});
constexpr BinaryTable kIntegral =
    MakeBinary([](int32_t l, int32_t r) { return l == kTypeInt && r == kTypeInt ? kTypeInt : kTypeUnset; });
// The two sides need not match: a string and an object may be joined by "and", giving bool.
constexpr BinaryTable kLogical =
    MakeBinary([](int32_t l, int32_t r) { return IsTestable(l) && IsTestable(r) ? kTypeBool : kTypeUnset; });
constexpr bool IsComparable(int32_t t) { return IsScalar(t) || t == kTypeString; }
constexpr bool IsReference(int32_t t) { return t == kTypeString || t == kTypeObject || IsArray(t) || t == kTypeNull; }
constexpr BinaryTable kComparison = MakeBinary([](int32_t l, int32_t r) {
    bool ok = IsComparable(l) && IsComparable(r);
    // Null compares with strings, objects, arrays and null itself, but not with scalars. Arrays
    // compare with each other only if their codes are equal.
    ok = ok || (l == kTypeNull && IsReference(r)) || (r == kTypeNull && IsReference(l));
    ok = ok || (l == kTypeObject && r == kTypeObject) || (IsArray(l) && l == r);
    return ok ? kTypeBool : kTypeUnset;
});

// The first index is the target, and the table is not symmetric: an int converts to a string, but
// a string does not convert to an int.
constexpr BinaryTable kConversion = MakeBinary([](int32_t target, int32_t source) {
    bool ok = false;
    if (IsScalar(target)) ok = IsScalar(source);
    else if (target == kTypeString) ok = IsScalar(source) || source == kTypeString || source == kTypeNull;
    else if (target == kTypeObject) ok = source == kTypeObject || source == kTypeNull;
    else if (IsArray(target)) ok = source == target || source == kTypeNull;
    else if (target == kTypeNull) ok = source == kTypeString || source == kTypeObject || IsArray(source);
    return ok ? 1 : 0;
});

const UnaryTable* UnaryTableOf(int32_t op) {
    switch (op) {
    case kOpPostDecrement: case kOpPostIncrement: case kOpUnaryPlus: case kOpUnaryMinus: case kOpPreDecrement:
    case kOpPreIncrement:
        return &kStepOrSign;
    case kOpBitInverse: return &kBitInverse;
    case kOpNot: return &kNot;
    default: return nullptr;
    }
}

const BinaryTable* BinaryTableOf(int32_t op) {
    switch (op) {
    case kOpAdd: return &kAddTable;
    case kOpMultiply: case kOpDivide: case kOpRemainder: case kOpSubtract: return &kArithmetic;
    case kOpShiftLeft: case kOpShiftRight: case kOpBitAnd: case kOpBitXor: case kOpBitOr: return &kIntegral;
    case kOpAnd: case kOpOr: return &kLogical;
    // Treats the codes from kOpLess to kOpNotEqual as one run, so an operator inserted between
    // them in the enum would get the comparison table too.
    default: return op >= kOpLess && op <= kOpNotEqual ? &kComparison : nullptr;
    }
}

bool InRange(int32_t t) { return t >= 0 && t < kTypes; }

} // namespace

bool HasResultTable(int32_t op) { return UnaryTableOf(op) || BinaryTableOf(op); }

bool IsUnaryOperator(int32_t op) {
    // The member operator lies inside the unary code range and has to be taken out, while the cast
    // lies outside it and is added.
    return (op >= kOpPostDecrement && op <= kOpPreIncrement && op != kOpMember) || op == kOpCast;
}

bool IsFoldableOperator(int32_t op) {
    // Depends on enum order as well: an operator placed inside either range becomes foldable
    // without a change here.
    return (op >= kOpUnaryPlus && op <= kOpBitInverse) || (op >= kOpMultiply && op <= kOpOr);
}

int32_t OperatorResultType(int32_t op, int32_t left, int32_t right) {
    // A unary operator ignores the right type. Out-of-range codes give kTypeUnset instead of
    // indexing past the table.
    if (const UnaryTable* unary = UnaryTableOf(op)) return InRange(left) ? int32_t{(*unary)[left]} : int32_t{kTypeUnset};
    if (const BinaryTable* binary = BinaryTableOf(op)) {
        return InRange(left) && InRange(right) ? int32_t{(*binary)[left][right]} : int32_t{kTypeUnset};
    }
    return kTypeUnset;
}

bool ConversionAllowed(int32_t target, int32_t source) {
    return InRange(target) && InRange(source) && kConversion[target][source] != 0;
}

bool IsArrayType(int32_t type) { return IsArray(type); }
