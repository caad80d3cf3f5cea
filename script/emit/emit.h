#pragma once
// Writing instructions: one opcode byte and its little-endian operands. Before each one the
// unit's line recorder (if any) sees the offset and the operand depth changes by the opcode's
// effect; the maximum is kept. Depth is counted in writing order, so an instruction written
// later into a reserved gap counts when it is written.
#include <cstdint>

#include "script/emit/code_units.h"

namespace GSCompiler {

// Opcodes whose operands are not plain: the float push and the two inline tables.
enum : int32_t { kOpPushValue = 30, kOpWait = 112, kOpSwitch = 113, kOpInherited = 114, kOpNotZero = 115 };

// The change of the operand depth of an opcode; 0 for calls (the generator accounts for
// their object and arguments) and for codes outside the set.
int32_t StackEffect(int32_t opcode);
void TrackStackDepth(GSCCode& unit, int32_t opcode);

void EmitOp(GSCCode& unit, int32_t opcode);
void EmitOpInt32(GSCCode& unit, int32_t opcode, int32_t value);
void EmitOpFloat(GSCCode& unit, float value);
void EmitOpInt16(GSCCode& unit, int32_t opcode, int16_t value);
void EmitOpInt16Pair(GSCCode& unit, int32_t opcode, int16_t first, int16_t second);

} // namespace GSCompiler
