/*
 * Gives operator nodes their types from the types their children already carry, so operands have
 * to be checked before the operator above them. CheckExpression tries the result tables first and
 * folds constants there; operators without a table go to a check of their own. The checks write
 * type and class name into the node, and a false return means the node was refused. Member, index
 * and range results also receive the l-value flag, which assignment and the step operators later
 * demand. Classes are found by name in the symbol table that the walk control carries.
 */
#include "script/analyse/expression_checks.h"

#include <cstring>
#include <string>

#include "script/analyse/analysis_flags.h"
#include "script/analyse/constant_folding.h"
#include "script/analyse/expression_tables.h"
#include "script/diag/compile_diagnostics.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/symbols/symbol_table.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

bool IsExpression(const SyntaxNode* n) { return n && n->kind == kNodeExpression; }
bool IsStringOrArray(const SyntaxNode* n) {
    return IsExpression(n) && (n->type == kTypeString || IsArrayType(n->type));
}
bool IsStepOperator(int32_t op) {
    return op == kOpPostDecrement || op == kOpPostIncrement || op == kOpPreDecrement || op == kOpPreIncrement;
}
// Compares node identity with the parent's child 0, so a node in another child slot of the same
// call does not count as its callee.
bool IsCalleeOf(const SyntaxNode* node, int32_t subKind) {
    const SyntaxNode* up = node->back;
    return up && up->kind == kNodeExpression && up->subKind == subKind && up->child[0] == node;
}
// A class named where an object is expected, as "Game" in "Game.x".
bool IsStaticClassReference(const SyntaxNode* n) {
    return IsExpression(n) && n->subKind == kExprIdentifier && (n->flags & kFlagStatic) && n->type == kTypeObject;
}
// Maps the plain name "object" to null, so that an object without a particular class puts no class
// restriction on a conversion.
const char* RealClass(const char* name) { return name && std::strcmp(name, "object") != 0 ? name : nullptr; }

// The variable or member name an array operator names in its messages.
const char* OperandName(const SyntaxNode* n) {
    // Gives an empty string rather than null when there is no name, because the result goes
    // straight into a %s. For "a.b[0]" the array operand is the member node and the message names
    // "b".
    if (!IsExpression(n)) return "";
    if (n->subKind == kExprIdentifier && n->value.text) return n->value.text;
    if (n->subKind == kExprOperator && n->qualifier == kOpMember && n->child[1] && n->child[1]->value.text) {
        return n->child[1]->value.text;
    }
    return "";
}

void SetType(SyntaxNode* node, int32_t type, const char* className) {
    node->type = type;
    node->className = className;
}

// A null class or ancestor counts as not derived. Callers take no shortcut when both names are
// equal, so that case too rests on what FindAncestor answers.
bool Derives(GSClassSymbol* klass, const char* ancestor) {
    GSAncestorRecord record;
    return klass && ancestor && GSClassSymbol::FindAncestor(klass, ancestor, record);
}

} // namespace

GSClassSymbol* FindClass(GSSymbolTable* symbols, const char* name) {
    if (!symbols || !name) return nullptr;
    GSSymbol* s = symbols->LookupGlobal(name);
    // The kind test is what makes the downcast valid: a global of another kind with the same name
    // yields null, just as an unknown name does.
    return s && s->kind == kSymbolClass ? static_cast<GSClassSymbol*>(s) : nullptr;
}

void BecomeDefineConstant(SyntaxNode* node, const GSSymbol* symbol) {
    // A constant is a leaf, so the former operands are unlinked. For "Foo.MAX" this drops both the
    // "Foo" and the "MAX" child; code holding the node must not expect them afterwards.
    for (SyntaxNode*& c : node->child) c = nullptr;
    node->subKind = kExprConstant;
    node->value.word = 0;
    switch (symbol->type) {
    case kTypeBool: node->qualifier = kConstBool; break;
    case kTypeFloat: node->qualifier = kConstFloat; break;
    case kTypeString: node->qualifier = kConstString; break;
    default: node->qualifier = kConstInt; break;
    }
    // A string define without text becomes an empty string, so a string constant made here has a
    // non-null text pointer.
    if (node->qualifier == kConstString) node->value.text = symbol->defineText ? symbol->defineText : "";
    else node->value.integer = static_cast<int32_t>(symbol->defineValue);
    node->type = symbol->type;
    node->className = nullptr;
    // Flags are added, not replaced: the node keeps its own and takes over only the symbol's bits
    // that lie in kSpecifierBits.
    node->flags |= symbol->flags & kSpecifierBits;
}

bool CanConvertType(GSSymbolTable* symbols, int32_t sourceType, const char* sourceClass, int32_t targetType,
                    const char* targetClass, bool& needed) {
    needed = false;
    sourceClass = RealClass(sourceClass);
    targetClass = RealClass(targetClass);
    // The table takes the target first, the reverse of this function's own parameter order.
    // Swapping the arguments would let a string become an int and refuse the opposite.
    if (!ConversionAllowed(targetType, sourceType)) return false;
    // Classes are compared only if both sides name one. Plain object to object<Foo> therefore
    // passes on the type table alone, with no symbol lookup.
    if (sourceClass && targetClass) {
        GSClassSymbol* source = FindClass(symbols, sourceClass);
        GSClassSymbol* target = FindClass(symbols, targetClass);
        if (!source || !target) return false;
        // Either direction will do: a cast may go up to a base or down to a derived class, but two
        // classes with no line of descent between them are refused.
        if (!Derives(source, targetClass) && !Derives(target, sourceClass)) return false;
    }
    // Int to float is needed because the types differ, and object to object<Foo> because only one
    // side has a class; Foo to Foo is not. The second test also guards strcmp: once it is false
    // and sourceClass is set, targetClass is set as well.
    needed = sourceType != targetType || !sourceClass != !targetClass ||
             (sourceClass && std::strcmp(sourceClass, targetClass) != 0);
    return true;
}

bool CheckObjectCast(CompilerArena* arena, GSSymbolTable* symbols, const SyntaxNode* value, const SyntaxNode* target,
                     SyntaxNode* result) {
    if (!value || !target || !ConversionAllowed(target->type, value->type)) {
        // Copied into a string so that the second GetNodeTypeName call, made for the same message,
        // cannot disturb the first name.
        const std::string from = GetNodeTypeName(value);
        ReportCompileDiagnostic(arena, true, false, result->line, "cannot cast from %s to %s, line %d.", from.c_str(),
                                GetNodeTypeName(target), result->line);
        return false;
    }
    // A side without a class name skips the derivation test, so null can be assigned to a variable
    // of a named class.
    if (value->className && target->className) {
        GSClassSymbol* source = FindClass(symbols, value->className);
        if (!source) {
            ReportCompileDiagnostic(arena, true, false, result->line, "class %s not defined, line %d.", value->className,
                                    result->line);
            return false;
        }
        // With Derived below Base, a Derived value fits a Base target, but a Base value for a
        // Derived target is refused here. That direction needs an explicit cast, which goes
        // through CanConvertType instead.
        if (!Derives(source, target->className)) {
            ReportCompileDiagnostic(arena, true, false, result->line, "cannot cast from object<%s> to object<%s>, line %d.",
                                    value->className, target->className, result->line);
            return false;
        }
    }
    SetType(result, target->type, target->className);
    return true;
}

bool CheckExpression(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const int32_t op = node->qualifier;
    // A cast counts as unary but has no result table, so it falls through both table branches and
    // is handled in the switch.
    if (HasResultTable(op) && IsUnaryOperator(op)) {
        SyntaxNode* operand = node->child[0];
        // A missing operand is treated like an operand of a wrong type: both end as kTypeUnset and
        // share one message.
        const int32_t type = operand ? OperatorResultType(op, operand->type, kTypeUnset) : kTypeUnset;
        if (type == kTypeUnset) {
            ReportCompileDiagnostic(arena, true, false, node->line, "illegal types for unary operand %s, line %d",
                                    GetOperatorName(op), node->line);
            return false;
        }
        // Increment and decrement write back to their operand, so it must be assignable. Sign,
        // inverse and not only read theirs and skip this test.
        if (IsStepOperator(op) && !(IsExpression(operand) && (operand->flags & kFlagLValue))) {
            ReportCompileDiagnostic(arena, true, false, node->line, "expression not an l-value for %s operator, line %d",
                                    GetOperatorName(op), node->line);
            return false;
        }
        SetType(node, type, nullptr);
        if (IsFoldableOperator(op)) FoldUnaryConstant(node);
        return true;
    }
    if (HasResultTable(op)) {
        SyntaxNode* left = node->child[0];
        SyntaxNode* right = node->child[1];
        // Int plus float looks up float, while string plus object finds kTypeUnset and is
        // reported. A missing operand on either side takes the same error path.
        const int32_t type = left && right ? OperatorResultType(op, left->type, right->type) : kTypeUnset;
        if (type == kTypeUnset) {
            ReportCompileDiagnostic(arena, true, false, node->line, "illegal types for operand %s, line %d",
                                    GetOperatorName(op), node->line);
            return false;
        }
        // The result type is stored before folding, so the fold routine receives a node that is
        // already typed.
        SetType(node, type, nullptr);
        if (IsFoldableOperator(op)) FoldBinaryConstant(node);
        return true;
    }
    switch (op) {
    case kOpMember: return CheckMemberAccess(arena, node, control);
    case kOpRangeIndex: return CheckRangeIndex(arena, node);
    case kOpIndex: return CheckIndex(arena, node);
    case kOpCast: return CheckCast(arena, node, control);
    case kOpAssign: return CheckAssignment(arena, node, control);
    case kOpSize: return CheckSizeOperator(arena, node);
    case kOpIsClass: return CheckIsClassOperator(arena, node, control);
    case kOpCopy: return CheckCopyOperator(arena, node);
    case kOpNew: return CheckNew(arena, node, control);
    // An operator with neither a table nor a case here is accepted, and its type is left as it
    // was.
    default: return true;
    }
}

bool CheckMemberAccess(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    SyntaxNode* left = node->child[0];
    SyntaxNode* name = node->child[1];
    if (!left || !name || !name->value.text) {
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
    const int32_t t = left->type;
    // Passing this test is not enough: strings, arrays and null also need a class name on the node
    // to get past the next one.
    if (!(t == kTypeString || t == kTypeObject || IsArrayType(t) || t == kTypeNull)) {
        ReportCompileDiagnostic(arena, true, false, node->line, ". operator cannot be used on a non-reference type, line %d.",
                                node->line);
        return false;
    }
    if (!left->className) {
        ReportCompileDiagnostic(arena, true, false, node->line, "unknown object class for '.' operator, line %d.",
                                node->line);
        return false;
    }
    GSClassSymbol* klass = FindClass(control.symbols, left->className);
    if (!klass) {
        LogCompileMessage(arena, "Internal compiler error");
        return false;
    }
    if (!control.declarationsOnly) GSClassSymbol::CheckDerivation(klass);
    GSSymbol* member = GSClassSymbol::FindSymbol(klass, name->value.text, false, true);
    // Taken from the left node before the member is judged, since both the missing-member and the
    // found-member paths need it to tell "Game.x" from access through an object.
    const bool staticReference = IsStaticClassReference(left);
    if (!member) {
        if (staticReference && !(klass->flags & kFlagStatic)) {
            ReportCompileDiagnostic(arena, true, false, node->line,
                                    "%s is not a static class or variable within this class, line %d.", klass->name,
                                    node->line);
            return false;
        }
        // An unknown name is no error when the node is being called. The call node and this node
        // are both flagged, and this node is typed as an object of klass, so the class name
        // travels on with the call.
        if (IsCalleeOf(node, kExprCall)) {
            node->back->flags |= kFlagCallThroughObject;
            node->flags |= kFlagCallThroughObject;
            SetType(node, kTypeObject, klass->name);
            return true;
        }
        ReportCompileDiagnostic(arena, true, false, node->line, "member %s does not exist in object %s, line %d.",
                                name->value.text, klass->name, node->line);
        return false;
    }
    bool ok = true;
    // The owner is compared with the current class itself; no derivation is walked here. A refusal
    // only clears ok, so the node still gets its type below and the enclosing expression does not
    // fail for want of one.
    if (!(member->flags & kFlagPublic) && member->owner != control.currentClass) {
        ReportCompileDiagnostic(arena, true, false, node->line, "member %s not public in object %s, line %d.",
                                name->value.text, klass->name, node->line);
        ok = false;
    }
    // Defines are handled before the static test, so "Foo.MAX" can be read even if Foo is not a
    // static class. Returning here also skips the l-value flag set at the end for other members.
    if (member->kind == kSymbolVariable && (member->flags & kFlagDefine)) {
        BecomeDefineConstant(node, member);
        return ok;
    }
    if (staticReference && !(klass->flags & kFlagStatic)) {
        ReportCompileDiagnostic(arena, true, false, node->line,
                                "%s is not a static class or variable within this class, line %d.", name->value.text,
                                node->line);
        return false;
    }
    // Only a variable symbol has a class name to read, so the kind must be tested before the
    // downcast. Other members leave the node without a class.
    const char* className = member->kind == kSymbolVariable ? static_cast<GSVariableSymbol*>(member)->className : nullptr;
    SetType(node, member->type, className);
    SetType(name, member->type, className);
    uint16_t slot = 0;
    // The slot is stored on the name child, not on the operator node, and only when GetMemberSlot
    // returns 0. Otherwise the child keeps the slot it had.
    if (GetMemberSlot(member, klass, slot) == 0) name->slot = slot;
    node->flags |= kFlagLValue;
    return ok;
}

bool CheckRangeIndex(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* array = node->child[0];
    if (!IsStringOrArray(array)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "%s not an array type for [,] operator, line %d",
                                OperandName(array), node->line);
        return false;
    }
    // Either bound may be left out, and a missing one passes. A bound that is present must be
    // exactly int; bool and float are not converted.
    if (node->child[1] && node->child[1]->type != kTypeInt) {
        ReportCompileDiagnostic(arena, true, false, node->line, "left index not integral for [,] operator, line %d",
                                node->line);
        return false;
    }
    if (node->child[2] && node->child[2]->type != kTypeInt) {
        ReportCompileDiagnostic(arena, true, false, node->line, "right index not integral for [,] operator, line %d",
                                node->line);
        return false;
    }
    // A range keeps the type of what it is cut from: part of an int array is again an int array,
    // and part of a string is a string.
    SetType(node, array->type, array->className);
    node->flags |= kFlagLValue;
    return true;
}

bool CheckIndex(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* array = node->child[0];
    if (!IsStringOrArray(array)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "%s not an array type for [] operator, line %d",
                                OperandName(array), node->line);
        return false;
    }
    // Unlike a range bound, the single index may not be missing.
    if (!node->child[1] || node->child[1]->type != kTypeInt) {
        ReportCompileDiagnostic(arena, true, false, node->line, "index not integral for [] operator, line %d", node->line);
        return false;
    }
    // An element of a string is an int. For arrays the offset is taken off the code, so kTypeInt +
    // kTypeArrayOffset becomes kTypeInt. The class name is passed on, which lets a member be
    // accessed on an element of an object array.
    SetType(node, array->type == kTypeString ? kTypeInt : array->type - kTypeArrayOffset, array->className);
    node->flags |= kFlagLValue;
    return true;
}

bool CheckCast(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const SyntaxNode* operand = node->child[0];
    const SyntaxNode* target = node->child[1];
    bool needed = false;
    if (!operand || !target ||
        !CanConvertType(control.symbols, operand->type, operand->className, target->type, target->className, needed)) {
        // With a class on both sides the message names the classes, since the type names alone
        // need not show why two objects do not fit.
        if (operand && target && operand->className && target->className) {
            ReportCompileDiagnostic(arena, true, false, node->line, "cannot cast from %s to %s, line %d.",
                                    operand->className, target->className, node->line);
        } else {
            const std::string from = GetNodeTypeName(operand);
            ReportCompileDiagnostic(arena, true, false, node->line, "cannot cast from %s to %s, line %d.", from.c_str(),
                                    GetNodeTypeName(target), node->line);
        }
        return false;
    }
    SetType(node, target->type, target->className);
    return true;
}

bool CheckAssignment(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const SyntaxNode* target = node->child[0];
    // Types are tested before assignability, so an assignment wrong in both ways reports only the
    // type error. On success the node already has the target's type, which lets assignments be
    // chained.
    if (!CheckObjectCast(arena, control.symbols, node->child[1], target, node)) return false;
    if (!IsExpression(target) || !(target->flags & kFlagLValue)) {
        // Takes back the type that CheckObjectCast has just stored, so a refused assignment does
        // not look typed to the expression around it.
        SetType(node, kTypeUnset, nullptr);
        ReportCompileDiagnostic(arena, true, false, node->line, "illegal l-value for assignment, line %d.", node->line);
        return false;
    }
    return true;
}

bool CheckSizeOperator(CompilerArena* arena, SyntaxNode* node) {
    // Strings are accepted beside arrays, although the message speaks of arrays only.
    if (!IsStringOrArray(node->child[0])) {
        ReportCompileDiagnostic(arena, true, false, node->line, ".size operator requires an array type, line %d.",
                                node->line);
        return false;
    }
    SetType(node, kTypeInt, nullptr);
    return true;
}

bool CheckIsClassOperator(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const SyntaxNode* object = node->child[0];
    if (!IsExpression(object) || object->type != kTypeObject) {
        ReportCompileDiagnostic(arena, true, false, node->line, ".isclass operator requires an object type, line %d.",
                                node->line);
        return false;
    }
    // The right child supplies a class name as text and its type is not looked at. FindClass
    // accepts a null name, so a missing child ends in the same "not declared" message.
    const char* name = node->child[1] ? node->child[1]->value.text : nullptr;
    // The class only has to exist. Whether it is related to the object's own class is not tested
    // at compile time.
    if (!FindClass(control.symbols, name)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "class %s not declared for .isclass operator, line %d.",
                                name ? name : "", node->line);
        return false;
    }
    SetType(node, kTypeBool, nullptr);
    return true;
}

bool CheckCopyOperator(CompilerArena* arena, SyntaxNode* node) {
    const SyntaxNode* target = node->child[0];
    const SyntaxNode* source = node->child[1];
    if (!IsStringOrArray(target)) {
        ReportCompileDiagnostic(arena, true, false, node->line, ".copy operator requires an array type, line %d.",
                                node->line);
        return false;
    }
    if (!IsStringOrArray(source)) {
        ReportCompileDiagnostic(arena, true, false, node->line, ".copy expression must be an array type, line %d.",
                                node->line);
        return false;
    }
    // No conversion is applied: the two sides must match by TypesMatch, even where the conversion
    // table would let one type become the other.
    if (!TypesMatch(target, source)) {
        ReportCompileDiagnostic(arena, true, false, node->line,
                                "left and right types incompatible for .copy operator, line %d.", node->line);
        return false;
    }
    // The result is void, which the operator and conversion tables accept nowhere, so a copy
    // cannot serve as an operand or an assigned value.
    SetType(node, kTypeVoid, nullptr);
    return true;
}

bool CheckNew(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const SyntaxNode* type = node->child[0];
    if (!type) {
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
    const int32_t t = type->type;
    if (!(t == kTypeString || t == kTypeObject || IsArrayType(t))) {
        ReportCompileDiagnostic(arena, true, false, node->line, "cannot new type %s, line %d.", GetNodeTypeName(type),
                                node->line);
        return false;
    }
    // Both a single object and an object array need a class name. This also ensures that the class
    // lookup below has a name to work with.
    if ((t == kTypeObject || t == kTypeObjectArray) && !type->className) {
        ReportCompileDiagnostic(arena, true, false, node->line, "cannot new unnamed object, line %d.", node->line);
        return false;
    }
    // An array needs a length of exactly int type in child 1; leaving it out is reported like a
    // wrong type.
    if (IsArrayType(t) && (!node->child[1] || node->child[1]->type != kTypeInt)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "non-integral expression for new[], line %d.", node->line);
        return false;
    }
    if (node->child[2]) {
        ReportCompileDiagnostic(arena, true, false, node->line, "constructors not yet supported, line %d.", node->line);
        return false;
    }
    // Only a single object has its class looked up here. An object array needs just the name, so
    // it is not subject to the static and game class refusal.
    if (t == kTypeObject) {
        GSClassSymbol* klass = FindClass(control.symbols, type->className);
        if (!klass) {
            ReportCompileDiagnostic(arena, true, false, node->line, "cannot find class %s in this translation unit, line %d.",
                                    type->className, node->line);
            return false;
        }
        if (klass->flags & (kFlagStatic | kFlagGame)) {
            ReportCompileDiagnostic(arena, true, false, node->line, "cannot new static or game class, line %d.", node->line);
            return false;
        }
    }
    SetType(node, t, type->className);
    return true;
}
