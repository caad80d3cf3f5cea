#pragma once
// The code units the generator writes into: one per function (with its line table) and one
// per class (its functions and its member initialiser code).
#include <cstdint>

#include "script/memory/code_buffer.h"
#include "script/memory/counted_array.h"
#include "script/memory/double_link_list.h"

namespace GSCompiler {

class GSFunctionSymbol;
class GSClassSymbol;

// Called with the current code offset before every instruction.
using LineRecorder = void (*)(uint32_t codeOffset);

// A code buffer with its operand-depth accounting, counted in writing order.
struct GSCCode {
    CodeBuffer code;
    LineRecorder lineRecorder = nullptr;
    int32_t depth = 0;
    int32_t maxDepth = 0;
};

class GSCFunction : public Utils::IDoubleLinkListNode, public GSCCode {
public:
    struct LineDebugInfo {
        uint32_t codeOffset;
        uint32_t sourceLine;
    };

    explicit GSCFunction(GSFunctionSymbol* symbol);

    GSFunctionSymbol* symbol;
    int32_t referenceSlotCount = 0;
    CodeBuffer referenceSlots;   // u32 slot numbers
    int32_t currentLine = 0;
    CountedArray<LineDebugInfo> lines;
};

class GSCClass : public Utils::IDoubleLinkListNode {
public:
    explicit GSCClass(GSClassSymbol* symbol);
    ~GSCClass() override;   // destroys its function units

    GSClassSymbol* symbol;
    Utils::DoubleLinkList functions;   // of GSCFunction, owned
    GSCCode initialiser;
    int32_t highestTemp = 0;
    int32_t referenceSlotCount = 0;
    CodeBuffer referenceSlots;   // u32 slot numbers
};

// The function unit whose body is being generated (the line recorder's target), or null.
GSCFunction*& CurrentFunctionUnit();
// Appends a line record when the unit has none yet or its current line has changed.
void RecordLineInfo(uint32_t codeOffset);

} // namespace GSCompiler
