/*
 * Writes instructions at the unit's current position. Each emitter goes through Begin, which calls
 * the line recorder, updates the depth and writes the opcode byte; the operand bytes follow
 * directly after it.
 */
#include "script/emit/emit.h"

#include <cstring>

namespace GSCompiler {

namespace {

// Effects of opcodes 0 to 113; 114 and 115 leave the depth alone.
constexpr int8_t kEffects[114] = {
    -1, -1, -1, -1, -1, 0,  0,  0,  0,  -1,   // 0-9
    1,  1,  0,  -1, -1, -1, 0,  -1, -1, -1,   // 10-19
    -1, -1, -1, -1, 0,  0,  0,  0,  -1, 0,    // 20-29
    1,  1,  1,  -1, 0,  -1, 0,  -1, -1, 1,    // 30-39
    1,  2,  0,  0,  -1, -1, 0,  0,  -1, -1,   // 40-49
    -1, -1, 0,  0,  0,  0,  0,  0,  0,  0,    // 50-59
    -1, -3, -2, -1, -3, -2, -2, -4, -3, -2,   // 60-69
    -4, -3, 1,  1,  0,  0,  0,  0,  0,  -1,   // 70-79
    -3, -2, -2, -4, -3, -1, -1, 0,  1,  1,    // 80-89
    0,  -1, 0,  0,  0,  0,  0,  0,  0,  -2,   // 90-99
    -1, -2, -1, 1,  1,  -1, -1, 0,  0,  0,    // 100-109
    -1, -1, 0,  -1,                           // 110-113
};

// The recorder comes first because it needs the offset of the opcode byte itself; after the write
// the position would be one too high.
void Begin(GSCCode& unit, int32_t opcode) {
    if (unit.lineRecorder) unit.lineRecorder(static_cast<uint32_t>(unit.code.Position()));
    TrackStackDepth(unit, opcode);
    const uint8_t byte = static_cast<uint8_t>(opcode);
    unit.code.WriteBytes(&byte, 1);
}

void Put16(GSCCode& unit, int16_t value) {
    // Going through unsigned keeps the bit pattern: -2 becomes 0xFFFE and is written as FE FF.
    const uint16_t v = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    unit.code.WriteBytes(bytes, 2);
}

} // namespace

int32_t StackEffect(int32_t opcode) {
    if (opcode < 0 || opcode >= static_cast<int32_t>(sizeof kEffects)) return 0;
    return kEffects[opcode];
}

// maxDepth starts at 0 and can only rise, so pops lower depth and leave the maximum as it was.
void TrackStackDepth(GSCCode& unit, int32_t opcode) {
    unit.depth += StackEffect(opcode);
    if (unit.depth > unit.maxDepth) unit.maxDepth = unit.depth;
}

void EmitOp(GSCCode& unit, int32_t opcode) { Begin(unit, opcode); }

void EmitOpInt32(GSCCode& unit, int32_t opcode, int32_t value) {
    Begin(unit, opcode);
    unit.code.WriteU32(static_cast<uint32_t>(value));
}

void EmitOpFloat(GSCCode& unit, float value) {
    // The float's bits are copied, not converted to an integer: 1.5f is written as 0x3FC00000, in
    // bytes 00 00 C0 3F.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Begin(unit, kOpPushValue);
    unit.code.WriteU32(bits);
}

void EmitOpInt16(GSCCode& unit, int32_t opcode, int16_t value) {
    Begin(unit, opcode);
    Put16(unit, value);
}

void EmitOpInt16Pair(GSCCode& unit, int32_t opcode, int16_t first, int16_t second) {
    Begin(unit, opcode);
    Put16(unit, first);
    Put16(unit, second);
}

} // namespace GSCompiler
