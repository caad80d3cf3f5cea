#include "script/memory/compiler_context.h"

#include <vector>

void CompilerContext::Reset() {
    symbols.Clear();
    mainArena.Release();
    strings.Clear();
    // The list only links its nodes; the context owns the units, so it destroys them.
    std::vector<Utils::IDoubleLinkListNode*> units;
    for (auto* unit = classUnits.Begin(); unit; unit = classUnits.Next(unit)) units.push_back(unit);
    classUnits.Clear();
    for (auto* unit : units) delete unit;
    stringCount = 0;
    stringsFailed = false;
    nextDependent = 0;
}

CompilerContext::~CompilerContext() {
    Reset();
    strings.Free();
}
