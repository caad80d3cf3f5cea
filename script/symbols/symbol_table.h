#pragma once
// GSCompiler::GSSymbolTable: every name of a compile: the script files (dependents), classes,
// their functions and variables, and the parameters and locals of the function being
// analysed, by scope level (0 to 63). Symbols come from a pool and names from frames; the
// table is cleared and initialised again for every build.
//
// Library ids are given in the order of first look-up and reset per analysed file, so each
// file numbers the classes and functions it uses from 0.
#include <cstdint>

#include "core/containers/intrusive_hash_table.h"
#include "script/memory/block_memory.h"
#include "script/memory/frame_memory.h"
#include "script/symbols/symbol.h"

class CompilerArena;
class CompileLog;

namespace GSCompiler {

class GSSymbolTable : public GSSymbol {
public:
    static constexpr int32_t kGlobalBuckets = 61;
    static constexpr int32_t kLevels = 64;
    static constexpr int32_t kNameFrameSize = 4096;

    GSSymbolTable();
    ~GSSymbolTable() override;
    GSSymbolTable(const GSSymbolTable&) = delete;
    GSSymbolTable& operator=(const GSSymbolTable&) = delete;

    // The empty table: one name frame, empty buckets, level 0, counters 0.
    void Init();
    // Closes every level, releases every symbol, the pool and the names; Init must follow.
    void ClearChildren() override;
    void Clear() { ClearChildren(); }
    bool RemoveChild(GSSymbol* child) override;

    // New symbols: dependents and functions are named by the scratch name buffer, the others
    // by the given text. Null when the pool or the name memory is exhausted.
    GSDependentSymbol* NewDependentSymbol();
    GSFunctionSymbol* NewFunctionSymbol();
    GSVariableSymbol* NewVariableSymbol(const char* name);
    GSClassSymbol* NewClassSymbol(const char* name);
    // Returns a symbol that was never inserted (or has been removed) to the pool.
    void ReleaseSymbol(GSSymbol* symbol);
    // A copy of the text in the table's name memory, or null.
    const char* CopyName(const char* text);

    // Into klass's member table (klass must be a class) or, without one, the global hash; at
    // the current level. False when the symbol is owned already or its name exists at that
    // level.
    bool Insert(GSSymbol* klass, GSSymbol* symbol, bool giveIndex);
    bool InsertDependent(GSDependentSymbol* symbol) { return Insert(nullptr, symbol, false); }
    // The innermost symbol of that name (through klass and its ancestors first, when given);
    // the symbol found gets its library ids.
    GSSymbol* Lookup(const char* name, GSSymbol* klass, bool global, bool levelZeroOnly);
    GSSymbol* LookupGlobal(const char* name) { return Lookup(name, nullptr, true, false); }

    // A new level while below 63; closing one releases its symbols.
    void OpenLevel();
    void CloseLevel();

    void AssignIds(GSSymbol* symbol);
    // Every class and function loses its id; the numbering starts again from 0.
    void ResetIds();
    int32_t IdGeneration() const { return idGeneration_; }

    // "Symbol Table" and every global symbol in bucket order; nothing without a log.
    void Dump(CompileLog& log) const override;
    void Dump(CompileLog* log) const {
        if (log) Dump(*log);
    }

    void SetCurrentDependent(GSDependentSymbol* d) { currentDependent_ = d; }
    GSDependentSymbol* CurrentDependent() const { return currentDependent_; }
    void SetArena(CompilerArena* arena) { arena_ = arena; }
    // The arena diagnostics go to: the one set, else the file being compiled.
    CompilerArena* Arena() const;
    GSFunctionSymbol* CurrentFunction() const { return currentFunction_; }
    void SetCurrentFunction(GSFunctionSymbol* f) { currentFunction_ = f; }
    int32_t ScopeLevel() const { return level_; }
    GSSymbol* LevelChain(int32_t level) const { return level >= 0 && level < kLevels ? levelHeads_[level] : nullptr; }
    int32_t Count() const { return globalCount_; }
    int32_t NextClassId() const { return nextClassId_; }
    int32_t NextFunctionId() const { return nextFunctionId_; }
    const Utils::HashTable& Globals() const { return globals_; }
    // A counted "Internal Compiler Error." against the current arena: a value outgrew the 16
    // bits the library stores it in.
    void ReportInternalError();

private:
    friend class GSClassSymbol;
    void* AllocateObject();
    void ReleaseLevelChain(int32_t level);

    Utils::BlockMemory pool_;
    Utils::FrameMemory names_;
    int32_t level_ = 0;
    GSFunctionSymbol* currentFunction_ = nullptr;
    GSDependentSymbol* currentDependent_ = nullptr;
    GSSymbol* levelHeads_[kLevels] = {};
    Utils::HashTable globals_;
    int32_t globalCount_ = 0;
    CompilerArena* arena_ = nullptr;
    int32_t nextClassId_ = 0;
    int32_t nextFunctionId_ = 0;
    int32_t idGeneration_ = 0;
};

} // namespace GSCompiler
