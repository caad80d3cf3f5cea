/*
 * Maps the in-use flags to slot numbers and back. Both directions use the same first slot, so a
 * temporary must be freed while its unit is still current and the slot and local counts are
 * unchanged.
 */
#include "script/emit/code_gen_state.h"

#include "script/emit/code_units.h"
#include "script/symbols/symbol.h"

namespace {

// The slot of temporary 0 in the current unit.
int32_t FirstTempSlot(const CodeGenState& state) {
    if (state.currentFunction && state.currentFunction->symbol) {
        const GSCompiler::GSFunctionSymbol* f = state.currentFunction->symbol;
        return f->slotCounter + f->localCounter;
    }
    // Class-level code runs on the object being initialised, which holds slot 0.
    return 1;
}

} // namespace

int32_t AllocTempSlot(CodeGenState& state) {
    for (int32_t i = 0; i < CodeGenState::kTempSlots; ++i) {
        if (state.tempInUse[i]) continue;
        state.tempInUse[i] = true;
        int32_t* highest = nullptr;
        if (state.currentFunction && state.currentFunction->symbol) highest = &state.currentFunction->symbol->highestTemp;
        else if (state.currentClass) highest = &state.currentClass->highestTemp;
        // This keeps an index, not a count: 7 means that all eight were in use at once.
        if (highest && i > *highest) *highest = i;
        return FirstTempSlot(state) + i;
    }
    return -1;
}

// Slots below or above the temporaries, including the -1 of a failed allocation, change nothing.
void FreeTempSlot(CodeGenState& state, int32_t slot) {
    const int32_t i = slot - FirstTempSlot(state);
    if (i >= 0 && i < CodeGenState::kTempSlots) state.tempInUse[i] = false;
}
