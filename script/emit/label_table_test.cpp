/*
 * Tests the label table against a real code buffer and a log that is read back as text. The
 * fixture writes jumps with a zero operand, records each as a fix-up and later reads the operand
 * to see what the resolving walk wrote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/emit/label_table.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"

namespace {

class LabelTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The arena is given the log, so reported diagnostics can be read back through Lines(),
        // with fileName in front.
        arena.Init(nullptr, &log);
        arena.fileName = "pump.gs";
        code.Reset(64);
    }
    // A jump (opcode 43) whose operand refers to a label; answers the operand's offset.
    uint32_t Jump(int32_t label, const char* name, int32_t line) {
        const uint8_t op = 43;
        code.WriteBytes(&op, 1);
        // Taken after the opcode byte and before the placeholder, so it is the offset of the four
        // bytes to be patched.
        const uint32_t at = static_cast<uint32_t>(code.Position());
        labels.AddJumpFixup(at, label, name, line);
        code.WriteU32(0);
        return at;
    }
    uint32_t Operand(uint32_t at) const {
        const uint8_t* p = code.Data() + at;
        // The top byte is widened to unsigned before the shift, as a set high bit would not fit a
        // signed int.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
    }
    // Taking lines empties the log, so a second call returns just what was added in between.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        while (const char* line = log.TakeLine()) out.emplace_back(line);
        return out;
    }

    CompileLog log;
    CompilerArena arena;
    CodeBuffer code;
    LabelTable labels;
};

TEST_F(LabelTableTest, IdsAreSharedByNumberedAndNamedLabels) {
    EXPECT_EQ(labels.NewLabel(), 0);
    EXPECT_EQ(labels.GetOrCreateLabel("top"), 1);
    EXPECT_EQ(labels.NewLabel(), 2);
    EXPECT_EQ(labels.GetOrCreateLabel("top"), 1);
    EXPECT_EQ(labels.GetOrCreateLabel("end"), 3);
    EXPECT_TRUE(labels.BindLabel(1, 40));
    EXPECT_FALSE(labels.BindLabel(1, 44));   // bound once only
    EXPECT_FALSE(labels.BindLabel(9, 0));    // unknown
    EXPECT_EQ(labels.Find(1)->offset, 40u);
    for (int32_t id = 4; id < 300; ++id) EXPECT_EQ(labels.NewLabel(), id);   // many share buckets
    EXPECT_TRUE(labels.BindLabel(297, 8));
    // Hash is id >> 1, so 296 and 297 both hash to 148 and share a bucket; binding one must not
    // touch the other.
    EXPECT_FALSE(labels.Find(296)->bound);
}

TEST_F(LabelTableTest, JumpsArePatchedForwardAndBackward) {
    const int32_t loop = labels.NewLabel();
    ASSERT_TRUE(labels.BindLabel(loop, 0));
    const int32_t target = labels.GetOrCreateLabel("done");
    const uint32_t forward = Jump(target, "no matching label", 3);
    const uint32_t back = Jump(loop, "Continue", 4);
    // Two jumps of five bytes come before this point, so "done" is bound at 10. The next jump
    // starts there and so refers to itself.
    ASSERT_TRUE(labels.BindLabel(labels.GetOrCreateLabel("done"), static_cast<uint32_t>(code.Position())));
    const uint32_t later = Jump(target, "no matching label", 5);
    labels.NewLabel();                              // bound, never referenced: nothing
    const int32_t end = code.Position();

    EXPECT_EQ(labels.ResolveJumpFixups(code, &arena), 0);
    EXPECT_EQ(Operand(forward), 10u);
    EXPECT_EQ(Operand(back), 0u);
    EXPECT_EQ(Operand(later), 10u);
    // The walk seeks to each operand, so this shows that the position is put back and that
    // patching adds no bytes.
    EXPECT_EQ(code.Position(), end);
    EXPECT_EQ(code.Length(), end);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(arena.errorCount, 0);
}

TEST_F(LabelTableTest, UnresolvedJumpsAreReportedMostRecentFirst) {
    const int32_t brk = labels.NewLabel();
    Jump(labels.GetOrCreateLabel("nowhere"), "no matching label", 3);
    Jump(brk, "Break", 8);
    Jump(1234, "Continue", 9);   // a label that does not exist is passed over
    // The unknown id 1234 is met first and not counted, which leaves the two unbound labels.
    EXPECT_EQ(labels.ResolveJumpFixups(code, &arena), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"pump.gs(8) : Break, line 8", "pump.gs(3) : no matching label, line 3"}));
    EXPECT_EQ(arena.errorCount, 2);

    // Names and ids do not carry over to the next function.
    labels.Clear();
    EXPECT_EQ(labels.NextId(), 0);
    EXPECT_EQ(labels.FixupCount(), 0);
    code.Reset(64);
    // "top" is bound and then cleared. Made again, it gets id 0 and is unbound, so the jump to it
    // is reported rather than patched with the old offset.
    ASSERT_TRUE(labels.BindLabel(labels.GetOrCreateLabel("top"), 0));
    labels.Clear();
    const int32_t top = labels.GetOrCreateLabel("top");
    EXPECT_EQ(top, 0);
    Jump(top, "no matching label", 12);
    EXPECT_EQ(labels.ResolveJumpFixups(code, &arena), 1);
    EXPECT_EQ(Lines(), std::vector<std::string>{"pump.gs(12) : no matching label, line 12"});
}

} // namespace
