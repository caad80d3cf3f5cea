/*
 * Sets up the buffers of function and class units, frees the functions a class owns and keeps the
 * line table of the current function.
 */
#include "script/emit/code_units.h"

#include <vector>

namespace GSCompiler {

namespace {

constexpr int32_t kCodeGrowth = 1024;
constexpr int32_t kSlotListGrowth = 64;

} // namespace

GSCFunction::GSCFunction(GSFunctionSymbol* symbol) : symbol(symbol) {
    code.Reset(kCodeGrowth);
    referenceSlots.Reset(kSlotListGrowth);
}

GSCClass::GSCClass(GSClassSymbol* symbol) : symbol(symbol) {
    initialiser.code.Reset(kCodeGrowth);
    referenceSlots.Reset(kSlotListGrowth);
}

GSCClass::~GSCClass() {
    // The nodes are collected first because Next needs a live node, and the list lets go of them
    // before they are deleted.
    std::vector<Utils::IDoubleLinkListNode*> units;
    for (auto* u = functions.Begin(); u; u = functions.Next(u)) units.push_back(u);
    functions.Clear();
    for (auto* u : units) delete u;
}

GSCFunction*& CurrentFunctionUnit() {
    static GSCFunction* unit = nullptr;
    return unit;
}

void RecordLineInfo(uint32_t codeOffset) {
    GSCFunction* f = CurrentFunctionUnit();
    if (!f) return;
    const uint32_t line = static_cast<uint32_t>(f->currentLine);
    if (f->lines.Size() > 0 && f->lines[f->lines.Size() - 1].sourceLine == line) return;
    f->lines.PushBack(GSCFunction::LineDebugInfo{codeOffset, line});
}

} // namespace GSCompiler
