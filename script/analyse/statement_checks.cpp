/*
 * Checks statements on the walk's second visit, when the types of their expressions are already
 * set. A failed check reports one message and answers false; wrong scripts are counted as errors,
 * while internal failures are only logged and left for CheckScriptSemantics to count. Two
 * functions also change the tree: CheckCase links a case to its switch, and CloseBlock ends a void
 * function with a return. CloseBlock is also where the scope level of a block or function body
 * ends.
 */
#include "script/analyse/statement_checks.h"

#include <string>

#include "script/analyse/constant_folding.h"
#include "script/analyse/expression_checks.h"
#include "script/analyse/flow_checks.h"
#include "script/diag/compile_diagnostics.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/symbols/symbol_table.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

// A condition must have a value: not void, void[] or untyped.
bool IsCondition(const SyntaxNode* n) {
    // A null node is refused too, so an if or while without an expression gets the error.
    return n && n->type != kTypeVoid && n->type != kTypeVoid + kTypeArrayOffset && n->type != kTypeUnset;
}

// Names the type as a script writer knows it: an object array of class Foo gives "Foo[]", a single
// object "Foo", and a type without a class its general name.
std::string FunctionTypeName(const GSFunctionSymbol* f) {
    if (!f->returnClassName) return GetTypeName(f->type);
    return f->type == kTypeObjectArray ? std::string(f->returnClassName) + "[]" : std::string(f->returnClassName);
}

} // namespace

bool CheckReturnStatement(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    const GSFunctionSymbol* function = control.currentFunction;
    if (!function) {
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
    const SyntaxNode* value = node->child[0];
    // A return without a value fits only a void function.
    const bool matches = value ? TypeMatchesNode(function->returnClassName, function->type, value)
                               : function->type == kTypeVoid;
    if (!matches) {
        ReportCompileDiagnostic(arena, true, false, node->line, "return type mismatch, expecting %s, line %d.",
                                FunctionTypeName(function).c_str(), node->line);
        return false;
    }
    // The type match alone does not settle whether one class may stand for another. With return
    // class Base and a value of class Derived, Derived is looked up and Base sought among its
    // ancestors; the other way round the search fails and the cast is reported.
    if (value && value->className && function->returnClassName) {
        GSClassSymbol* klass = FindClass(control.symbols, value->className);
        if (!klass) {
            LogCompileMessage(arena, "Internal compiler error.");
            return false;
        }
        GSAncestorRecord record;
        if (!GSClassSymbol::FindAncestor(klass, function->returnClassName, record)) {
            ReportCompileDiagnostic(arena, true, false, node->line, "cannot cast from object<%s> to object<%s>, line %d.",
                                    value->className, function->returnClassName, node->line);
            return false;
        }
    }
    return true;
}

bool CheckIfStatement(CompilerArena* arena, SyntaxNode* node) {
    if (IsCondition(node->child[0])) return true;
    ReportCompileDiagnostic(arena, true, false, node->line, "invalid if expression, line %d.", node->line);
    return false;
}

bool CheckWhileStatement(CompilerArena* arena, SyntaxNode* node) {
    if (IsCondition(node->child[0])) return true;
    ReportCompileDiagnostic(arena, true, false, node->line, "invalid while expression, line %d.", node->line);
    return false;
}

// Unlike if and while, a missing condition is accepted here.
bool CheckForStatement(CompilerArena* arena, SyntaxNode* node) {
    // Without a condition the loop runs until it is left; nothing to test.
    if (!node->child[1] || IsCondition(node->child[1])) return true;
    ReportCompileDiagnostic(arena, true, false, node->line, "invalid for expression, line %d.", node->line);
    return false;
}

// The three tests run in a fixed order and the first failure ends the check, so a switch gets at
// most one of these messages.
bool CheckSwitchStatement(CompilerArena* arena, SyntaxNode* node) {
    bool hasCase = false;
    bool hasDefault = false;
    const SyntaxNode* body = node->child[1];
    // Looks only at statements directly in the body. A case inside a nested block does not count
    // as a case here.
    for (const SyntaxNode* s = body ? body->child[0] : nullptr; s; s = s->next) {
        // The meaning of subKind depends on kind, so kind has to be tested first.
        if (s->kind != kNodeStatement) continue;
        hasCase = hasCase || s->subKind == kStmtCase;
        hasDefault = hasDefault || s->subKind == kStmtDefault;
    }
    if (!hasCase) {
        ReportCompileDiagnostic(arena, true, false, node->line, "switch statement without case, line %d.", node->line);
        return false;
    }
    if (!hasDefault) {
        ReportCompileDiagnostic(arena, true, false, node->line, "switch statement without default, line %d.", node->line);
        return false;
    }
    if (!node->child[0] || node->child[0]->type != kTypeInt) {
        ReportCompileDiagnostic(arena, true, false, node->line, "switch expression not integral, line %d.", node->line);
        return false;
    }
    return true;
}

bool CheckCase(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* owner = FindEnclosingStatement(node, true, false, false);
    if (!owner) {
        ReportCompileDiagnostic(arena, true, false, node->line, "illegal case, line %d.", node->line);
        return false;
    }
    // The case remembers its switch and becomes the head of its chain, so cases 1, 2, 3 are
    // chained as 3, 2, 1. This happens before the value is checked, so a case with a bad value is
    // in the chain as well.
    node->value.word = reinterpret_cast<uintptr_t>(owner);
    node->chain = owner->chain;
    owner->chain = node;
    const SyntaxNode* value = node->child[0];
    if (!IsConstantNode(value) || value->type != kTypeInt) {
        ReportCompileDiagnostic(arena, true, false, node->line, "case expression not constant or integral, line %d.",
                                node->line);
        return false;
    }
    node->type = kTypeInt;
    return true;
}

bool CloseBlock(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    // A function body closes the level its parameters (and its own locals) were declared at.
    if (control.symbols) control.symbols->CloseLevel();
    // An inner block is finished once its level is closed; the rest concerns how a function ends.
    if (!(node->flags & kFlagFunctionBody)) return true;
    SyntaxNode* last = node->child[0];
    while (last && last->next) last = last->next;
    // Only the last statement directly in the body counts. A non-void function ending in an if
    // whose branches both return is still reported.
    if (last && last->kind == kNodeStatement && last->subKind == kStmtReturn) return true;
    const GSFunctionSymbol* function = control.currentFunction;
    if (!function) return true;
    if (function->type != kTypeVoid) {
        ReportCompileDiagnostic(arena, true, false, node->line, "expecting return type of %s, line %d.",
                                FunctionTypeName(function).c_str(), node->line);
        return false;
    }
    SyntaxNode* ret = NewSyntaxNode(arena, kNodeStatement, kStmtReturn, node->line, -1);
    if (!ret) {
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
    // The walk has already gone through the body's statements and will not visit this node, so its
    // back link is set by hand: the previous statement, or the block itself when the body was
    // empty.
    ret->back = last ? last : node;
    if (last) last->next = ret;
    else node->child[0] = ret;
    return true;
}
