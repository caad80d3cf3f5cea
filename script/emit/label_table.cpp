/*
 * Numbers labels and connects them with the jump operands that wait for their offsets. Jumps may
 * be recorded before or after their label is bound, since nothing is patched until the resolving
 * walk at the end of the body. Clear then readies the table for the next function.
 */
#include "script/emit/label_table.h"

#include <climits>

#include "script/diag/compile_diagnostics.h"
#include "script/memory/code_buffer.h"

LabelTable::LabelTable() {
    labels_.SetBuckets(kBuckets);
    names_.SetBuckets(kBuckets);
}

LabelTable::~LabelTable() { Clear(); }

// The id is used up only after a successful insert, and the INT32_MAX check keeps the increment
// from overflowing.
int32_t LabelTable::NewLabel() {
    if (nextId_ == INT32_MAX) return -1;
    auto* label = new Label(nextId_);
    if (!labels_.Insert(label)) {
        delete label;
        return -1;
    }
    return nextId_++;
}

// A null name is not looked up or stored, so each such call makes a new label.
int32_t LabelTable::GetOrCreateLabel(const char* name) {
    Utils::StringHashMap::Iterator it;
    if (name && names_.Find(name, it)) return it.Get()->value;
    const int32_t id = NewLabel();
    if (id >= 0 && name) names_.Insert(name, id);
    return id;
}

const LabelTable::Label* LabelTable::Find(int32_t id) {
    // The probe carries just the id, which is all that Hash and Compare read.
    const Label probe(id);
    Utils::HashTable::Iterator it;
    return labels_.Find(probe, it) ? static_cast<const Label*>(it.Node()) : nullptr;
}

bool LabelTable::BindLabel(int32_t id, uint32_t offset) {
    auto* label = const_cast<Label*>(Find(id));
    if (!label || label->bound) return false;
    label->bound = true;
    label->offset = offset;
    return true;
}

void LabelTable::AddJumpFixup(uint32_t operandOffset, int32_t id, const char* name, int32_t line) {
    fixups_.PushFront(new Fixup{id, operandOffset, name ? name : "", line});
}

int32_t LabelTable::ResolveJumpFixups(CodeBuffer& code, CompilerArena* arena) {
    const int32_t end = code.Position();
    int32_t errors = 0;
    for (auto* n = fixups_.First(); n; n = fixups_.Next(n)) {
        const Fixup& f = *n->data;
        const Label* label = Find(f.label);
        // Unknown ids are passed over without a report or a count.
        if (!label) continue;
        if (label->bound) {
            // An operand offset outside the code is refused by the seek and left unwritten.
            if (f.operandOffset <= static_cast<uint32_t>(INT32_MAX) && code.Seek(static_cast<int32_t>(f.operandOffset))) {
                code.WriteU32(label->offset);
            }
        } else {
            ReportCompileDiagnostic(arena, true, false, f.line, "%s, line %d", f.name, f.line);
            ++errors;
        }
    }
    code.Seek(end);
    return errors;
}

void LabelTable::Clear() {
    // Names map to ids, so they must go together with the labels: once numbering restarts, an old
    // name would lead to an unrelated label.
    fixups_.ClearAndDelete();
    names_.Clear();
    labels_.DeleteNodes();
    nextId_ = 0;
}
