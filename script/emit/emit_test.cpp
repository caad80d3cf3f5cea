/*
 * Checks the emitters byte by byte, together with the depth count, the line records, the ownership
 * of function units and the temporary slots. The tests build units without symbols where none is
 * needed and drive the code buffer directly to imitate a jump that is written later into a
 * reserved gap. Line tests go through a probe, because the recorder finds its unit through a
 * process-wide pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/emit/code_units.h"
#include "script/emit/emit.h"

using namespace GSCompiler;

namespace {

// Copies Length() bytes from the start, so the result does not depend on where a Seek has left the
// write position.
std::vector<uint8_t> Bytes(const GSCCode& unit) {
    return std::vector<uint8_t>(unit.code.Data(), unit.code.Data() + unit.code.Length());
}

enum Form { kNone, kI32, kI16, kPair, kTable };

// A row covers the opcodes from first to last, both included, that share one effect and one
// operand form.
struct Row {
    int32_t first;
    int32_t last;
    int32_t effect;
    Form form;
};

// The instruction set, range by range: depth effect and operand form.
const std::vector<Row> kSet = {
    {0, 4, -1, kNone},    {5, 8, 0, kNone},     {9, 9, -1, kNone},    {10, 11, 1, kNone},  {12, 12, 0, kNone},
    {13, 15, -1, kNone},  {16, 16, 0, kNone},   {17, 23, -1, kNone},  {24, 27, 0, kNone},  {28, 28, -1, kNone},
    {29, 29, 0, kNone},   {30, 30, 1, kI32},    {31, 32, 1, kI16},    {33, 33, -1, kI16},  {34, 34, 0, kI16},
    {35, 35, -1, kI16},   {36, 36, 0, kI16},    {37, 38, -1, kNone},  {39, 40, 1, kNone},  {41, 41, 2, kNone},
    {42, 42, 0, kNone},   {43, 43, 0, kI32},    {44, 44, -1, kI32},   {45, 45, -1, kNone}, {46, 47, 0, kI32},
    {48, 51, -1, kNone},  {52, 59, 0, kNone},   {60, 60, -1, kNone},  {61, 61, -3, kNone}, {62, 62, -2, kNone},
    {63, 63, -1, kNone},  {64, 64, -3, kNone},  {65, 66, -2, kNone},  {67, 67, -4, kNone}, {68, 68, -3, kNone},
    {69, 69, -2, kNone},  {70, 70, -4, kNone},  {71, 71, -3, kNone},  {72, 72, 1, kNone},  {73, 73, 1, kI16},
    {74, 78, 0, kNone},   {79, 79, -1, kNone},  {80, 80, -3, kNone},  {81, 82, -2, kNone}, {83, 83, -4, kNone},
    {84, 84, -3, kNone},  {85, 86, -1, kNone},  {87, 87, 0, kI16},    {88, 89, 1, kI16},   {90, 90, 0, kI16},
    {91, 91, -1, kNone},  {92, 93, 0, kNone},   {94, 96, 0, kPair},   {97, 98, 0, kI16},   {99, 99, -2, kI16},
    {100, 100, -1, kI16}, {101, 101, -2, kI16}, {102, 102, -1, kI16}, {103, 104, 1, kI16}, {105, 106, -1, kI16},
    {107, 108, 0, kI16},  {109, 109, 0, kNone}, {110, 111, -1, kNone}, {112, 112, 0, kTable}, {113, 113, -1, kTable},
    {114, 114, 0, kI16},  {115, 115, 0, kNone},
};

TEST(Emit, EveryOpcodeHasItsDepthEffectAndOperandSize) {
    int32_t next = 0;
    for (const Row& row : kSet) {
        // Each row must begin just after the one before it, so a gap or an overlap stops the test
        // here.
        ASSERT_EQ(row.first, next) << "the table covers every opcode once";
        next = row.last + 1;
        for (int32_t op = row.first; op <= row.last; ++op) {
            GSCCode unit;
            unit.code.Reset(16);
            // Starting at 5 keeps the depth positive even for the largest pop: 5 - 4 = 1.
            unit.depth = 5;
            size_t size = 1;
            // The size is the opcode byte plus the operands: 1 + 4 for an int32 or a pair of
            // int16, 1 + 2 for one int16. For the table forms EmitOp writes the opcode byte alone,
            // so the size stays 1.
            switch (row.form) {
                case kNone: case kTable: EmitOp(unit, op); break;
                case kI32: EmitOpInt32(unit, op, 7); size = 5; break;
                case kI16: EmitOpInt16(unit, op, 7); size = 3; break;
                case kPair: EmitOpInt16Pair(unit, op, -1, 7); size = 5; break;
            }
            EXPECT_EQ(unit.depth, 5 + row.effect) << "opcode " << op;
            EXPECT_EQ(StackEffect(op), row.effect) << "opcode " << op;
            // Setting depth directly does not raise maxDepth, which is still 0 when the
            // instruction is written. After an effect of -4 the maximum is therefore 1, not 5.
            EXPECT_EQ(unit.maxDepth, std::max(5 + row.effect, 0)) << "opcode " << op;
            const std::vector<uint8_t> bytes = Bytes(unit);
            ASSERT_EQ(bytes.size(), size) << "opcode " << op;
            EXPECT_EQ(bytes[0], op);
        }
    }
    // The last row ends at 115, so next is 116, the first code outside the set, which has no
    // effect, like negative codes.
    EXPECT_EQ(next, 116);
    EXPECT_EQ(StackEffect(116), 0);
    EXPECT_EQ(StackEffect(-1), 0);
}

TEST(Emit, OperandsAreLittleEndian) {
    GSCCode unit;
    // The five instructions take 5 + 5 + 3 + 5 + 5 = 23 bytes, so the buffer has to grow several
    // times its first size without losing what was written.
    unit.code.Reset(4);   // growth in small steps along the way
    EmitOpInt32(unit, 30, 2);
    EmitOpFloat(unit, 1.5f);
    EmitOpInt16(unit, 33, -2);
    EmitOpInt16Pair(unit, 94, -3, 0x1234);
    EmitOpInt32(unit, 43, 0x01020304);
    const std::vector<uint8_t> expected = {30, 2,    0,    0,    0,    30, 0x00, 0x00, 0xC0, 0x3F, 33,   0xFE, 0xFF,
                                           94, 0xFD, 0xFF, 0x34, 0x12, 43, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(Bytes(unit), expected);
    EXPECT_FALSE(unit.code.Failed());
}

TEST(Emit, MaximumDepthIsCountedInWritingOrder) {
    // a = b + c * d with int locals in slots 1 to 4.
    GSCCode unit;
    unit.code.Reset(64);
    // Three pushes bring the depth to 3, the two operators take it to 2 and 1, and the store takes
    // it to 0.
    EmitOpInt16(unit, 31, 2);
    EmitOpInt16(unit, 31, 3);
    EmitOpInt16(unit, 31, 4);
    EmitOp(unit, 2);
    EmitOp(unit, 0);
    EmitOpInt16(unit, 33, 1);
    EXPECT_EQ(unit.maxDepth, 3);
    EXPECT_EQ(unit.depth, 0);

    // A gap filled later: the jump's pop counts when it is written, after the branch code,
    // so the recorded maximum is the writing-order one (2), not the execution-order one (1).
    GSCCode gap;
    gap.code.Reset(64);
    EmitOp(gap, 11);                        // condition
    const int32_t at = gap.code.Position();
    // Raw bytes bypass the depth count and the line recorder; they just move the position from 1
    // to 6.
    gap.code.WriteBytes("\0\0\0\0\0", 5);   // room for the jump
    EmitOp(gap, 10);                        // the branch pushes and stores
    EmitOpInt16(gap, 33, 1);
    const int32_t end = gap.code.Position();
    // The depth has run 1, 2, 1 so far, and the jump now takes it to 0. Seeking back to end
    // afterwards puts the position behind the branch code again.
    ASSERT_TRUE(gap.code.Seek(at));
    EmitOpInt32(gap, 44, end);
    ASSERT_TRUE(gap.code.Seek(end));
    EXPECT_EQ(gap.maxDepth, 2);
    EXPECT_EQ(gap.depth, 0);
}

// Makes its unit the current one for as long as the probe lives. Both settings are needed: the
// unit's recorder makes Begin call RecordLineInfo, which then looks up the unit through
// CurrentFunctionUnit. The destructor resets that pointer, since it would otherwise outlive the
// unit and reach into later tests.
struct LineProbe {
    GSCFunction unit{nullptr};
    LineProbe() {
        unit.lineRecorder = RecordLineInfo;
        CurrentFunctionUnit() = &unit;
    }
    ~LineProbe() { CurrentFunctionUnit() = nullptr; }
    std::vector<std::pair<uint32_t, uint32_t>> Records() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& r : unit.lines) out.emplace_back(r.codeOffset, r.sourceLine);
        return out;
    }
};

TEST(Emit, LineRecordsFollowLineChangesInWritingOrder) {
    LineProbe probe;
    GSCFunction& f = probe.unit;
    f.currentLine = 5;
    EmitOp(f, 10);
    EmitOp(f, 10);          // same line: no record
    f.currentLine = 6;
    const int32_t gap = f.code.Position();
    f.code.WriteBytes("\0\0\0\0\0", 5);
    EmitOp(f, 11);
    f.currentLine = 5;
    EmitOpInt16(f, 33, 1);
    // Patching the gap on another line adds a record whose offset is lower than the last.
    f.currentLine = 7;
    const int32_t end = f.code.Position();
    ASSERT_TRUE(f.code.Seek(gap));
    EmitOpInt32(f, 43, end);
    ASSERT_TRUE(f.code.Seek(end));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 5}, {7, 6}, {8, 5}, {2, 7}};
    EXPECT_EQ(probe.Records(), expected);

    // Without a recorder (class initialiser code) nothing is recorded.
    f.lineRecorder = nullptr;
    f.currentLine = 9;
    EmitOp(f, 109);
    EXPECT_EQ(probe.Records().size(), 4u);
}

TEST(Emit, ClassUnitsOwnTheirFunctions) {
    // The functions must come from new, because the destructor of the class unit deletes each node
    // in its list.
    auto* klass = new GSCClass(nullptr);
    klass->functions.PushBack(new GSCFunction(nullptr));
    klass->functions.PushBack(new GSCFunction(nullptr));
    EXPECT_EQ(klass->functions.Count(), 2);
    EXPECT_EQ(klass->initialiser.code.Capacity(), 1024);
    EXPECT_EQ(klass->initialiser.lineRecorder, nullptr);
    delete klass;   // under the sanitizer, a leaked function unit shows here
}

} // namespace

#include "script/emit/code_gen_state.h"
#include "script/symbols/symbol.h"

namespace {

TEST(TempSlots, FollowParametersAndLocalsOrStartAfterMeInClassCode) {
    GSFunctionSymbol symbol("::Pour(int,int)");
    symbol.slotCounter = 3;   // me and two parameters
    symbol.localCounter = 2;
    GSCFunction function(&symbol);
    GSCClass klass(nullptr);
    CodeGenState state;
    state.currentClass = &klass;
    state.currentFunction = &function;

    // The first temporary slot is 3 + 2 = 5, so slot 6 is temporary 1.
    EXPECT_EQ(AllocTempSlot(state), 5);
    EXPECT_EQ(AllocTempSlot(state), 6);
    FreeTempSlot(state, 5);
    EXPECT_EQ(AllocTempSlot(state), 5);   // the lowest free one
    // Taking slot 5 again does not lower or raise the mark, which stays at index 1 from slot 6.
    EXPECT_EQ(symbol.highestTemp, 1);
    // Indexes 2 to 7 give slots 7 to 12; the ninth request then fails and leaves the mark at 7.
    for (int32_t i = 2; i < 8; ++i) EXPECT_EQ(AllocTempSlot(state), 5 + i);
    EXPECT_EQ(AllocTempSlot(state), -1);
    EXPECT_EQ(symbol.highestTemp, 7);
    // With both units set, the function takes the mark and the class is left alone.
    EXPECT_EQ(klass.highestTemp, 0);

    // The in-use flags belong to the state, so this one starts with all temporaries free even
    // though the other has none left.
    CodeGenState classLevel;
    classLevel.currentClass = &klass;
    // Slot 0 of class-level code is the object being initialised.
    EXPECT_EQ(AllocTempSlot(classLevel), 1);
    EXPECT_EQ(AllocTempSlot(classLevel), 2);
    EXPECT_EQ(klass.highestTemp, 1);
    // Slot 1 maps back to index 0, so the second flag must stay set.
    FreeTempSlot(classLevel, 1);
    EXPECT_FALSE(classLevel.tempInUse[0]);
    EXPECT_TRUE(classLevel.tempInUse[1]);
}

} // namespace
