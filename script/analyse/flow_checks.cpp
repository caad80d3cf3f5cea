/*
 * Ties break, continue, default and on to the statement that owns them. Each climbs the back links
 * to its owner and keeps the owner's address in value.word. default and on also put themselves at
 * the head of the owner's chain, and CheckWait later searches that chain. The back links therefore
 * have to be complete before these checks run, and the on statements must be checked before their
 * wait.
 */
#include "script/analyse/flow_checks.h"

#include "script/analyse/analysis_flags.h"
#include "script/diag/compile_diagnostics.h"
#include "script/parse/syntax_node.h"
#include "script/types/type_names.h"

SyntaxNode* FindEnclosingStatement(SyntaxNode* node, bool acceptSwitch, bool acceptLoops, bool acceptWait) {
    // A back link leads to the previous sibling or, from a first child, to the parent; only a
    // step from a child reaches a statement that holds the node.
    for (SyntaxNode* from = node; from && from->back; from = from->back) {
        SyntaxNode* up = from->back;
        // If up->next is from, up is merely the statement before it. In a list with a while
        // followed by a break, the break does not belong to that while.
        if (up->next == from || up->kind != kNodeStatement) continue;
        const int32_t k = up->subKind;
        if ((acceptSwitch && k == kStmtSwitch) || (acceptLoops && (k == kStmtFor || k == kStmtWhile)) ||
            (acceptWait && k == kStmtWait)) {
            return up;
        }
    }
    return nullptr;
}

bool CheckBreak(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* target = FindEnclosingStatement(node, true, true, true);
    if (!target) {
        ReportCompileDiagnostic(arena, true, false, node->line, "illegal break, line %d.", node->line);
        return false;
    }
    node->value.word = reinterpret_cast<uintptr_t>(target);
    return true;
}

bool CheckContinue(CompilerArena* arena, SyntaxNode* node) {
    // Switches are passed over, so a continue in a switch inside a for finds the for, while a
    // break at the same place finds the switch.
    SyntaxNode* target = FindEnclosingStatement(node, false, true, true);
    if (!target) {
        ReportCompileDiagnostic(arena, true, false, node->line, "illegal continue, line %d.", node->line);
        return false;
    }
    node->value.word = reinterpret_cast<uintptr_t>(target);
    return true;
}

bool CheckDefault(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* owner = FindEnclosingStatement(node, true, false, false);
    if (!owner) {
        ReportCompileDiagnostic(arena, true, false, node->line, "illegal default, line %d.", node->line);
        return false;
    }
    // The flag lives on the switch itself, so a second default is noticed wherever it stands in
    // the body.
    if (owner->flags & kFlagHasDefault) {
        ReportCompileDiagnostic(arena, true, false, node->line, "switch already has default, line %d.", node->line);
        return false;
    }
    owner->flags |= kFlagHasDefault;
    node->value.word = reinterpret_cast<uintptr_t>(owner);
    // Pushes at the head: the old first entry becomes this node's successor, so it must be read
    // before the owner's chain is overwritten.
    node->chain = owner->chain;
    owner->chain = node;
    return true;
}

bool CheckWait(CompilerArena* arena, SyntaxNode* node) {
    for (SyntaxNode* s = node->chain; s; s = s->chain) {
        // The first on found is enough; other entries of the chain are passed over.
        if (s->kind == kNodeStatement && s->subKind == kStmtOn) return true;
    }
    ReportCompileDiagnostic(arena, true, false, node->line, "wait statement must have at least 1 on statement, line %d.",
                            node->line);
    return false;
}

namespace {

bool IsStringConstant(const SyntaxNode* n) {
    // A missing operand counts as not being a string constant, so callers may pass a null child.
    return n && n->kind == kNodeExpression && n->subKind == kExprConstant && n->qualifier == kConstString;
}

} // namespace

bool CheckOn(CompilerArena* arena, SyntaxNode* node) {
    SyntaxNode* wait = FindEnclosingStatement(node, false, false, true);
    // Collects the result instead of returning early, so bad message types and a bad third operand
    // are both reported.
    bool ok = true;
    if (!IsStringConstant(node->child[0]) || !IsStringConstant(node->child[1])) {
        ReportCompileDiagnostic(arena, true, false, node->line,
                                "on statement requires string constant for major and minor message types, line %d",
                                node->line);
        ok = false;
    }
    const SyntaxNode* message = node->child[2];
    // The third operand may be absent. If present it must be assignable and of object type; an
    // object value without the lvalue flag is refused.
    if (message && !(message->type == kTypeObject && (message->flags & kFlagLValue))) {
        ReportCompileDiagnostic(arena, true, false, node->line, "on statement requires object type for third parameter, line %d",
                                node->line);
        ok = false;
    }
    // Linking happens even after an operand error, so the wait still finds its on and does not add
    // a second, misleading message.
    if (wait) {
        node->value.word = reinterpret_cast<uintptr_t>(wait);
        node->chain = wait->chain;
        wait->chain = node;
    }
    return ok;
}
