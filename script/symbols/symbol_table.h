#pragma once
// GSCompiler::GSSymbolTable: the compiler's symbol table. For now it holds only what the
// build pipeline needs: the dependent symbols (one per source file of the compile), the
// global look-up by name and the reset of library ids. Classes, functions, variables and
// scopes join it with semantic analysis.
#include <cstdint>
#include <string>

#include "core/containers/intrusive_hash_table.h"

namespace GSCompiler {

class GSSymbolTable;

class GSSymbol : public Utils::IHashNode {
public:
    explicit GSSymbol(std::string name) : name_(std::move(name)) {}
    uint32_t Hash() const override;
    int32_t Compare(const Utils::IHashNode& other) const override;

    const std::string& Name() const { return name_; }
    GSSymbolTable* owner = nullptr;
    int32_t scopeLevel = 0;

private:
    std::string name_;
};

// One source file of the compile: its two library identifiers and its number among the
// files registered in this compile.
class GSDependentSymbol : public GSSymbol {
public:
    using GSSymbol::GSSymbol;
    uint32_t sourceCrc = 0;
    uint32_t nameCrc = 0;
    int32_t number = 0;
};

class GSSymbolTable {
public:
    GSSymbolTable();
    GSSymbolTable(const GSSymbolTable&) = delete;
    GSSymbolTable& operator=(const GSSymbolTable&) = delete;
    ~GSSymbolTable();

    // Empties the table (its symbols are deleted) and sets it up again.
    void Clear();
    void Init();

    // Inserts at the current scope level and takes ownership; false, the symbol not taken,
    // when it already has an owner or a symbol of that name exists.
    bool InsertDependent(GSDependentSymbol* symbol);
    // The symbol of that name, or null.
    GSSymbol* LookupGlobal(const char* name);
    // Class and function ids are given afresh from here on.
    void ResetIds() { ++idGeneration_; }
    int32_t IdGeneration() const { return idGeneration_; }

    void SetCurrentDependent(GSDependentSymbol* d) { currentDependent_ = d; }
    GSDependentSymbol* CurrentDependent() const { return currentDependent_; }
    int32_t ScopeLevel() const { return scopeLevel_; }
    int32_t Count() const { return table_.Count(); }

private:
    Utils::HashTable table_;
    int32_t scopeLevel_ = 0;
    int32_t idGeneration_ = 0;
    GSDependentSymbol* currentDependent_ = nullptr;
};

} // namespace GSCompiler
