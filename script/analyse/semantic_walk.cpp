/*
 * Visits the nodes of a syntax tree before and after their children, using a fixed stack in place
 * of recursion. The first visit goes to CheckDeclaration, which handles declarations and opens
 * block levels; the second goes to CheckStatement, which types expressions and checks statements
 * once their parts are done. The checks steer the walk through SemanticWalkControl, which carries
 * the current function and class and the requests to prune or stop. A failed check makes the
 * result false but does not end the walk, so one pass can report several errors.
 */
#include "script/analyse/semantic_walk.h"

#include "script/analyse/declaration_checks.h"
#include "script/analyse/expression_checks.h"
#include "script/analyse/flow_checks.h"
#include "script/analyse/name_checks.h"
#include "script/analyse/statement_checks.h"
#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol_table.h"
#include "script/types/type_names.h"

namespace {

constexpr int32_t kWalkStackSize = 128;

struct WalkEntry {
    SyntaxNode* node;
    int32_t phase;
};

class WalkStack {
public:
    explicit WalkStack(CompilerArena* arena) : arena_(arena) {}
    // False (after the overflow line and one counted error) when the stack is full.
    bool Push(SyntaxNode* node, int32_t phase, SyntaxNode* back) {
        if (count_ >= kWalkStackSize) {
            LogCompileMessage(arena_, "Stack overflow; code nested too deep.");
            if (arena_) ++arena_->errorCount;
            return false;
        }
        // Only the phase 0 entry writes the link. The phase 1 entry passes null as back and would
        // otherwise wipe it.
        if (node && phase == 0) node->back = back;
        entries_[count_++] = WalkEntry{node, phase};
        return true;
    }
    bool Empty() const { return count_ == 0; }
    // Needs a non-empty stack, which the walk's loop condition ensures.
    WalkEntry Pop() { return entries_[--count_]; }

private:
    CompilerArena* arena_;
    WalkEntry entries_[kWalkStackSize] = {};
    int32_t count_ = 0;
};

} // namespace

bool WalkSemantics(SyntaxNode* root, SemanticWalkControl& control, CompilerArena* arena) {
    WalkStack stack(arena);
    bool result = true;
    // The root keeps the back link it came with. A null root is pushed too and skipped in the
    // loop, so an empty tree passes.
    if (!stack.Push(root, 0, root ? root->back : nullptr)) return false;
    while (!stack.Empty()) {
        const WalkEntry entry = stack.Pop();
        SyntaxNode* node = entry.node;
        if (!node) continue;
        if (entry.phase == 0) {
            if (!(control.declarationsOnly && control.currentFunction) && !CheckDeclaration(arena, node, control)) {
                result = false;
            }
            if (control.prune) {
                // The request holds for this node alone. Its children and its phase 1 check are
                // both skipped, while its later siblings are still walked.
                control.prune = false;
                if (node->next && !stack.Push(node->next, 0, node)) return false;
            } else {
                if (!stack.Push(node, 1, nullptr)) return false;
                // Pushed last to first so that child 0 comes off first. Its siblings then stack on
                // top of child 1, so the whole list under child 0 is finished before child 1
                // starts.
                for (int32_t i = 3; i >= 0; --i) {
                    if (node->child[i] && !stack.Push(node->child[i], 0, node)) return false;
                }
            }
        } else {
            if (!control.declarationsOnly && !CheckStatement(arena, node, control)) result = false;
            // The sibling goes on only after this node has come off, so a list of 1000 statements
            // takes one slot at a time and only nesting fills the stack.
            if (node->next && !stack.Push(node->next, 0, node)) return false;
        }
        // The entries left behind include the phase 1 visits that would close open blocks;
        // CheckScriptSemantics closes those levels instead.
        if (control.stop) return false;
    }
    return result;
}

bool CheckDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    switch (node->kind) {
    case kNodeDeclaration:
        switch (node->subKind) {
        case kDeclFunction:
        case kDeclPrototype: return CheckFunctionDeclaration(arena, node, control);
        case kDeclClass: return CheckClassDeclaration(arena, node, control);
        case kDeclVariables: return CheckVariableDeclaration(arena, node, control);
        default: return true;
        }
    case kNodeStatement:
        // Only a walk that checks statements closes the levels again after the block.
        if (node->subKind == kStmtBlock && !(node->flags & kFlagFunctionBody) && control.symbols &&
            !control.declarationsOnly) {
            // At level 62 a block may still open level 63; at 63 the next one is refused and the
            // walk ends.
            if (control.symbols->ScopeLevel() >= kMaxBlockLevels) {
                LogCompileMessage(arena, "Stack overflow; code nested too deep.");
                if (arena) ++arena->errorCount;
                control.stop = true;
                return false;
            }
            control.symbols->OpenLevel();
        }
        return true;
    case kNodeExpression:
        return true;
    default:
        // Logged but not counted. CheckScriptSemantics turns the false result into one error if
        // nothing else was counted.
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
}

bool CheckStatement(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    switch (node->kind) {
    case kNodeDeclaration:
        switch (node->subKind) {
        // Cleared only after the whole subtree, because the returns in the body and its closing
        // block still need the function.
        case kDeclFunction: control.currentFunction = nullptr; return true;
        case kDeclClass: control.currentClass = nullptr; return true;
        case kDeclDeclarator: return CheckDefineConstant(arena, node, control);
        case kDeclType: return CheckTypeSpecifier(arena, node, control);
        default: return true;
        }
    case kNodeStatement:
        switch (node->subKind) {
        case kStmtReturn: return CheckReturnStatement(arena, node, control);
        case kStmtBreak: return CheckBreak(arena, node);
        case kStmtContinue: return CheckContinue(arena, node);
        case kStmtFor: return CheckForStatement(arena, node);
        case kStmtWhile: return CheckWhileStatement(arena, node);
        case kStmtSwitch: return CheckSwitchStatement(arena, node);
        case kStmtIf: return CheckIfStatement(arena, node);
        case kStmtDefault: return CheckDefault(arena, node);
        case kStmtCase: return CheckCase(arena, node);
        case kStmtBlock: return CloseBlock(arena, node, control);
        case kStmtWait: return CheckWait(arena, node);
        case kStmtOn: return CheckOn(arena, node);
        default: return true;   // goto and labels
        }
    case kNodeExpression:
        switch (node->subKind) {
        case kExprOperator: return CheckExpression(arena, node, control);
        case kExprConstant:
            // A qualifier outside these four gives void, which IsCondition refuses as a condition.
            switch (node->qualifier) {
            case kConstBool: node->type = kTypeBool; break;
            case kConstInt: node->type = kTypeInt; break;
            case kConstFloat: node->type = kTypeFloat; break;
            case kConstString: node->type = kTypeString; break;
            default: node->type = kTypeVoid; break;
            }
            return true;
        case kExprIdentifier: return CheckIdentifier(arena, node, control);
        case kExprCall: return CheckCall(arena, node, control);
        case kExprMe: return CheckMe(arena, node, control);
        case kExprNull: node->type = kTypeNull; return true;
        default: return true;   // a member name is typed by its "."
        }
    default:
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
}
