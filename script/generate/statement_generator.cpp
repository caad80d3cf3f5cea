// Code of statements: returns, jumps, loops, conditions, switches and waits.
#include <vector>

#include "script/diag/compile_diagnostics.h"
#include "script/emit/code_units.h"
#include "script/emit/emit.h"
#include "script/emit/label_table.h"
#include "script/generate/generate_nodes.h"
#include "script/library/string_table.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/syntax_node.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

// The largest int32, which places the default behind the smaller case values in the sorted
// entries.
constexpr int32_t kDefaultCaseValue = 0x7FFFFFFF;
// Size of a jump instruction: one opcode byte and a 32-bit target. FillGap has to write exactly
// this many bytes, or it would overwrite the code that follows.
constexpr int32_t kGap = 5;

// One case or default met while a switch body is generated. The node is kept to tell a default
// from a case and to give the line for the duplicate message.
struct SwitchEntry {
    uint32_t offset;
    int32_t value;
    SyntaxNode* node;
    bool IsDefault() const { return node->subKind == kStmtDefault; }
};
using SwitchEntries = std::vector<SwitchEntry>;

// One branch of a wait, kept in the order in which the branches are generated.
struct WaitEntry {
    uint32_t offset;
    SyntaxNode* node;
};
using WaitEntries = std::vector<WaitEntry>;

// For break, continue, case, default and on, value.word points to the statement they belong to.
// Loops and waits use the same field of their own node for the continue label, so this must not be
// called on them.
SyntaxNode* Target(const SyntaxNode* node) { return reinterpret_cast<SyntaxNode*>(node->value.word); }

uint32_t Here(const GenCode* code) { return static_cast<uint32_t>(code->code.Position()); }

// Writes the jump into a gap left by TakeGap, once its target is known, and returns to the old
// write position so that generation goes on at the end.
void FillGap(GenCode& code, int32_t gap, int32_t opcode, uint32_t target) {
    const int32_t end = code.code.Position();
    code.code.Seek(gap);
    EmitOpInt32(code, opcode, static_cast<int32_t>(target));
    code.code.Seek(end);
}

// Returns the offset of the gap, which the caller must later pass to FillGap.
int32_t TakeGap(GenCode& code) {
    const int32_t at = code.code.Position();
    ReserveGap(code, kGap);
    return at;
}

// A jump to a label whose offset is written once the function is done.
void JumpToLabel(CodeGenState& state, GenCode& code, int32_t label, const char* name, int32_t line) {
    EmitOp(code, 43);
    // The recorded offset is that of the operand, so this call has to stand between the opcode and
    // the placeholder word.
    state.labels->AddJumpFixup(static_cast<uint32_t>(code.code.Position()), label, name, line);
    code.code.WriteU32(0);
}

// Leaves a value that a conditional jump can test; a reference is first turned into one by 93. A
// null node counts as failure, so a caller with an optional condition must check for it first.
bool GenerateCondition(CodeGenState& state, SyntaxNode* n, CompilerArena* arena, GenCode* code) {
    if (!n || !GenerateNode(state, n, arena, code)) return false;
    if (IsReferenceType(n->type)) EmitOp(*code, 93);
    return true;
}

// Stores the continue label in value.word and the break label in slot, where
// GenerateBreakOrContinue finds them. It therefore has to run before the body is generated.
bool NewLoopLabels(CodeGenState& state, SyntaxNode* node, int32_t& continueLabel, int32_t& breakLabel) {
    continueLabel = state.labels->NewLabel();
    breakLabel = state.labels->NewLabel();
    if (continueLabel < 0 || breakLabel < 0) return false;
    node->value.word = static_cast<uintptr_t>(continueLabel);
    node->slot = breakLabel;
    return true;
}

// Return without a value is 109, with a scalar 110 and with a reference 111.
bool GenerateReturn(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* value = node->child[0];
    if (!value) {
        EmitOp(*code, 109);
        return true;
    }
    if (!GenerateNode(state, value, arena, code)) return false;
    // A void value (the call of a void function) leaves nothing to return.
    if (value->type == kTypeVoid) EmitOp(*code, 109);
    else EmitOp(*code, IsReferenceType(value->type) ? 111 : 110);
    return true;
}

// A continue must point to a loop or a wait: GenerateSwitch sets slot for breaks but puts no
// continue label in value.word.
bool GenerateBreakOrContinue(CodeGenState& state, SyntaxNode* node, GenCode* code, bool isBreak) {
    const SyntaxNode* target = Target(node);
    if (!target) return false;
    const int32_t label = isBreak ? target->slot : static_cast<int32_t>(target->value.word);
    JumpToLabel(state, *code, label, isBreak ? "Break" : "Continue", node->line);
    return true;
}

bool GenerateGoto(CodeGenState& state, SyntaxNode* node, GenCode* code) {
    const SyntaxNode* name = node->child[0];
    // The label is created on first mention, by the goto or by the label statement, so a goto may
    // stand before its label.
    const int32_t label = name ? state.labels->GetOrCreateLabel(name->value.text) : -1;
    if (label < 0) return false;
    JumpToLabel(state, *code, label, "no matching label", node->line);
    return true;
}

bool GenerateLabel(CodeGenState& state, SyntaxNode* node, GenCode* code) {
    const SyntaxNode* name = node->child[0];
    const int32_t label = name ? state.labels->GetOrCreateLabel(name->value.text) : -1;
    return label >= 0 && state.labels->BindLabel(label, Here(code));
}

// The code is laid out as initialiser, condition, exit jump, body, step and jump back. The
// children are in that order too: 0 initialiser, 1 condition, 2 body, 3 step.
bool GenerateFor(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    int32_t continueLabel, breakLabel;
    if (!NewLoopLabels(state, node, continueLabel, breakLabel)) return false;
    if (!GenerateNode(state, node->child[0], arena, code)) return false;
    const uint32_t top = Here(code);
    if (node->child[1]) {
        if (!GenerateCondition(state, node->child[1], arena, code)) return false;
    } else {
        // A missing condition becomes the constant 1, so the exit jump below has a value to test
        // and the layout stays the same.
        EmitOp(*code, 11);
    }
    const int32_t gap = TakeGap(*code);
    if (!GenerateNode(state, node->child[2], arena, code)) return false;
    // Bound before the step, so that continue still runs it.
    if (!state.labels->BindLabel(continueLabel, Here(code))) return false;
    if (!GenerateNode(state, node->child[3], arena, code)) return false;
    EmitOpInt32(*code, 43, static_cast<int32_t>(top));
    // Filled after the jump back is written, since the exit target is the first byte behind that
    // jump.
    FillGap(*code, gap, 44, Here(code));
    return state.labels->BindLabel(breakLabel, Here(code));
}

// Continue goes to the condition, which is evaluated again on each round. With a 3-byte condition
// at offset 10 the gap is 13 to 17; a 10-byte body fills 18 to 27 and the jump back 28 to 32, so
// the exit target is 33.
bool GenerateWhile(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    int32_t continueLabel, breakLabel;
    if (!NewLoopLabels(state, node, continueLabel, breakLabel)) return false;
    const uint32_t top = Here(code);
    if (!state.labels->BindLabel(continueLabel, top)) return false;
    if (!GenerateCondition(state, node->child[0], arena, code)) return false;
    const int32_t gap = TakeGap(*code);
    if (!GenerateNode(state, node->child[1], arena, code)) return false;
    EmitOpInt32(*code, 43, static_cast<int32_t>(top));
    FillGap(*code, gap, 44, Here(code));
    return state.labels->BindLabel(breakLabel, Here(code));
}

bool GenerateIf(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    if (!GenerateCondition(state, node->child[0], arena, code)) return false;
    const int32_t g1 = TakeGap(*code);
    if (!GenerateNode(state, node->child[1], arena, code)) return false;
    if (!node->child[2]) {
        FillGap(*code, g1, 44, Here(code));
        return true;
    }
    const int32_t g2 = TakeGap(*code);
    if (!GenerateNode(state, node->child[2], arena, code)) return false;
    // A false condition must land behind the jump that ends the first branch. With that jump at 18
    // the else part starts at 18 + 5 = 23.
    FillGap(*code, g1, 44, static_cast<uint32_t>(g2 + kGap));
    FillGap(*code, g2, 43, Here(code));
    return true;
}

// Counts the statements of one kind linked to a switch or wait. The table in front of the body has
// to be sized before the body is generated, so the count comes from this chain rather than from
// the collected entries.
int32_t CountChain(const SyntaxNode* owner, int32_t subKind) {
    int32_t n = 0;
    for (const SyntaxNode* s = owner->chain; s; s = s->chain) {
        if (s->kind == kNodeStatement && s->subKind == subKind) ++n;
    }
    return n;
}

// Emits no code; it notes that the current offset is where this value leads. The owner's code
// field points to the entry list only while GenerateSwitch generates the body, so a case reached
// at another time fails.
bool AddSwitchEntry(SyntaxNode* node, int32_t value, GenCode* code) {
    SyntaxNode* owner = Target(node);
    if (!owner || !owner->code) return false;
    auto* entries = reinterpret_cast<SwitchEntries*>(owner->code);
    auto at = entries->begin();
    while (at != entries->end() && at->value < value) ++at;
    // Keeps the entries in ascending order: 5 added to 3 and 7 goes between them. Equal values end
    // up next to each other, which the duplicate check relies on.
    entries->insert(at, SwitchEntry{Here(code), value, node});
    return true;
}

// Writes the selector, the opcode, a 16-bit case count, the values in ascending order, their
// offsets in the same order and one fallback offset, followed by the body. The table is reserved
// first and filled once the body has given the offsets.
bool GenerateSwitch(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    const int32_t breakLabel = state.labels->NewLabel();
    if (breakLabel < 0) return false;
    node->slot = breakLabel;
    if (!GenerateNode(state, node->child[0], arena, code)) return false;
    EmitOp(*code, kOpSwitch);
    const int32_t n = CountChain(node, kStmtCase);
    if (n > 0xFFFF) return false;
    PutU16(*code, static_cast<uint16_t>(n));
    const int32_t table = code->code.Position();
    // Four bytes for each value, four for each offset and four for the fallback: two cases need 20
    // bytes.
    ReserveGap(*code, 8 * n + 4);

    SwitchEntries entries;
    // The list is a local variable lent to the case nodes through this field. It is cleared before
    // the result is checked, so that no path out of here leaves a dangling pointer.
    node->code = reinterpret_cast<uintptr_t>(&entries);
    const bool ok = GenerateNode(state, node->child[1], arena, code);
    node->code = 0;
    if (!ok) return false;

    // The default is told by its node: a case may carry the default's own value.
    const SwitchEntry* previous = nullptr;
    const SwitchEntry* fallback = nullptr;
    std::vector<const SwitchEntry*> cases;
    // The pointers taken here stay valid because nothing is added to the entries any more.
    for (const SwitchEntry& e : entries) {
        if (e.IsDefault()) {
            fallback = &e;
            continue;
        }
        // The default does not update previous, so two cases are compared even when it sorts
        // between them.
        if (previous && previous->value == e.value) {
            ReportCompileDiagnostic(arena, true, false, e.node->line, "case has duplicate value, line %d", e.node->line);
            return false;
        }
        previous = &e;
        cases.push_back(&e);
    }
    // The reserved table has room for exactly n cases; any other number would leave holes or
    // overwrite the body.
    if (static_cast<int32_t>(cases.size()) != n) return false;
    const int32_t end = code->code.Position();
    code->code.Seek(table);
    for (const SwitchEntry* e : cases) code->code.WriteU32(static_cast<uint32_t>(e->value));
    for (const SwitchEntry* e : cases) code->code.WriteU32(e->offset);
    // Without a default an unmatched value continues at the end of the switch, the same place a
    // break goes to.
    code->code.WriteU32(fallback ? fallback->offset : static_cast<uint32_t>(end));
    code->code.Seek(end);
    return state.labels->BindLabel(breakLabel, Here(code));
}

// Writes the opcode, a 16-bit branch count, a pair of 16-bit string ids for each branch and then
// their 32-bit offsets, followed by the branches. There is no fallback offset, so the table takes
// 8 bytes a branch. Continue is bound to the opcode itself and so waits again.
bool GenerateWait(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    int32_t continueLabel, breakLabel;
    if (!NewLoopLabels(state, node, continueLabel, breakLabel)) return false;
    if (!state.labels->BindLabel(continueLabel, Here(code))) return false;
    EmitOp(*code, kOpWait);
    const int32_t n = CountChain(node, kStmtOn);
    if (n > 0xFFFF) return false;
    PutU16(*code, static_cast<uint16_t>(n));
    const int32_t table = code->code.Position();
    ReserveGap(*code, 8 * n);

    WaitEntries entries;
    node->code = reinterpret_cast<uintptr_t>(&entries);
    const bool ok = GenerateNode(state, node->child[0], arena, code);
    node->code = 0;
    if (!ok || static_cast<int32_t>(entries.size()) != n) return false;

    const int32_t end = code->code.Position();
    code->code.Seek(table);
    for (const WaitEntry& e : entries) {
        const SyntaxNode* major = e.node->child[0];
        const SyntaxNode* minor = e.node->child[1];
        if (!major || !minor) return false;
        PutU16(*code, static_cast<uint16_t>(GetStringId(*state.context, major->value.text)));
        PutU16(*code, static_cast<uint16_t>(GetStringId(*state.context, minor->value.text)));
    }
    // A second pass in the same order, so that the offset at index i belongs to the id pair at
    // index i.
    for (const WaitEntry& e : entries) code->code.WriteU32(e.offset);
    code->code.Seek(end);
    return state.labels->BindLabel(breakLabel, Here(code));
}

} // namespace

// Handles a branch inside a wait, which only registers itself for the wait's table, and one on its
// own, which writes a complete wait with a single entry. Both then go on with the received message
// on the stack and store or drop it.
bool GenerateOnBranch(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* wait = Target(node);
    const SyntaxNode* major = node->child[0];
    const SyntaxNode* minor = node->child[1];
    if (!major || !minor) return false;
    if (wait && wait->code) {
        auto* entries = reinterpret_cast<WaitEntries*>(wait->code);
        // Ends the previous branch, which would otherwise run on into this one. The last branch
        // needs no jump, since the break label is bound right behind it.
        if (!entries->empty()) JumpToLabel(state, *code, wait->slot, "Break", node->line);
        entries->push_back(WaitEntry{Here(code), node});
    } else {
        EmitOp(*code, kOpWait);
        PutU16(*code, 1);
        PutU16(*code, static_cast<uint16_t>(GetStringId(*state.context, major->value.text)));
        PutU16(*code, static_cast<uint16_t>(GetStringId(*state.context, minor->value.text)));
        // The branch starts right behind this word. With the opcode at 20, the count is at 21, the
        // ids at 23 and 25 and this word at 27, so it holds 31.
        code->code.WriteU32(Here(code) + 4);
    }
    // The branch starts with the received message on the stack.
    code->depth += 1;
    // No emit call here accounts for the message, so the peak is raised by hand as well.
    if (code->depth > code->maxDepth) code->maxDepth = code->depth;

    SyntaxNode* variable = node->child[2];
    if (!variable) {
        EmitOp(*code, 38);
        return true;
    }
    // A target such as o.v needs its object below the value to be stored, but the message is
    // already on the stack. It is parked in a temporary while the target is pushed, then loaded
    // back on top.
    if (variable->kind == kNodeExpression && variable->subKind == kExprOperator) {
        const int32_t t = AllocTempSlot(state);
        if (t < 0) return false;
        // The message is a reference, but its temporary goes through the scalar forms.
        EmitOpInt16(*code, 33, static_cast<int16_t>(t));
        if (!GenerateStoreTarget(state, variable, arena, code)) return false;
        EmitOpInt16(*code, 31, static_cast<int16_t>(t));
        FreeTempSlot(state, t);
    }
    if (variable->className) {
        const int32_t c = ClassIdOf(state, variable->className);
        if (c < 0) return false;
        // The same opcode that cast<O> uses, applied before the store because the variable is
        // declared with a class.
        EmitOpInt16(*code, 90, static_cast<int16_t>(c));
    }
    // Uses the popping form, which takes the message off the stack again.
    return GenerateStore(state, variable, false, arena, code);
}

// Picks the generator by the statement's kind and passes its result on. Missing code or an unknown
// kind is a failure, which ends the whole generation.
bool GenerateStatement(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    if (!code) return false;
    switch (node->subKind) {
    case kStmtReturn: return GenerateReturn(state, node, arena, code);
    case kStmtBreak: return GenerateBreakOrContinue(state, node, code, true);
    case kStmtContinue: return GenerateBreakOrContinue(state, node, code, false);
    case kStmtGoto: return GenerateGoto(state, node, code);
    case kStmtFor: return GenerateFor(state, node, arena, code);
    case kStmtWhile: return GenerateWhile(state, node, arena, code);
    case kStmtSwitch: return GenerateSwitch(state, node, arena, code);
    case kStmtIf: return GenerateIf(state, node, arena, code);
    case kStmtDefault: return Target(node) && AddSwitchEntry(node, kDefaultCaseValue, code);
    // The value is read from the node as an integer, and no code is generated for the case
    // expression.
    case kStmtCase: return Target(node) && node->child[0] && AddSwitchEntry(node, node->child[0]->value.integer, code);
    case kStmtLabel: return GenerateLabel(state, node, code);
    case kStmtBlock: return GenerateNode(state, node->child[0], arena, code);
    case kStmtWait: return GenerateWait(state, node, arena, code);
    case kStmtOn: return GenerateOnBranch(state, node, arena, code);
    default: return false;
    }
}
