#pragma once
// CompilerContext: the state of one compile: the symbol table, the main file's arena, the
// class code units, the string table and the count of dependent files.
#include <cstdint>

#include "script/memory/compiler_arena.h"
#include "script/memory/double_link_list.h"
#include "script/memory/string_hash_map.h"
#include "script/symbols/symbol_table.h"

class CompilerContext {
public:
    CompilerContext() = default;
    CompilerContext(const CompilerContext&) = delete;
    CompilerContext& operator=(const CompilerContext&) = delete;
    ~CompilerContext();

    // Empties the symbol table, the main arena, the string table and the class units.
    void Reset();

    GSCompiler::GSSymbolTable symbols;
    CompilerArena mainArena;
    Utils::DoubleLinkList classUnits;   // owned: destroyed by Reset
    int32_t stringCount = 0;
    bool stringsFailed = false;   // a string could not be entered: no library may be written
    Utils::StringHashMap strings;
    int32_t nextDependent = 0;
};
