/*
 * Keeps a compile's symbols in pooled memory, finds them by name through hashes, and releases them
 * by scope level. A new symbol belongs to nobody until Insert links it twice: into the hash of the
 * class or table that owns it, and into the chain of the current level. Closing a level walks that
 * chain, so members, locals and globals are freed the same way. Look-ups also hand out library
 * ids, so reading the table changes it.
 */
#include "script/symbols/symbol_table.h"

#include <algorithm>
#include <new>

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/scratch_name.h"

namespace GSCompiler {

namespace {

// One pool serves all four symbol types through placement new, so a slot must hold the largest of
// them, and is never below 112 bytes.
constexpr int32_t kPoolObjectSize = static_cast<int32_t>(
    std::max({size_t{112}, sizeof(GSDependentSymbol), sizeof(GSVariableSymbol), sizeof(GSFunctionSymbol),
              sizeof(GSClassSymbol)}));
constexpr int32_t kPoolObjectsPerBlock = 128;
constexpr int32_t kPoolReleaseThreshold = 256;

} // namespace

GSSymbolTable::GSSymbolTable() : GSSymbol(kSymbolTable, "") { Init(); }

GSSymbolTable::~GSSymbolTable() { ClearChildren(); }

// The constructor comes through here too, so the clear also runs on a table with empty level
// chains and a pool not yet set up.
void GSSymbolTable::Init() {
    ClearChildren();
    pool_.Init(kPoolReleaseThreshold, kPoolObjectSize, kPoolObjectsPerBlock);
    names_.Init(kNameFrameSize);
    globals_.SetBuckets(kGlobalBuckets);
}

void* GSSymbolTable::AllocateObject() { return pool_.Allocate(); }

const char* GSSymbolTable::CopyName(const char* text) { return names_.StrDup(text ? text : ""); }

// The name is copied before a pool slot is taken, so a failed copy uses no slot. The other three
// creators keep the same order.
GSDependentSymbol* GSSymbolTable::NewDependentSymbol() {
    const char* name = CopyName(Scratch().c_str());
    void* memory = name ? AllocateObject() : nullptr;
    return memory ? new (memory) GSDependentSymbol(name) : nullptr;
}

GSFunctionSymbol* GSSymbolTable::NewFunctionSymbol() {
    const char* name = CopyName(Scratch().c_str());
    void* memory = name ? AllocateObject() : nullptr;
    return memory ? new (memory) GSFunctionSymbol(name) : nullptr;
}

GSVariableSymbol* GSSymbolTable::NewVariableSymbol(const char* text) {
    const char* name = CopyName(text);
    void* memory = name ? AllocateObject() : nullptr;
    return memory ? new (memory) GSVariableSymbol(name) : nullptr;
}

GSClassSymbol* GSSymbolTable::NewClassSymbol(const char* text) {
    const char* name = CopyName(text);
    void* memory = name ? AllocateObject() : nullptr;
    return memory ? new (memory) GSClassSymbol(name) : nullptr;
}

// An owned symbol is refused because its owner's hash still points at it. The destructor is called
// by hand since the object was built in pool memory.
void GSSymbolTable::ReleaseSymbol(GSSymbol* symbol) {
    if (!symbol || symbol->owner) return;
    symbol->ClearChildren();
    symbol->~GSSymbol();
    pool_.Free(symbol);
}

// A refused symbol stays with the caller, who returns it through ReleaseSymbol.
bool GSSymbolTable::Insert(GSSymbol* klass, GSSymbol* symbol, bool giveIndex) {
    if (!symbol || symbol->owner) return false;
    // Set before the hash insertion, because a name may repeat on different levels but not on the
    // same one.
    symbol->scopeLevel = level_;
    if (klass) {
        if (klass->kind != kSymbolClass) return false;
        if (!GSClassSymbol::InsertMember(symbol, static_cast<GSClassSymbol*>(klass), giveIndex)) return false;
    } else {
        if (!globals_.Insert(symbol)) return false;
        ++globalCount_;
        symbol->owner = this;
    }
    // Pushed at the head, so the chain runs from newest to oldest.
    symbol->scopeNext = levelHeads_[level_];
    levelHeads_[level_] = symbol;
    if (symbol->kind == kSymbolFunction) currentFunction_ = static_cast<GSFunctionSymbol*>(symbol);
    return true;
}

// Undoes only the hash link, the count and the ownership. The scopeNext link stays, and
// ReleaseLevelChain depends on that to keep walking after each removal.
bool GSSymbolTable::RemoveChild(GSSymbol* child) {
    if (!child || child->owner != this || !UnlinkFromHash(globals_, *child)) return false;
    --globalCount_;
    child->owner = nullptr;
    return true;
}

// The global and levelZeroOnly flags matter only with a class; without one the global hash is
// searched whatever they say.
GSSymbol* GSSymbolTable::Lookup(const char* name, GSSymbol* klass, bool global, bool levelZeroOnly) {
    GSSymbol* found = nullptr;
    if (klass) {
        if (klass->kind != kSymbolClass) return nullptr;
        found = GSClassSymbol::FindSymbol(static_cast<GSClassSymbol*>(klass), name, global, levelZeroOnly);
    } else {
        GSSymbol probe(kSymbolVariable, name);
        probe.scopeLevel = kAnyLevel;
        Utils::HashTable::Iterator it;
        if (globals_.Find(probe, it)) found = static_cast<GSSymbol*>(it.Node());
    }
    if (found) AssignIds(found);
    return found;
}

void GSSymbolTable::OpenLevel() {
    if (level_ >= kLevels - 1) return;
    ++level_;
    levelHeads_[level_] = nullptr;
}

void GSSymbolTable::ReleaseLevelChain(int32_t level) {
    // First every symbol leaves its owner's hash (while every owner still exists), then each is
    // cleared and returned to the pool.
    for (GSSymbol* s = levelHeads_[level]; s; s = s->scopeNext) {
        if (s->owner) s->owner->RemoveChild(s);
    }
    GSSymbol* s = levelHeads_[level];
    levelHeads_[level] = nullptr;
    while (s) {
        // Read before the destructor runs and the slot goes back to the pool.
        GSSymbol* next = s->scopeNext;
        // Cleared here so that neither current pointer outlives its symbol.
        if (s == currentFunction_) currentFunction_ = nullptr;
        if (s == currentDependent_) currentDependent_ = nullptr;
        s->ClearChildren();
        s->~GSSymbol();
        pool_.Free(s);
        s = next;
    }
}

// At level 0 the globals are released and the level stays 0.
void GSSymbolTable::CloseLevel() {
    ReleaseLevelChain(level_);
    if (level_ > 0) --level_;
}

// Symbols go first, while the pool that holds them and the names they point to still exist. The
// arena and idGeneration_ are kept.
void GSSymbolTable::ClearChildren() {
    for (; level_ > 0; --level_) ReleaseLevelChain(level_);
    ReleaseLevelChain(0);
    pool_.FreeAll();
    names_.FreeFrames();
    globals_.Free();
    globalCount_ = 0;
    currentFunction_ = nullptr;
    currentDependent_ = nullptr;
    nextClassId_ = 0;
    nextFunctionId_ = 0;
}

CompilerArena* GSSymbolTable::Arena() const { return arena_ ? arena_ : CurrentArena(); }

void GSSymbolTable::ReportInternalError() {
    CompilerArena* arena = Arena();
    if (!arena) return;
    ++arena->errorCount;
    LogCompileMessage(arena, "Internal Compiler Error.");
}

// An id of -1 means none yet, so repeated look-ups change nothing. A function also gets its owning
// class numbered, since that class may never be looked up itself.
void GSSymbolTable::AssignIds(GSSymbol* symbol) {
    if (!symbol) return;
    // Class ids are stored in 16 bits in the library.
    auto nextClassId = [this]() {
        // Ids 0 to 0xFFFF fit; the next one, 0x10000, is reported. The test is for equality, so
        // later ids add no further reports.
        if (nextClassId_ == 0x10000) ReportInternalError();
        return nextClassId_++;
    };
    if (symbol->kind == kSymbolClass) {
        if (symbol->libraryId == -1) symbol->libraryId = nextClassId();
    } else if (symbol->kind == kSymbolFunction) {
        if (symbol->libraryId == -1) symbol->libraryId = nextFunctionId_++;
        GSSymbol* owner = symbol->owner;
        if (owner && owner->kind == kSymbolClass && owner->libraryId == -1) owner->libraryId = nextClassId();
    }
}

void GSSymbolTable::ResetIds() {
    for (int32_t b = 0; b < globals_.BucketCount(); ++b) {
        for (Utils::IHashNode* n = globals_.BucketHead(b); n; n = n->next) {
            auto* s = static_cast<GSSymbol*>(n);
            if (s->kind != kSymbolClass) continue;
            s->libraryId = -1;
            auto* klass = static_cast<GSClassSymbol*>(s);
            for (int32_t m = 0; m < klass->members.BucketCount(); ++m) {
                for (Utils::IHashNode* f = klass->members.BucketHead(m); f; f = f->next) {
                    auto* member = static_cast<GSSymbol*>(f);
                    if (member->kind == kSymbolFunction) member->libraryId = -1;
                }
            }
        }
    }
    nextClassId_ = 0;
    nextFunctionId_ = 0;
    // Rises with each reset, which lets a holder of an id tell that it belongs to an earlier
    // numbering.
    ++idGeneration_;
}

void GSSymbolTable::Dump(CompileLog& log) const {
    log.AddLine("Symbol Table");
    for (int32_t b = 0; b < globals_.BucketCount(); ++b) {
        for (const Utils::IHashNode* n = globals_.BucketHead(b); n; n = n->next) {
            static_cast<const GSSymbol*>(n)->Dump(log);
        }
    }
}

} // namespace GSCompiler
