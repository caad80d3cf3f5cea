#include "script/analyse/constant_folding.h"

#include <cmath>
#include <cstdint>

#include "script/analyse/expression_tables.h"
#include "script/parse/syntax_node.h"

namespace {

void BecomeInt(SyntaxNode* node, int32_t kind, int32_t value) {
    node->subKind = kExprConstant;
    node->qualifier = kind;
    for (SyntaxNode*& c : node->child) c = nullptr;
    node->value.word = 0;
    node->value.integer = value;
}

void BecomeFloat(SyntaxNode* node, float value) {
    node->subKind = kExprConstant;
    node->qualifier = kConstFloat;
    for (SyntaxNode*& c : node->child) c = nullptr;
    node->value.word = 0;
    node->value.real = value;
}

// Wrapping 32-bit arithmetic, done unsigned so that overflow is defined.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

float AsFloat(const SyntaxNode* n) { return n->qualifier == kConstFloat ? n->value.real : static_cast<float>(n->value.integer); }

// The 32-bit value "and" and "or" test: a float by its bit pattern, a string as non-zero.
bool NonZeroBits(const SyntaxNode* n) {
    if (n->qualifier == kConstString) return true;
    return n->value.integer != 0;
}

bool FoldArithmetic(SyntaxNode* node, int32_t op, const SyntaxNode* l, const SyntaxNode* r) {
    if (l->qualifier == kConstString || r->qualifier == kConstString) return false;
    if (l->qualifier != kConstFloat && r->qualifier != kConstFloat) {
        const int32_t a = l->value.integer;
        const int32_t b = r->value.integer;
        switch (op) {
        case kOpMultiply: BecomeInt(node, kConstInt, Wrap(U(a) * U(b))); return true;
        case kOpAdd: BecomeInt(node, kConstInt, Wrap(U(a) + U(b))); return true;
        case kOpSubtract: BecomeInt(node, kConstInt, Wrap(U(a) - U(b))); return true;
        case kOpDivide:
        case kOpRemainder:
            // Left for the running program: a division by 0 has no value to fold into.
            if (b == 0) return false;
            // The smallest int divided by -1 wraps to itself, its remainder is 0.
            if (a == INT32_MIN && b == -1) {
                BecomeInt(node, kConstInt, op == kOpDivide ? INT32_MIN : 0);
                return true;
            }
            BecomeInt(node, kConstInt, op == kOpDivide ? a / b : a % b);
            return true;
        default: return false;
        }
    }
    const float a = AsFloat(l);
    const float b = AsFloat(r);
    switch (op) {
    case kOpMultiply: BecomeFloat(node, a * b); return true;
    case kOpDivide: BecomeFloat(node, a / b); return true;
    case kOpRemainder: BecomeFloat(node, std::fmod(a, b)); return true;
    case kOpAdd: BecomeFloat(node, a + b); return true;
    case kOpSubtract: BecomeFloat(node, a - b); return true;
    default: return false;
    }
}

// The comparison's answer for two values of one type.
template <class T>
bool Compare(int32_t op, T a, T b) {
    switch (op) {
    case kOpLess: return a < b;
    case kOpGreater: return a > b;
    case kOpLessEqual: return a <= b;
    case kOpGreaterEqual: return a >= b;
    case kOpEqual: return a == b;
    default: return a != b;
    }
}

bool FoldComparison(SyntaxNode* node, int32_t op, const SyntaxNode* l, const SyntaxNode* r) {
    if (l->qualifier == kConstString || r->qualifier == kConstString) return false;
    const bool result = l->qualifier != kConstFloat && r->qualifier != kConstFloat
                            ? Compare<int32_t>(op, l->value.integer, r->value.integer)
                            : Compare<float>(op, AsFloat(l), AsFloat(r));
    BecomeInt(node, kConstBool, result ? 1 : 0);
    return true;
}

} // namespace

bool IsConstantNode(const SyntaxNode* node) {
    return node && node->kind == kNodeExpression && node->subKind == kExprConstant;
}

bool FoldUnaryConstant(SyntaxNode* node) {
    const SyntaxNode* operand = node ? node->child[0] : nullptr;
    if (!IsConstantNode(operand)) return false;
    const int32_t kind = operand->qualifier;
    switch (node->qualifier) {
    case kOpUnaryPlus:
        if (kind == kConstInt) BecomeInt(node, kConstInt, operand->value.integer);
        else if (kind == kConstFloat) BecomeFloat(node, operand->value.real);
        else return false;
        return true;
    case kOpUnaryMinus:
        if (kind == kConstInt) BecomeInt(node, kConstInt, Wrap(0u - U(operand->value.integer)));
        else if (kind == kConstFloat) BecomeFloat(node, -operand->value.real);
        else return false;
        return true;
    case kOpNot:
        // A string's "!" is left to the running program.
        if (kind == kConstString) return false;
        if (kind == kConstFloat) BecomeInt(node, kConstBool, operand->value.real == 0.0f ? 1 : 0);
        else BecomeInt(node, kConstBool, operand->value.integer == 0 ? 1 : 0);
        return true;
    case kOpBitInverse:
        if (kind != kConstInt) return false;
        BecomeInt(node, kConstInt, ~operand->value.integer);
        return true;
    default: return false;
    }
}

bool FoldBinaryConstant(SyntaxNode* node) {
    const SyntaxNode* l = node ? node->child[0] : nullptr;
    const SyntaxNode* r = node ? node->child[1] : nullptr;
    if (!IsConstantNode(l) || !IsConstantNode(r)) return false;
    const int32_t op = node->qualifier;
    switch (op) {
    case kOpMultiply: case kOpDivide: case kOpRemainder: case kOpAdd: case kOpSubtract:
        return FoldArithmetic(node, op, l, r);
    case kOpShiftLeft: case kOpShiftRight: case kOpBitAnd: case kOpBitXor: case kOpBitOr: {
        if (l->qualifier != kConstInt || r->qualifier != kConstInt) return false;
        const int32_t a = l->value.integer;
        const int32_t b = r->value.integer;
        const uint32_t shift = U(b) % 32u;
        int32_t v = 0;
        switch (op) {
        case kOpShiftLeft: v = Wrap(U(a) << shift); break;
        case kOpShiftRight: v = a >> shift; break;   // arithmetic: the sign is kept
        case kOpBitAnd: v = a & b; break;
        case kOpBitXor: v = a ^ b; break;
        default: v = a | b; break;
        }
        BecomeInt(node, kConstInt, v);
        return true;
    }
    case kOpAnd: BecomeInt(node, kConstBool, NonZeroBits(l) && NonZeroBits(r) ? 1 : 0); return true;
    case kOpOr: BecomeInt(node, kConstBool, NonZeroBits(l) || NonZeroBits(r) ? 1 : 0); return true;
    default:
        if (op >= kOpLess && op <= kOpNotEqual) return FoldComparison(node, op, l, r);
        return false;
    }
}
