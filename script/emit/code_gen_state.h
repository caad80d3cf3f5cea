#pragma once
// CodeGenState: what the code generator works with during one build: the compile context,
// the class and function units being written, the label table of the current function, and
// the eight temporary slots.
#include <cstdint>

class CompilerContext;
class LabelTable;

namespace GSCompiler {
class GSCClass;
class GSCFunction;
} // namespace GSCompiler

struct CodeGenState {
    static constexpr int32_t kTempSlots = 8;

    CompilerContext* context = nullptr;
    GSCompiler::GSCClass* currentClass = nullptr;         // none outside a class declaration
    GSCompiler::GSCFunction* currentFunction = nullptr;   // none outside a function body
    LabelTable* labels = nullptr;
    bool tempInUse[kTempSlots] = {};
};

// Takes the lowest free temporary: in a function its slot follows the parameters and locals,
// in class-level code it is the temporary's index plus 1 (slot 0 is
// the object). The unit's highest temporary index rises
// to it. -1 when all eight are in use.
int32_t AllocTempSlot(CodeGenState& state);
void FreeTempSlot(CodeGenState& state, int32_t slot);
