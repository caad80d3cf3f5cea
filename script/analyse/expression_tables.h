#pragma once
// The operator tables of expression typing: per operator code whether it has a result-type
// table, whether it is unary and whether it folds over constants, the result type of each
// operand type (or pair of types), and which type converts to which.
#include <cstdint>

// Operator codes of operator nodes.
enum : int32_t {
    kOpPostDecrement = 0, kOpPostIncrement = 1, kOpMember = 2, kOpUnaryPlus = 3, kOpUnaryMinus = 4, kOpNot = 5,
    kOpBitInverse = 6, kOpPreDecrement = 7, kOpPreIncrement = 8, kOpRangeIndex = 9, kOpIndex = 10, kOpCast = 11,
    kOpMultiply = 12, kOpDivide = 13, kOpRemainder = 14, kOpAdd = 15, kOpSubtract = 16, kOpShiftLeft = 17,
    kOpShiftRight = 18, kOpLess = 19, kOpGreater = 20, kOpLessEqual = 21, kOpGreaterEqual = 22, kOpEqual = 23,
    kOpNotEqual = 24, kOpBitAnd = 25, kOpBitXor = 26, kOpBitOr = 27, kOpAnd = 28, kOpOr = 29, kOpAssign = 30,
    kOpSize = 31, kOpIsClass = 32, kOpCopy = 33, kOpNew = 34
};

bool HasResultTable(int32_t op);
bool IsUnaryOperator(int32_t op);
bool IsFoldableOperator(int32_t op);
// The result of the operator over the operand type (unary) or the two operand types; 12 (no
// type) for a pair the operator does not accept, for codes outside 0 to 13 and for operators
// without a table.
int32_t OperatorResultType(int32_t op, int32_t left, int32_t right);
// Whether a value of the source type may become the target type.
bool ConversionAllowed(int32_t target, int32_t source);
// 7 to 11: the array types that array operators accept (void[] is not one of them).
bool IsArrayType(int32_t type);
