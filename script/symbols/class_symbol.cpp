/*
 * Keeps the members of a class and turns the parent names it was declared with into a layout from
 * which a member's 16-bit slot is computed. Parents are first stored by name; CheckDerivation
 * later looks each one up, resolves that parent's own parents, and hands it to AddAncestor, which
 * fills the ancestor list and moves the class's bases. FindAncestor and GetMemberSlot start this
 * resolving themselves, while FindSymbol and CollectFunctions see only ancestors already in the
 * list. The class needs a symbol table on its owner chain before parent names can be stored.
 */
#include <cstring>

#include "script/diag/compile_diagnostics.h"
#include "script/symbols/symbol.h"
#include "script/symbols/symbol_table.h"

namespace GSCompiler {

GSClassSymbol::GSClassSymbol(const char* name) : GSSymbol(kSymbolClass, name) { members.SetBuckets(kMemberBuckets); }

GSClassSymbol::~GSClassSymbol() { ClearChildren(); }

// The lists own their records but not the classes these point to. The member count has to be reset
// together with the table it describes.
void GSClassSymbol::ClearChildren() {
    ancestors.ClearAndDelete();
    pending.ClearAndDelete();
    members.Free();
    memberCount_ = 0;
}

// The count and owner change only after the node has left the hash. Clearing the owner lets
// InsertMember accept the symbol again, but its old index is not given back: ownVariables and
// ownFunctions stay as they are.
bool GSClassSymbol::RemoveChild(GSSymbol* child) {
    if (!child || child->owner != this || !UnlinkFromHash(members, *child)) return false;
    --memberCount_;
    child->owner = nullptr;
    return true;
}

// Starts at the owner and climbs through enclosing symbols; the kind is tested before the cast,
// since only a symbol of kind kSymbolTable may be treated as a table.
GSSymbolTable* GSClassSymbol::Table() const {
    for (GSSymbol* s = owner; s; s = s->owner) {
        if (s->kind == kSymbolTable) return static_cast<GSSymbolTable*>(s);
    }
    return nullptr;
}

// A symbol that already has an owner is refused, because its single hash link can serve only one
// table. When the insertion fails, neither the count nor the owner is touched.
bool GSClassSymbol::InsertMember(GSSymbol* symbol, GSClassSymbol* klass, bool giveIndex) {
    if (!symbol || !klass || symbol->owner) return false;
    if (!klass->members.Insert(symbol)) return false;
    ++klass->memberCount_;
    symbol->owner = klass;
    if (symbol->scopeLevel == 0) {
        // Variables and functions are numbered separately from 0. These are positions among the
        // class's own members; GetMemberSlot adds the base later, so the first two variables of a
        // class without parents get slots 2 and 3.
        if (giveIndex && symbol->kind == kSymbolVariable) symbol->index = klass->ownVariables++;
        else if (giveIndex && symbol->kind == kSymbolFunction) symbol->index = klass->ownFunctions++;
    } else {
        symbol->flags |= kSymbolLocalBit;
    }
    return true;
}

GSSymbol* GSClassSymbol::FindMember(const char* name, GSClassSymbol* klass, bool levelZeroOnly) {
    if (!klass) return nullptr;
    // The probe's kind does not matter here: hashing uses the name alone, and the kind affects a
    // comparison only between two file symbols. Members of other kinds are therefore found too.
    GSSymbol probe(kSymbolVariable, name);
    probe.scopeLevel = levelZeroOnly ? 0 : kAnyLevel;
    Utils::HashTable::Iterator it;
    if (!klass->members.Find(probe, it)) return nullptr;
    return static_cast<GSSymbol*>(it.Node());
}

// The first hit wins, so a member of the class hides one of the same name in an ancestor. Parents
// still pending are not searched.
GSSymbol* GSClassSymbol::FindSymbol(GSClassSymbol* klass, const char* name, bool global, bool levelZeroOnly) {
    if (!klass) return nullptr;
    if (GSSymbol* s = FindMember(name, klass, levelZeroOnly)) return s;
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        // Passing false for global keeps the table's symbols for last; otherwise a global name
        // could win over a member of a later ancestor.
        if (GSSymbol* s = FindSymbol(n->data->ancestor, name, false, levelZeroOnly)) return s;
    }
    if (!global) return nullptr;
    GSSymbolTable* table = klass->Table();
    return table ? table->Lookup(name, nullptr, true, levelZeroOnly) : nullptr;
}

void GSClassSymbol::AddPendingParent(const char* name, GSClassSymbol* klass, int32_t line) {
    if (!klass) return;
    GSSymbolTable* table = klass->Table();
    // The record stores only a pointer, so the name is copied through the table first. The line is
    // kept for the diagnostics given when the parent is resolved.
    const char* copy = table ? table->CopyName(name) : nullptr;
    if (!copy) {
        // Without its name the parent cannot be resolved; the build must not pass as if the
        // class had no parent.
        if (table) table->ReportInternalError();
        return;
    }
    klass->pending.PushBack(new GSPendingParent{copy, line});
}

bool GSClassSymbol::CheckDerivation(GSClassSymbol* klass) { return CheckDerivation(klass, 0); }

// Returns at once when nothing is pending, so repeated calls on a resolved class cost little.
// Failures leave the loop by break, never by return, so that the mark set below is taken off
// again.
bool GSClassSymbol::CheckDerivation(GSClassSymbol* klass, int32_t nesting) {
    if (!klass || klass->pending.Count() == 0) return true;
    GSSymbolTable* table = klass->Table();
    CompilerArena* arena = table ? table->Arena() : nullptr;
    const char* file = klass->definingFile ? klass->definingFile->name : "";
    // The mark stops a class that reaches itself (directly or through other classes) from
    // being resolved for ever: meeting it again is reported as a cyclic derivation.
    klass->resolving = true;
    bool ok = true;
    for (auto* n = klass->pending.First(); n && ok; n = klass->pending.Next(n)) {
        const GSPendingParent& parent = *n->data;
        // The search begins in the class itself, then its ancestors so far, then the table. The
        // kind is checked afterwards because a variable or function may bear that name.
        GSSymbol* found = FindSymbol(klass, parent.name, true, false);
        if (!found || found->kind != kSymbolClass) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line, "Class %s has not been declared, line %d.",
                                      parent.name, parent.line);
            ok = false;
            break;
        }
        auto* p = static_cast<GSClassSymbol*>(found);
        if (p->flags & 0x4) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line, "Cannot extend static class %s, line %d.",
                                      parent.name, parent.line);
            ok = false;
            break;
        }
        if (p->flags & 0x8) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line, "Cannot extend final class %s, line %d.",
                                      parent.name, parent.line);
            ok = false;
            break;
        }
        if (p->resolving) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line,
                                      "Class %s and %s causes cyclic derivation, line %d.", parent.name, p->name,
                                      parent.line);
            ok = false;
            break;
        }
        // Parents are resolved before their children, one level of nesting each; both that
        // nesting and the finished hierarchy are capped, so a long chain is reported instead
        // of exhausting the stack.
        if (p->pending.Count() != 0 && nesting + 1 >= kMaxDerivationDepth) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line, "Class %s is derived too deeply, line %d.",
                                      klass->name, parent.line);
            ok = false;
            break;
        }
        // The parent must be finished first, since AddAncestor reads its bases and its ancestor
        // list. A failure has already been reported further down, so none is added here.
        if (!CheckDerivation(p, nesting + 1)) {
            ok = false;
            break;
        }
        // Catches depth built up by earlier calls, which nesting does not show: a parent of depth
        // 255 is accepted and gives 256, one of depth 256 is refused.
        if (p->derivationDepth + 1 > kMaxDerivationDepth) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line, "Class %s is derived too deeply, line %d.",
                                      klass->name, parent.line);
            ok = false;
            break;
        }
        const char* conflicting = "";
        if (AddAncestor(klass, p, conflicting, true, 0, 0) == -1) {
            ReportCompileDiagnosticAt(arena, true, false, file, parent.line,
                                      "Class %s and %s causes cyclic derivation, line %d.", parent.name, conflicting,
                                      parent.line);
            ok = false;
        }
        // The deepest parent decides: parents of depth 0 and 2 give this class depth 3.
        if (ok && p->derivationDepth + 1 > klass->derivationDepth) klass->derivationDepth = p->derivationDepth + 1;
    }
    klass->resolving = false;
    // The names are dropped only after complete success, so a failed class still counts as
    // unresolved.
    if (ok) klass->pending.ClearAndDelete();
    return ok;
}

// Adds the ancestor and, by recursion, everything above it, so the list ends up flat. The offsets
// passed in count only for indirect ancestors; a direct one gets its offsets from the current
// bases of klass.
int32_t GSClassSymbol::AddAncestor(GSClassSymbol* klass, GSClassSymbol* ancestor, const char*& conflictingName,
                                   bool direct, int32_t variableOffset, int32_t functionOffset) {
    if (!klass || !ancestor) return -1;
    // A class may appear once in the list, so one reached by two routes is refused just like a
    // true cycle.
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        if (n->data->ancestor->Compare(*ancestor) == 0) {
            conflictingName = n->data->ancestor->name;
            return -1;
        }
    }
    if (direct) {
        // The offset is taken before the base moves past the parent. If B has base 2 and 3
        // variables, C puts B at offset 2 and its own base becomes 2 + 2 + 3 = 7. B's variables
        // then take slots 4 to 6 in C. The parent's counts are read once, so its own members must
        // be inserted before this.
        variableOffset = klass->variableBase;
        functionOffset = klass->functionBase;
        klass->variableBase += ancestor->variableBase + ancestor->ownVariables;
        klass->functionBase += ancestor->functionBase + ancestor->ownFunctions;
    }
    klass->ancestors.PushBack(
        new GSAncestorRecord{ancestor, variableOffset, functionOffset, direct ? kAncestorDirect : 0u});
    if (GSSymbolTable* table = klass->Table()) {
        for (int32_t b = 0; b < ancestor->members.BucketCount(); ++b) {
            for (Utils::IHashNode* n = ancestor->members.BucketHead(b); n; n = n->next) {
                auto* s = static_cast<GSSymbol*>(n);
                if (s->kind == kSymbolClass || s->kind == kSymbolFunction) table->AssignIds(s);
            }
        }
    }
    for (auto* n = ancestor->ancestors.First(); n; n = ancestor->ancestors.Next(n)) {
        const GSAncestorRecord& r = *n->data;
        // Only direct records are followed, because the recursion reaches the rest by itself.
        // Following them all would meet a grandparent twice and report a conflict.
        if (!(r.flags & kAncestorDirect)) continue;
        // Offsets add up along the path: A at offset 2 in B, and B at offset 2 in C, put A at
        // offset 4 in C.
        if (AddAncestor(klass, r.ancestor, conflictingName, false, r.variableOffset + variableOffset,
                        r.functionOffset + functionOffset) == -1) {
            return -1;
        }
    }
    return 0;
}

bool GSClassSymbol::FindAncestor(GSClassSymbol* klass, const char* name, GSAncestorRecord& record) {
    if (!klass || !name) return false;
    // Without this the list could still be empty while parents are pending.
    CheckDerivation(klass);
    if (std::strcmp(klass->name, name) == 0) {
        // The class counts as its own ancestor with offsets of 0, so the caller's slot formula
        // works unchanged.
        record = GSAncestorRecord{klass, 0, 0, 0};
        return true;
    }
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        if (std::strcmp(n->data->ancestor->name, name) == 0) {
            record = *n->data;
            return true;
        }
    }
    return false;
}

int32_t GSClassSymbol::CollectFunctions(GSClassSymbol* klass, const char* name, GSFunctionSymbol** results,
                                        int32_t capacity, int32_t argumentCount, bool searchParents) {
    if (!klass || !name) return 0;
    const size_t nameLength = std::strlen(name);
    int32_t count = 0;
    for (int32_t b = 0; b < klass->members.BucketCount(); ++b) {
        for (Utils::IHashNode* n = klass->members.BucketHead(b); n; n = n->next) {
            auto* s = static_cast<GSSymbol*>(n);
            if (s->kind != kSymbolFunction) continue;
            const char* colons = std::strstr(s->name, "::");
            const char* open = std::strchr(s->name, '(');
            if (!colons || !open || open < colons + 2) continue;
            const char* start = colons + 2;
            // In "::Open(int)" the name starts at 2 and the bracket is at 6, giving length 4.
            // Comparing lengths first keeps "Open" from matching "OpenAll".
            if (static_cast<size_t>(open - start) != nameLength || std::strncmp(start, name, nameLength) != 0) continue;
            auto* f = static_cast<GSFunctionSymbol*>(s);
            // The counter includes the object in slot 0, so a function of two parameters has 3.
            if (f->slotCounter != argumentCount + 1) continue;
            if (count >= capacity) return count;
            results[count++] = f;
        }
    }
    if (count == 0 && searchParents) {
        for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
            // The list is already flat, so the ancestors are not asked to search theirs. Each call
            // gets only the room left, and matches from several ancestors are all collected.
            count += CollectFunctions(n->data->ancestor, name, results + count, capacity - count, argumentCount, false);
        }
    }
    return count;
}

} // namespace GSCompiler

using namespace GSCompiler;

namespace {

// The value comes in 64 bits so that the sum of base, index and offset cannot wrap before the
// range check. 65535 fits and 65536 is refused, leaving slot untouched.
bool StoreSlot(int64_t value, GSClassSymbol* klass, uint16_t& slot) {
    if (value < 0 || value > 0xFFFF) {
        if (GSSymbolTable* table = klass ? klass->Table() : nullptr) table->ReportInternalError();
        return false;
    }
    slot = static_cast<uint16_t>(value);
    return true;
}

} // namespace

int32_t GetMemberSlot(GSSymbol* symbol, GSClassSymbol* klass, uint16_t& slot) {
    if (!symbol) return 1;
    // Parameters and locals have no place in the class layout, so klass may be null here; it
    // serves only to report an error.
    if (symbol->scopeLevel > 0) return StoreSlot(symbol->index, klass, slot) ? 0 : 1;
    if (!klass) return 1;
    bool ok = true;
    // This must precede any reading of the bases, which grow with each parent added.
    if (klass->pending.Count() != 0) ok = GSClassSymbol::CheckDerivation(klass);
    if (symbol->kind != kSymbolVariable && symbol->kind != kSymbolFunction) return 1;
    const bool variable = symbol->kind == kSymbolVariable;
    int64_t value;
    if (symbol->owner == klass) {
        // The owner is klass itself, so no offset applies. With a base of 7, index 1 is slot 8.
        value = int64_t{variable ? klass->variableBase : klass->functionBase} + symbol->index;
    } else {
        GSAncestorRecord r;
        if (!symbol->owner || !GSClassSymbol::FindAncestor(klass, symbol->owner->name, r)) return 1;
        value = variable ? int64_t{r.ancestor->variableBase} + symbol->index + r.variableOffset
                         : int64_t{r.ancestor->functionBase} + symbol->index + r.functionOffset;
    }
    if (!StoreSlot(value, klass, slot)) return 1;
    // After a failed derivation slot may have been written all the same, so callers must go by the
    // return value.
    return ok ? 0 : 1;
}
