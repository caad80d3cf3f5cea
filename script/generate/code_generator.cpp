/*
 * Walks the syntax tree of a compile context and turns it into bytecode units: one per class,
 * holding its member initial values, and one per function that the class defines or declares
 * native. GenerateNode is the hub: it hands each node of a sibling list to the class, function,
 * declarator, statement or expression generator, and those call back into it for their children.
 * CodeGenState carries the current class and function, which decide where code and reference slots
 * go. Jumps use one shared label table, which is emptied after each function body. The first
 * failure ends the walk.
 */
#include "script/generate/code_generator.h"

#include <string>
#include <vector>

#include "script/analyse/analysis_flags.h"
#include "script/diag/compile_diagnostics.h"
#include "script/emit/code_units.h"
#include "script/emit/emit.h"
#include "script/emit/label_table.h"
#include "script/generate/generate_nodes.h"
#include "script/memory/compiler_context.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

// Returns the pointer by reference so that the create and release functions can replace it. Null
// means that there is no table, which GenerateScriptCode tests.
LabelTable*& ActiveLabelTable() {
    static LabelTable* table = nullptr;
    return table;
}

} // namespace

void CreateLabelTable() {
    if (!ActiveLabelTable()) ActiveLabelTable() = new LabelTable();
    // An existing table is reused, so labels of an earlier generation have to go first.
    ActiveLabelTable()->Clear();
}

void ReleaseLabelTable() {
    delete ActiveLabelTable();
    // Null again, so that a later create makes a new table instead of clearing a deleted one.
    ActiveLabelTable() = nullptr;
}

bool GenerateScriptCode(CompilerContext& context) {
    CompilerArena& arena = context.mainArena;
    if (!arena.root || arena.errorCount != 0) return false;
    // A caller that did not make the table still gets one for this generation.
    const bool ownTable = ActiveLabelTable() == nullptr;
    if (ownTable) CreateLabelTable();
    CodeGenState state;
    state.context = &context;
    state.labels = ActiveLabelTable();
    context.symbols.SetArena(&arena);
    // The root has no code buffer: GenerateClass and GenerateFunctionBody ignore the one they are
    // given and write to their own units.
    const bool ok = GenerateNode(state, arena.root, &arena, nullptr);
    CurrentFunctionUnit() = nullptr;
    state.labels->Clear();
    if (ownTable) ReleaseLabelTable();
    return ok;
}

bool GenerateNode(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    if (!node) return true;
    // Only the node passed in sets the line. Its later siblings leave it alone until a node below
    // them is entered through this function.
    if (state.currentFunction) state.currentFunction->currentLine = node->line;
    for (SyntaxNode* n = node; n; n = n->next) {
        bool ok = true;
        switch (n->kind) {
        case kNodeDeclaration:
            switch (n->subKind) {
            case kDeclFunction:
            case kDeclPrototype: ok = GenerateFunctionBody(state, n, arena, code); break;
            case kDeclClass: ok = GenerateClass(state, n, arena, code); break;
            case kDeclVariables:
                if (n->flags & kFlagMember) {
                    if (n->flags & kFlagDefine) break;
                    if (!state.currentClass) return false;
                    // Initial values of members go to the initialiser of the class, whatever
                    // buffer the caller passed.
                    ok = GenerateNode(state, n->child[1], arena, &state.currentClass->initialiser);
                } else {
                    ok = GenerateNode(state, n->child[1], arena, code);
                }
                break;
            case kDeclDeclarator: ok = GenerateDeclarator(state, n, arena, code); break;
            default: break;   // includes, types, parameters and names have no code
            }
            break;
        case kNodeStatement: ok = GenerateStatement(state, n, arena, code); break;
        case kNodeExpression:
            ok = GenerateExpression(state, n, arena, code);
            // An expression used as a statement must leave the stack as it found it, so its unused
            // value is popped, by 38 for a reference and 37 for the rest. kFlagDropValue means
            // that the expression's own code has already consumed it.
            if (ok && (n->flags & kFlagValueDiscarded) && !(n->flags & kFlagDropValue) && n->type != kTypeVoid) {
                EmitOp(*code, IsReferenceType(n->type) ? 38 : 37);
            }
            break;
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

namespace {

void AppendSlot(CodeBuffer& list, int32_t& count, int32_t slot) {
    list.WriteU32(static_cast<uint32_t>(slot));
    ++count;
}

bool HasUnit(GSCClass* klass, const GSFunctionSymbol* function) {
    for (auto* u = klass->functions.Begin(); u; u = klass->functions.Next(u)) {
        if (static_cast<GSCFunction*>(u)->symbol == function) return true;
    }
    return false;
}

} // namespace

// Gives -1 for a missing name, context or symbol and for a symbol that is not a class. Callers
// take a negative id as a failure.
int32_t ClassIdOf(CodeGenState& state, const char* name) {
    if (!name || !state.context) return -1;
    GSSymbol* symbol = state.context->symbols.LookupGlobal(name);
    if (!symbol || symbol->kind != kSymbolClass) return -1;
    return symbol->libraryId;
}

// The low byte goes first: 0x0102 is written as 02, 01.
void PutU16(GenCode& code, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    code.code.WriteBytes(bytes, 2);
}

// Leaves n bytes to be written later, once a jump target or table is known. The position moves
// only if the buffer could grow; the 64-bit sum cannot overflow.
void ReserveGap(GenCode& code, int32_t n) {
    const int64_t end = int64_t{code.code.Position()} + n;
    code.code.Reserve(end);
    if (!code.code.Failed()) code.code.Seek(static_cast<int32_t>(end));
}

bool GenerateClass(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* /*code*/) {
    const SyntaxNode* name = node->child[0];
    GSSymbol* symbol = name && name->value.text ? state.context->symbols.LookupGlobal(name->value.text) : nullptr;
    if (!symbol || symbol->kind != kSymbolClass) return false;
    auto* unit = new GSCClass(static_cast<GSClassSymbol*>(symbol));
    state.context->classUnits.PushBack(unit);
    state.currentClass = unit;
    const bool ok = GenerateNode(state, node->child[2], arena, &unit->initialiser);
    // The closing return is added only after real code, so a class without initial values keeps an
    // empty initialiser.
    if (unit->initialiser.code.Length() > 0) EmitOp(unit->initialiser, 109);
    state.currentClass = nullptr;
    return ok;
}

bool GenerateFunctionBody(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* /*code*/) {
    GSCClass* klass = state.currentClass;
    if (!klass) return false;
    std::string key;
    if (!MangleFunctionName(nullptr, node, key, false, true)) return false;
    GSSymbol* symbol = state.context->symbols.Lookup(key.c_str(), klass->symbol, false, true);
    if (!symbol || symbol->kind != kSymbolFunction) return false;
    auto* function = static_cast<GSFunctionSymbol*>(symbol);
    const bool native = (function->flags & kFlagNative) != 0;
    const bool hasBody = node->subKind == kDeclFunction;
    // Every call for a function ends up at one symbol, so a symbol still marked as a prototype has
    // no body in the class. Only a native function may stay that way.
    if ((function->flags & kSymbolPrototypeOnly) && !native) {
        LogCompileMessage(arena, "Function %s not implemented", key.c_str());
        return false;
    }
    if (hasBody && native) {
        LogCompileMessage(arena, "Native function %s has been implemented", key.c_str());
        return false;
    }
    if (!hasBody && !native) return true;   // defined elsewhere in the class
    // Every prototype of a native function names the same symbol: it gets one unit.
    if (!hasBody && HasUnit(klass, function)) return true;

    auto* unit = new GSCFunction(function);
    klass->functions.PushBack(unit);
    // Parameters enter the slot list before the body is generated, so they precede the locals that
    // GenerateDeclarator appends.
    for (const SyntaxNode* p = node->child[2]; p; p = p->next) {
        const SyntaxNode* type = p->child[0];
        const SyntaxNode* pname = p->child[1];
        if (type && pname && IsReferenceType(type->qualifier)) {
            AppendSlot(unit->referenceSlots, unit->referenceSlotCount, pname->slot);
        }
    }
    // A native unit ends here, with its reference parameters listed but no code and no line
    // records.
    if (!hasBody) return true;

    state.currentFunction = unit;
    CurrentFunctionUnit() = unit;
    unit->lineRecorder = RecordLineInfo;
    unit->currentLine = node->line;
    bool ok = GenerateNode(state, node->child[3], arena, unit);
    // Jumps are resolved after the whole body because a goto may name a label further down. A
    // nonzero result, as for a label that does not exist, fails the function.
    if (ok && state.labels->ResolveJumpFixups(unit->code, arena) != 0) ok = false;
    // The state and the label table outlive this function, so they are reset after a failed body
    // too.
    state.labels->Clear();
    unit->lineRecorder = nullptr;
    CurrentFunctionUnit() = nullptr;
    state.currentFunction = nullptr;
    for (bool& inUse : state.tempInUse) inUse = false;
    return ok;
}

bool GenerateDeclarator(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code) {
    SyntaxNode* name = node->child[0];
    if (!name) return false;
    const bool reference = IsReferenceType(name->type);
    // The slot is listed even when there is no initial value, for a local in the function's list
    // and for a member in the class's.
    if (reference) {
        if (state.currentFunction) {
            AppendSlot(state.currentFunction->referenceSlots, state.currentFunction->referenceSlotCount, name->slot);
        } else if (state.currentClass) {
            AppendSlot(state.currentClass->referenceSlots, state.currentClass->referenceSlotCount, name->slot);
        }
    }
    SyntaxNode* value = node->child[1];
    if (!value) return true;
    // The value is converted to the type of the name before the store.
    if (!code || !GenerateCast(state, value, name, arena, code)) return false;
    const int16_t s = static_cast<int16_t>(name->slot);
    if (name->flags & kSymbolLocalBit) EmitOpInt16(*code, reference ? 35 : 33, s);
    else EmitOpInt16(*code, reference ? 106 : 105, s);
    return true;
}
