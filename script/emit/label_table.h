#pragma once
// LabelTable: the labels of the function being generated and the jump operands that refer to
// them. Labels are numbered 0, 1, 2, ... per function (numbered and named ones alike); every
// recorded operand is patched in one walk once the body is done, the most recent first, and
// unresolved ones are reported in that order.
#include <cstdint>

#include "core/containers/intrusive_hash_table.h"
#include "script/memory/pointer_list.h"
#include "script/memory/string_hash_map.h"

class CodeBuffer;
class CompilerArena;

class LabelTable {
public:
    static constexpr int32_t kBuckets = 97;

    struct Label : Utils::IHashNode {
        explicit Label(int32_t id) : id(id) {}
        uint32_t Hash() const override { return static_cast<uint32_t>(id >> 1); }
        int32_t Compare(const Utils::IHashNode& other) const override {
            const int32_t o = static_cast<const Label&>(other).id;
            return id < o ? -1 : id > o ? 1 : 0;
        }
        int32_t id;
        bool bound = false;
        uint32_t offset = 0;
    };
    struct Fixup {
        int32_t label;
        uint32_t operandOffset;
        const char* name;   // "Break", "Continue" or "no matching label"; not copied
        int32_t line;
    };

    LabelTable();
    ~LabelTable();
    LabelTable(const LabelTable&) = delete;
    LabelTable& operator=(const LabelTable&) = delete;

    // A new unbound label, or -1 when no id can be given.
    int32_t NewLabel();
    // The label of a name (the tree's text, not copied), made on its first use.
    int32_t GetOrCreateLabel(const char* name);
    // False for an unknown label or one bound already.
    bool BindLabel(int32_t id, uint32_t offset);
    void AddJumpFixup(uint32_t operandOffset, int32_t id, const char* name, int32_t line);
    // Writes every bound label's offset into its operands and reports "name, line N" for each
    // unbound one; the write position is kept. Answers the number reported.
    int32_t ResolveJumpFixups(CodeBuffer& code, CompilerArena* arena);
    // Forgets every label, name and fix-up; ids start again from 0.
    void Clear();

    int32_t NextId() const { return nextId_; }
    int32_t FixupCount() const { return fixups_.Count(); }
    const Label* Find(int32_t id);

private:
    int32_t nextId_ = 0;
    PointerList<Fixup> fixups_;
    Utils::HashTable labels_;
    Utils::StringHashMap names_;
};
