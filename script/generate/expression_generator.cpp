// Code of expressions: constants, names, calls, operators, conversions and stores.
#include <cstring>

#include "script/analyse/analysis_flags.h"
#include "script/analyse/expression_tables.h"
#include "script/diag/compile_diagnostics.h"
#include "script/emit/emit.h"
#include "script/generate/generate_nodes.h"
#include "script/library/string_table.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

// Accepts null, so callers can test a child before they check that it exists. The qualifier of an
// operator node holds the operator code.
bool IsOperator(const SyntaxNode* n, int32_t op) {
    return n && n->kind == kNodeExpression && n->subKind == kExprOperator && n->qualifier == op;
}

int32_t TypeOf(const SyntaxNode* n) { return n ? n->type : kTypeUnset; }

bool IsStringOperand(const SyntaxNode* n) { return TypeOf(n) == kTypeString; }

// A reference condition becomes a bool (not null) before it is tested.
bool GenerateOperand(CodeGenState& state, SyntaxNode* n, CompilerArena* arena, GenCode* code) {
    // GenerateNode takes null for an empty list and succeeds; a missing operand has to fail, or
    // the operator would find too few values on the stack.
    if (!n) return false;
    return GenerateNode(state, n, arena, code);
}

bool GenerateCondition(CodeGenState& state, SyntaxNode* n, CompilerArena* arena, GenCode* code) {
    if (!GenerateOperand(state, n, arena, code)) return false;
    if (IsReferenceType(TypeOf(n))) EmitOp(*code, 93);
    return true;
}

// Writes a jump into bytes set aside by ReserveGap, then returns to the end so that later code is
// appended. The gap must be exactly five bytes: one for the opcode and four for the target.
void FillGap(GenCode& code, int32_t gap, int32_t opcode, int32_t target) {
    const int32_t end = code.code.Position();
    code.code.Seek(gap);
    EmitOpInt32(code, opcode, target);
    code.code.Seek(end);
}

// Converts the value just pushed. A string needs nothing and a null is left as it is; types
// outside this list fail with a message.
bool GenerateStringConversion(CompilerArena* arena, int32_t type, GenCode* code) {
    switch (type) {
    case kTypeBool: EmitOp(*code, 75); return true;
    case kTypeInt: EmitOp(*code, 74); return true;
    case kTypeFloat: EmitOp(*code, 76); return true;
    case kTypeString:
    case kTypeNull: return true;
    default: LogCompileMessage(arena, "Compiler error GECTS"); return false;
    }
}

// Both operands of a binary operator; an int operand of a float result becomes a float.
bool GenerateArithmeticOperands(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    for (int i = 0; i < 2; ++i) {
        SyntaxNode* operand = node->child[i];
        if (!GenerateOperand(state, operand, arena, code)) return false;
        // The conversion follows its own operand at once because it works on the top of the stack.
        // For the int 1 minus a float the order is 11, 8, the float, 20.
        if (node->type == kTypeFloat && operand->type == kTypeInt) EmitOp(*code, 8);
    }
    return true;
}

// Unlike IsReferenceType this leaves out strings, which the comparison handles earlier, and lets
// in kTypeArrayOffset itself.
bool IsReferenceComparand(int32_t type) {
    return type == kTypeObject || (type >= kTypeArrayOffset && type <= kTypeObjectArray) || type == kTypeNull;
}

// Pushes both operands in a common form and emits one compare opcode: 85 for strings, 28 for
// floats, 91 for references, 9 for the rest. The order of the tests matters: one string operand
// makes it a string comparison even against a float. The opcode's result is not yet a bool;
// GenerateOperator adds the opcode that makes it one.
bool GenerateComparisonOperands(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* left = node->child[0];
    SyntaxNode* right = node->child[1];
    if (!left || !right) return false;
    const int32_t l = left->type;
    const int32_t r = right->type;
    if (l == kTypeString || r == kTypeString) {
        for (SyntaxNode* operand : {left, right}) {
            if (!GenerateOperand(state, operand, arena, code)) return false;
            if (operand->type != kTypeString && !GenerateStringConversion(arena, operand->type, code)) return false;
        }
        EmitOp(*code, 85);
    } else if (l == kTypeFloat || r == kTypeFloat) {
        for (SyntaxNode* operand : {left, right}) {
            if (!GenerateOperand(state, operand, arena, code)) return false;
            // Here any operand that is not a float is converted, not only an int.
            if (operand->type != kTypeFloat) EmitOp(*code, 8);
        }
        EmitOp(*code, 28);
    } else if (IsReferenceComparand(l)) {
        // The left operand alone decides: a null on the right is still compared as a reference.
        if (!GenerateOperand(state, left, arena, code) || !GenerateOperand(state, right, arena, code)) return false;
        EmitOp(*code, 91);
    } else {
        if (!GenerateOperand(state, left, arena, code) || !GenerateOperand(state, right, arena, code)) return false;
        EmitOp(*code, 9);
    }
    return true;
}

bool IsLocalName(const SyntaxNode* n) { return (n->flags & kSymbolLocalBit) != 0; }

bool IsName(const SyntaxNode* n) { return n && n->kind == kNodeExpression && n->subKind == kExprIdentifier; }

int16_t Slot16(int32_t slot) { return static_cast<int16_t>(slot); }

// True when the node is what a call calls, not one of its arguments. For such a member operator
// GenerateOperator pushes just the object and skips the member load.
bool IsCalleeOfBackLink(const SyntaxNode* node) {
    const SyntaxNode* up = node->back;
    return up && up->kind == kNodeExpression && up->subKind == kExprCall && up->child[0] == node;
}

// Pushes the receiver, then the arguments in list order, then emits the call. The node's value
// word holds the number of stack slots the call takes, receiver included.
bool GenerateCall(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* callee = node->child[0];
    if (!callee) return false;
    if (IsOperator(callee, kOpMember)) {
        if (!GenerateOperand(state, callee, arena, code)) return false;
    } else {
        // A call without an object goes to the current object, which lives in slot 0.
        EmitOpInt16(*code, 32, 0);
    }
    if (node->child[1] && !GenerateNode(state, node->child[1], arena, code)) return false;
    const int32_t slotCounter = static_cast<int32_t>(static_cast<intptr_t>(node->value.word));
    const char* name = GetCalleeName(node);
    if (name && std::strcmp(name, "inherited") == 0) {
        // An inherited call carries only the stack operand, without the function slot that the
        // other calls name.
        EmitOpInt16(*code, kOpInherited, static_cast<int16_t>(1 - slotCounter));
    } else {
        // The native flag wins over the thread flag when both are set.
        const int32_t op = (node->flags & kFlagNative) ? 95 : (node->flags & kFlagThread) ? 96 : 94;
        // The operand is one minus the slot count: 0 for a call without arguments, -2 for a call
        // with two.
        EmitOpInt16Pair(*code, op, static_cast<int16_t>(1 - slotCounter), Slot16(node->slot));
    }
    // The stack effect depends on the call, so it is counted here. With two arguments and an int
    // result the slot count is 3 and the depth changes by 1 - 3 = -2; for a void call it would be
    // -3.
    code->depth += (node->type != kTypeVoid ? 1 : 0) - slotCounter;
    if (code->depth > code->maxDepth) code->maxDepth = code->depth;
    return true;
}

// 0 and 1 have one-byte opcodes, 10 and 11, shared by bool and int; other ints take the five-byte
// push. A bool with another value is reported as an error. A string is pushed by its id in the
// string table.
bool GenerateConstant(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    switch (node->qualifier) {
    case kConstBool:
        if (node->value.integer == 0) EmitOp(*code, 10);
        else if (node->value.integer == 1) EmitOp(*code, 11);
        else {
            LogCompileMessage(arena, "Compiler error GEC");
            return false;
        }
        return true;
    case kConstInt:
        if (node->value.integer == 0) EmitOp(*code, 10);
        else if (node->value.integer == 1) EmitOp(*code, 11);
        else EmitOpInt32(*code, kOpPushValue, node->value.integer);
        return true;
    case kConstFloat: EmitOpFloat(*code, node->value.real); return true;
    case kConstString:
        EmitOpInt16(*code, 73, static_cast<int16_t>(GetStringId(*state.context, node->value.text)));
        return true;
    default: return false;
    }
}

bool GenerateIdentifier(CodeGenState& state, SyntaxNode* node, GenCode* code) {
    const bool reference = IsReferenceType(node->type);
    if (IsLocalName(node)) {
        EmitOpInt16(*code, reference ? 32 : 31, Slot16(node->slot));
    } else if (node->flags & kFlagStatic) {
        // A static name stands for a class, so it is pushed by class id and not read from a slot.
        const int32_t c = ClassIdOf(state, node->className);
        if (c < 0) return false;
        EmitOpInt16(*code, 89, static_cast<int16_t>(c));
    } else {
        EmitOpInt16(*code, reference ? 104 : 103, Slot16(node->slot));
    }
    return true;
}

// The load of a name, as an increment reads it.
void LoadName(const SyntaxNode* name, GenCode* code) {
    const bool reference = IsReferenceType(name->type);
    if (IsLocalName(name)) EmitOpInt16(*code, reference ? 32 : 31, Slot16(name->slot));
    else EmitOpInt16(*code, reference ? 104 : 103, Slot16(name->slot));
}

// The type of the whole expression picks the float or the int step.
int32_t StepOpcode(const SyntaxNode* node, bool increment) {
    if (node->type == kTypeFloat) return increment ? 25 : 26;
    return increment ? 6 : 7;
}

// Tells GenerateNode that the code left no value behind. Without the mark it would pop one value
// too many after a discarded expression.
void MarkConsumed(SyntaxNode* node) { node->flags |= kFlagDropValue; }

bool Discarded(const SyntaxNode* node) { return (node->flags & kFlagValueDiscarded) != 0; }

// The result is the old value, so that has to survive the step and the store. A name gets by with
// a copy on the stack; a member or an element needs a temporary slot, but only when the result is
// used.
bool GeneratePostIncDec(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* operand = node->child[0];
    if (!operand) return false;
    const int32_t step = StepOpcode(node, node->qualifier == kOpPostIncrement);
    if (IsName(operand)) {
        LoadName(operand, code);
        // The copy stays below as the result. For a local p in slot 1, p++ gives 31 1, 39, 6, 33 1
        // and leaves the old p. If that is discarded, GenerateNode pops it, since this path does
        // not mark the node as consumed.
        EmitOp(*code, 39);
        EmitOp(*code, step);
        EmitOpInt16(*code, IsLocalName(operand) ? 33 : 105, Slot16(operand->slot));
        return true;
    }
    const bool used = !Discarded(node);
    if (IsOperator(operand, kOpMember)) {
        if (!GenerateOperand(state, operand->child[0], arena, code) || !operand->child[1]) return false;
        const int16_t m = Slot16(operand->child[1]->slot);
        // The object is doubled because the load takes one reference and the store needs another.
        EmitOp(*code, 40);
        EmitOpInt16(*code, 97, m);
        int32_t t = -1;
        // The object for the store still lies under the value, so the old value cannot simply stay
        // on the stack. Opcode 34 saves it in the temporary and keeps it on top for the step.
        if (used) {
            t = AllocTempSlot(state);
            if (t < 0) return false;
            EmitOpInt16(*code, 34, Slot16(t));
        }
        EmitOp(*code, step);
        EmitOpInt16(*code, 99, m);
        if (used) {
            // The store has used up the object and the new value, so the saved one is now pushed
            // as the result. The slot is freed only after this load.
            EmitOpInt16(*code, 31, Slot16(t));
            FreeTempSlot(state, t);
        } else {
            MarkConsumed(node);
        }
        return true;
    }
    if (IsOperator(operand, kOpIndex)) {
        if (!GenerateOperand(state, operand->child[0], arena, code) ||
            !GenerateOperand(state, operand->child[1], arena, code)) {
            return false;
        }
        const bool text = IsStringOperand(operand->child[0]);
        // Doubles the container and index as a pair, one for the load and one for the store.
        EmitOp(*code, 41);
        EmitOp(*code, text ? 79 : 60);
        int32_t t = -1;
        if (used) {
            t = AllocTempSlot(state);
            if (t < 0) return false;
            EmitOpInt16(*code, 34, Slot16(t));
        }
        EmitOp(*code, step);
        EmitOp(*code, text ? 80 : 61);
        if (used) {
            EmitOpInt16(*code, 31, Slot16(t));
            FreeTempSlot(state, t);
        } else {
            MarkConsumed(node);
        }
        return true;
    }
    return false;
}

// The result is the new value, which the storing opcode can keep on the stack, so no temporary is
// needed. A discarded result uses the storing opcode that keeps nothing.
bool GeneratePreIncDec(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* operand = node->child[0];
    if (!operand) return false;
    const int32_t step = StepOpcode(node, node->qualifier == kOpPreIncrement);
    const bool discarded = Discarded(node);
    // Every store below drops the value when it is discarded, so the node is marked once for all
    // three kinds of operand.
    if (discarded) MarkConsumed(node);
    if (IsName(operand)) {
        LoadName(operand, code);
        EmitOp(*code, step);
        const int16_t s = Slot16(operand->slot);
        if (IsLocalName(operand)) EmitOpInt16(*code, discarded ? 33 : 34, s);
        else EmitOpInt16(*code, discarded ? 105 : 107, s);
        return true;
    }
    if (IsOperator(operand, kOpMember)) {
        if (!GenerateOperand(state, operand->child[0], arena, code) || !operand->child[1]) return false;
        const int16_t m = Slot16(operand->child[1]->slot);
        EmitOp(*code, 40);
        EmitOpInt16(*code, 97, m);
        EmitOp(*code, step);
        EmitOpInt16(*code, discarded ? 99 : 100, m);
        return true;
    }
    if (IsOperator(operand, kOpIndex)) {
        if (!GenerateOperand(state, operand->child[0], arena, code) ||
            !GenerateOperand(state, operand->child[1], arena, code)) {
            return false;
        }
        const bool text = IsStringOperand(operand->child[0]);
        EmitOp(*code, 41);
        EmitOp(*code, text ? 79 : 60);
        EmitOp(*code, step);
        if (text) EmitOp(*code, discarded ? 80 : 81);
        else EmitOp(*code, discarded ? 61 : 62);
        return true;
    }
    // No code was emitted for this kind of operand, so the mark is taken back.
    if (discarded) node->flags &= ~kFlagDropValue;
    return false;
}

// A bound left out is pushed as -1, so a range opcode finds its container and two bounds in either
// case.
bool GenerateBound(CodeGenState& state, SyntaxNode* bound, CompilerArena* arena, GenCode* code) {
    if (!bound) {
        EmitOpInt32(*code, kOpPushValue, -1);
        return true;
    }
    return GenerateOperand(state, bound, arena, code);
}

// Strings from a flagged lvalue, a call or a cast are copied before an assignment stores them.
// Other values, such as the result of a concatenation, are stored as they are.
bool IsStringCopySource(const SyntaxNode* value) {
    if (value->flags & kFlagLValue) return true;
    if (value->kind == kNodeExpression && value->subKind == kExprCall) return true;
    return IsOperator(value, kOpCast);
}

bool GenerateAssignment(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* target = node->child[0];
    SyntaxNode* value = node->child[1];
    if (!target || !value) return false;
    // What the target needs goes on the stack first, because the store expects the value on top of
    // it.
    if (!GenerateStoreTarget(state, target, arena, code) || !GenerateCast(state, value, target, arena, code)) return false;
    // This looks at the type before conversion, so an int turned into a string gets no extra copy.
    if (value->type == kTypeString && IsStringCopySource(value)) EmitOp(*code, 77);
    // A used assignment keeps its value on the stack. For int locals, a = b = 1 pushes 1 with 11,
    // stores b with 34, which keeps the 1, and then stores a with 33.
    const bool keep = !Discarded(node);
    if (!keep) MarkConsumed(node);
    return GenerateStore(state, target, keep, arena, code);
}

bool GenerateNew(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    const int32_t type = node->type;
    if (type >= kTypeArrayOffset && type <= kTypeObjectArray) {
        // The length goes on the stack first. String and object arrays are made by 57, arrays of
        // other elements by 56.
        if (!GenerateOperand(state, node->child[1], arena, code)) return false;
        EmitOp(*code, (type == kTypeArrayOffset + kTypeString || type == kTypeObjectArray) ? 57 : 56);
        return true;
    }
    if (type == kTypeObject) {
        // An object is created by class id, so a name that is not a known class fails.
        const int32_t c = ClassIdOf(state, node->className);
        if (c < 0) return false;
        EmitOpInt16(*code, 88, static_cast<int16_t>(c));
        return true;
    }
    if (type == kTypeString) {
        EmitOp(*code, 72);
        return true;
    }
    return false;
}

bool GenerateOperator(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* a = node->child[0];
    SyntaxNode* b = node->child[1];
    switch (node->qualifier) {
    case kOpPostDecrement:
    case kOpPostIncrement: return GeneratePostIncDec(state, node, arena, code);
    case kOpMember:
        if (!GenerateOperand(state, a, arena, code) || !b) return false;
        // As the target of a call only the object is wanted, as the receiver; the call itself
        // names the function slot.
        if (!IsCalleeOfBackLink(node)) EmitOpInt16(*code, IsReferenceType(node->type) ? 98 : 97, Slot16(b->slot));
        return true;
    case kOpUnaryPlus: return GenerateOperand(state, a, arena, code);
    case kOpUnaryMinus:
        if (!GenerateOperand(state, a, arena, code)) return false;
        if (a->type == kTypeInt) EmitOp(*code, 5);
        else if (a->type == kTypeFloat) EmitOp(*code, 24);
        else {
            LogCompileMessage(arena, "Compiler error GEOUM");
            return false;
        }
        return true;
    case kOpNot:
        if (!GenerateOperand(state, a, arena, code)) return false;
        // An int or bool and a float have their own opcodes; whatever else comes here is tested as
        // a reference, by 92.
        EmitOp(*code, (a->type == kTypeInt || a->type == kTypeBool) ? 12 : a->type == kTypeFloat ? 29 : 92);
        return true;
    case kOpBitInverse:
        if (!GenerateOperand(state, a, arena, code)) return false;
        EmitOp(*code, 16);
        return true;
    case kOpPreDecrement:
    case kOpPreIncrement: return GeneratePreIncDec(state, node, arena, code);
    case kOpRangeIndex:
        if (!GenerateOperand(state, a, arena, code) || !GenerateBound(state, b, arena, code) ||
            !GenerateBound(state, node->child[2], arena, code)) {
            return false;
        }
        // A range of a string is told by its container, a range of an array by the type of the
        // result.
        EmitOp(*code, IsStringOperand(a) ? 82 : IsReferenceType(node->type) ? 69 : 66);
        return true;
    case kOpIndex:
        if (!GenerateOperand(state, a, arena, code) || !GenerateOperand(state, b, arena, code)) return false;
        EmitOp(*code, IsStringOperand(a) ? 79 : IsReferenceType(node->type) ? 63 : 60);
        return true;
    case kOpCast: return a && b && GenerateCast(state, a, b, arena, code);
    case kOpMultiply:
    case kOpDivide:
    case kOpRemainder:
    case kOpSubtract: {
        if (!GenerateArithmeticOperands(state, node, arena, code)) return false;
        const bool real = node->type == kTypeFloat;
        const int32_t op = node->qualifier == kOpMultiply ? (real ? 21 : 2)
                           : node->qualifier == kOpDivide ? (real ? 22 : 3)
                           : node->qualifier == kOpRemainder ? (real ? 23 : 4)
                                                              : (real ? 20 : 1);
        EmitOp(*code, op);
        return true;
    }
    case kOpAdd:
        // Each operand is converted before the next is pushed, while it is still on top. For a
        // string plus the int 1 the code is the string, 11, 74, 86.
        for (SyntaxNode* operand : {a, b}) {
            if (!GenerateOperand(state, operand, arena, code)) return false;
            if (node->type == kTypeString) {
                if (operand->type != kTypeString && !GenerateStringConversion(arena, operand->type, code)) return false;
            } else if (node->type == kTypeFloat && operand->type == kTypeInt) {
                EmitOp(*code, 8);
            }
        }
        EmitOp(*code, node->type == kTypeString ? 86 : node->type == kTypeFloat ? 19 : 0);
        return true;
    case kOpShiftLeft:
    case kOpShiftRight:
        if (!GenerateOperand(state, a, arena, code) || !GenerateOperand(state, b, arena, code)) return false;
        EmitOp(*code, node->qualifier == kOpShiftLeft ? 17 : 18);
        return true;
    case kOpLess:
    case kOpGreater:
    case kOpLessEqual:
    case kOpGreaterEqual:
    case kOpEqual:
    case kOpNotEqual: {
        // Indexed by the distance from kOpLess, so the six comparison codes must be consecutive
        // and in the order of this table. The entry 12 is the same opcode that negates an int: a
        // comparison that gave 0 becomes true.
        static constexpr int32_t kResult[] = {52, 54, 53, 55, 12, 115};
        if (!GenerateComparisonOperands(state, node, arena, code)) return false;
        EmitOp(*code, kResult[node->qualifier - kOpLess]);
        return true;
    }
    case kOpBitAnd:
    case kOpBitXor:
    case kOpBitOr:
        if (!GenerateOperand(state, a, arena, code) || !GenerateOperand(state, b, arena, code)) return false;
        EmitOp(*code, node->qualifier == kOpBitAnd ? 13 : node->qualifier == kOpBitXor ? 15 : 14);
        return true;
    case kOpAnd:
    case kOpOr: {
        // The right side runs only if the left does not decide. The jump, 46 for and, 47 for or,
        // leaves the left value as the result when taken; otherwise 37 pops it and the right value
        // takes its place.
        if (!GenerateCondition(state, a, arena, code)) return false;
        const int32_t gap = code->code.Position();
        ReserveGap(*code, 5);
        EmitOp(*code, 37);
        if (!GenerateCondition(state, b, arena, code)) return false;
        // The target is the position after the right side, known only now. At offset 0 with two
        // int locals, the left load takes bytes 0 to 2, the gap 3 to 7, the pop 8 and the right
        // load 9 to 11, so the jump goes to 12.
        FillGap(*code, gap, node->qualifier == kOpAnd ? 46 : 47, code->code.Position());
        return true;
    }
    case kOpAssign: return GenerateAssignment(state, node, arena, code);
    case kOpSize:
        if (!GenerateOperand(state, a, arena, code)) return false;
        EmitOp(*code, IsStringOperand(a) ? 78 : 58);
        return true;
    case kOpIsClass: {
        if (!GenerateOperand(state, a, arena, code) || !b) return false;
        // The right side is only a class name: it is looked up now and never pushed.
        const int32_t c = ClassIdOf(state, b->value.text);
        if (c < 0) return false;
        EmitOpInt16(*code, 87, static_cast<int16_t>(c));
        return true;
    }
    case kOpCopy:
        if (!a || !b || !GenerateStoreTarget(state, a, arena, code) || !GenerateOperand(state, b, arena, code)) {
            return false;
        }
        // The copy is made before the store, which is told to keep nothing, so this operator
        // leaves no value.
        EmitOp(*code, a->type == kTypeString ? 77 : 59);
        return GenerateStore(state, a, false, arena, code);
    case kOpNew: return GenerateNew(state, node, arena, code);
    default: return true;   // codes past the table generate nothing
    }
}

} // namespace

// Decides throughout the generator between the plain and the reference form of an opcode, and
// which slots are listed as references. Null counts as a reference; kTypeArrayOffset itself does
// not, only the types above it.
bool IsReferenceType(int32_t type) {
    return type == kTypeString || type == kTypeObject || (type > kTypeArrayOffset && type <= kTypeObjectArray) ||
           type == kTypeNull;
}

bool GenerateExpression(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    // Expressions need a buffer to write to; the walk starts with none, so one outside any class
    // or function fails here.
    if (!code) return false;
    switch (node->subKind) {
    case kExprOperator: return GenerateOperator(state, node, arena, code);
    case kExprConstant: return GenerateConstant(state, node, arena, code);
    case kExprIdentifier: return GenerateIdentifier(state, node, code);
    case kExprCall: return GenerateCall(state, node, arena, code);
    // A member name has no code of its own; the member operator above it reads its slot.
    case kExprMember: return true;
    case kExprMe: EmitOpInt16(*code, 32, 0); return true;
    // Null shares its opcode with the int 0 and the bool false.
    case kExprNull: EmitOp(*code, 10); return true;
    default: return false;
    }
}

// Generates the value, then converts it to the target's type if the two differ. A float target
// given the int 3 yields 30 3, 8. Pairs not listed, such as int to bool or null to an object, add
// no code.
bool GenerateCast(CodeGenState& state, SyntaxNode* value, SyntaxNode* target, CompilerArena* arena, GenCode* code) {
    if (!GenerateOperand(state, value, arena, code)) return false;
    if (TypesMatch(value, target)) return true;
    const int32_t from = value->type;
    const int32_t to = target->type;
    if (to == kTypeString) return GenerateStringConversion(arena, from, code);
    if ((from == kTypeBool || from == kTypeInt) && to == kTypeFloat) {
        EmitOp(*code, 8);
    } else if (from == kTypeFloat && (to == kTypeInt || to == kTypeBool)) {
        EmitOp(*code, 27);
    } else if (from == kTypeObject && target->className) {
        const int32_t c = ClassIdOf(state, target->className);
        if (c < 0) return false;
        EmitOpInt16(*code, 90, static_cast<int16_t>(c));
    }
    return true;
}

// Pushes what GenerateStore will need below the value: nothing for a name, the object for a
// member, container and index for an element, container and two bounds for a range. The two
// functions must accept the same kinds of target, with the value generated between them.
bool GenerateStoreTarget(CodeGenState& state, SyntaxNode* target, CompilerArena* arena, GenCode* code) {
    if (!target || !code) return false;
    if (IsName(target)) return true;
    if (IsOperator(target, kOpMember)) return GenerateOperand(state, target->child[0], arena, code);
    if (IsOperator(target, kOpIndex)) {
        return GenerateOperand(state, target->child[0], arena, code) &&
               GenerateOperand(state, target->child[1], arena, code);
    }
    if (IsOperator(target, kOpRangeIndex)) {
        return GenerateOperand(state, target->child[0], arena, code) &&
               GenerateBound(state, target->child[1], arena, code) && GenerateBound(state, target->child[2], arena, code);
    }
    return false;
}

// Second half of a store: the value is on top of what GenerateStoreTarget pushed. With keep, the
// opcode leaves the value on the stack for an enclosing expression. The target's type, not the
// value's, picks the reference form.
bool GenerateStore(CodeGenState& /*state*/, SyntaxNode* target, bool keep, CompilerArena* /*arena*/, GenCode* code) {
    if (!target || !code) return false;
    const bool reference = IsReferenceType(target->type);
    if (IsName(target)) {
        const int16_t s = Slot16(target->slot);
        if (IsLocalName(target)) EmitOpInt16(*code, reference ? (keep ? 36 : 35) : (keep ? 34 : 33), s);
        else EmitOpInt16(*code, reference ? (keep ? 108 : 106) : (keep ? 107 : 105), s);
        return true;
    }
    if (IsOperator(target, kOpMember)) {
        if (!target->child[1]) return false;
        EmitOpInt16(*code, reference ? (keep ? 102 : 101) : (keep ? 100 : 99), Slot16(target->child[1]->slot));
        return true;
    }
    if (IsOperator(target, kOpIndex)) {
        // A string container has its own opcodes, so it is tested before the element type is
        // considered.
        if (IsStringOperand(target->child[0])) EmitOp(*code, keep ? 81 : 80);
        else EmitOp(*code, reference ? (keep ? 65 : 64) : (keep ? 62 : 61));
        return true;
    }
    if (IsOperator(target, kOpRangeIndex)) {
        if (IsStringOperand(target->child[0])) EmitOp(*code, keep ? 84 : 83);
        else EmitOp(*code, reference ? (keep ? 71 : 70) : (keep ? 68 : 67));
        return true;
    }
    return false;
}
