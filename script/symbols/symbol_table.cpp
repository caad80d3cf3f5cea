#include "script/symbols/symbol_table.h"

#include <cstring>

namespace GSCompiler {

uint32_t GSSymbol::Hash() const {
    uint32_t h = 0;
    for (unsigned char c : name_) h = h * 31u + c;
    return h;
}

int32_t GSSymbol::Compare(const Utils::IHashNode& other) const {
    return static_cast<int32_t>(name_.compare(static_cast<const GSSymbol&>(other).name_));
}

GSSymbolTable::GSSymbolTable() { Init(); }

GSSymbolTable::~GSSymbolTable() {
    table_.DeleteNodes();
    table_.Free();
}

void GSSymbolTable::Clear() {
    table_.DeleteNodes();
    table_.Free();
    currentDependent_ = nullptr;
    scopeLevel_ = 0;
}

void GSSymbolTable::Init() {
    if (table_.BucketCount() == 0) table_.SetBuckets(61);
}

bool GSSymbolTable::InsertDependent(GSDependentSymbol* symbol) {
    if (!symbol || symbol->owner) return false;
    symbol->scopeLevel = scopeLevel_;
    if (!table_.Insert(symbol)) return false;
    symbol->owner = this;
    return true;
}

GSSymbol* GSSymbolTable::LookupGlobal(const char* name) {
    GSSymbol probe(name ? name : "");
    Utils::HashTable::Iterator it;
    if (!table_.Find(probe, it)) return nullptr;
    return static_cast<GSSymbol*>(it.Node());
}

} // namespace GSCompiler
