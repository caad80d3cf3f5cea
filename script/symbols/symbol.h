#pragma once
// GSCompiler::GSSymbol and its kinds: the names a compile declares. A symbol is an intrusive
// node of its owner's hash table (the symbol table's global hash or a class's member table)
// and, through its scope link, of the chain of symbols inserted at its scope level.
//
// Order within a chain: names byte by byte; equal names by level, the highest level first, so
// a probe of level -1 (any) finds the innermost declaration. Two file symbols compare their
// names without regard to case.
#include <cstdint>

#include "core/containers/intrusive_hash_table.h"
#include "script/memory/pointer_list.h"

class CompileLog;

namespace GSCompiler {

enum : int32_t { kSymbolTable = 0, kSymbolDependent = 1, kSymbolVariable = 2, kSymbolFunction = 3, kSymbolClass = 4 };

// Set on a symbol declared inside a function body of a class (a parameter or a local).
constexpr uint32_t kSymbolLocalBit = 0x80000000u;
constexpr int32_t kAnyLevel = -1;

class GSSymbolTable;
class GSClassSymbol;

class GSSymbol : public Utils::IHashNode {
public:
    GSSymbol(int32_t kind, const char* name) : name(name ? name : ""), kind(kind) {}
    ~GSSymbol() override = default;

    uint32_t Hash() const override;
    int32_t Compare(const Utils::IHashNode& other) const override;
    // Writes the symbol's line(s) into the log.
    virtual void Dump(CompileLog& log) const;
    // Releases what the symbol holds of its own (a class: its lists and member table).
    virtual void ClearChildren() {}
    // Takes a symbol out of this symbol's hash; false when it is not owned here.
    virtual bool RemoveChild(GSSymbol* /*child*/) { return false; }

    const char* Name() const { return name; }

    const char* name;
    int32_t index = -1;
    int32_t libraryId = -1;
    int32_t type = 12;
    int32_t scopeLevel = 0;
    uint32_t flags = 0;
    uint32_t defineValue = 0;
    const char* defineText = nullptr;   // a string define constant's text, in the table's names
    int32_t kind;
    GSSymbol* scopeNext = nullptr;
    GSSymbol* owner = nullptr;
};

// A compiled script file; its index is its number among the files of the compile.
class GSDependentSymbol : public GSSymbol {
public:
    explicit GSDependentSymbol(const char* name) : GSSymbol(kSymbolDependent, name) {}
    void Dump(CompileLog& log) const override;

    uint32_t sourceCrc = 0;   // CRC-32 of the file's text
    uint32_t nameCrc = 0;     // CRC-32 of its lower-cased name
};

class GSVariableSymbol : public GSSymbol {
public:
    explicit GSVariableSymbol(const char* name) : GSSymbol(kSymbolVariable, name) {}
    void Dump(CompileLog& log) const override;

    const char* className = nullptr;   // of an object or object-array type
};

// Named by its key "::name(types)"; slot 0 of a call is the object itself, so the slot
// counter starts at 1 and is 1 + the parameter count once the parameters are declared.
class GSFunctionSymbol : public GSSymbol {
public:
    explicit GSFunctionSymbol(const char* name) : GSSymbol(kSymbolFunction, name) {}
    void Dump(CompileLog& log) const override;

    const char* signature = nullptr;
    int32_t slotCounter = 1;
    int32_t localCounter = 0;
    const char* returnClassName = nullptr;
    int32_t highestTemp = 0;   // the highest temporary index its code uses
};

// One ancestor of a class: where its members start within the class's layout.
struct GSAncestorRecord {
    GSClassSymbol* ancestor = nullptr;
    int32_t variableOffset = 0;
    int32_t functionOffset = 0;
    uint32_t flags = 0;   // kAncestorDirect
};
constexpr uint32_t kAncestorDirect = 0x1;

struct GSPendingParent {
    const char* name = nullptr;
    int32_t line = 0;
};

class GSClassSymbol : public GSSymbol {
public:
    static constexpr int32_t kMemberBuckets = 31;

    explicit GSClassSymbol(const char* name);
    ~GSClassSymbol() override;
    void Dump(CompileLog& log) const override;
    void ClearChildren() override;
    bool RemoveChild(GSSymbol* child) override;

    // Into the member table; at level 0 (with giveIndex) a member gets its position among the
    // class's own members of its kind, above level 0 the local bit.
    static bool InsertMember(GSSymbol* symbol, GSClassSymbol* klass, bool giveIndex);
    // The member of that name (innermost level, or level 0 only), then the ancestors' in list
    // order; with global, the table's global symbols last.
    static GSSymbol* FindSymbol(GSClassSymbol* klass, const char* name, bool global, bool levelZeroOnly);
    static GSSymbol* FindMember(const char* name, GSClassSymbol* klass, bool levelZeroOnly);
    static void AddPendingParent(const char* name, GSClassSymbol* klass, int32_t line);
    // Resolves the pending parents into the ancestor list; false after a counted error.
    static bool CheckDerivation(GSClassSymbol* klass);
    // Generations of ancestors a class may have; a deeper derivation is refused, so resolving,
    // laying out and searching a hierarchy stays bounded however many classes a script chains.
    static constexpr int32_t kMaxDerivationDepth = 256;
    // 0, or -1 with the name of a class met twice in conflictingName.
    static int32_t AddAncestor(GSClassSymbol* klass, GSClassSymbol* ancestor, const char*& conflictingName, bool direct,
                               int32_t variableOffset, int32_t functionOffset);
    static bool FindAncestor(GSClassSymbol* klass, const char* name, GSAncestorRecord& record);
    // Functions named `name` (the part of the key between "::" and "(") taking argumentCount
    // arguments; the ancestors are searched only when the class itself has none.
    static int32_t CollectFunctions(GSClassSymbol* klass, const char* name, GSFunctionSymbol** results,
                                    int32_t capacity, int32_t argumentCount, bool searchParents);

    // The symbol table at the top of the owner chain, or null before insertion.
    GSSymbolTable* Table() const;
    int32_t MemberCount() const { return memberCount_; }

    PointerList<GSAncestorRecord> ancestors;
    PointerList<GSPendingParent> pending;
    Utils::HashTable members;
    GSDependentSymbol* definingFile = nullptr;
    int32_t ownVariables = 0;
    int32_t ownFunctions = 0;
    int32_t variableBase = 2;
    int32_t functionBase = 0;
    bool resolving = false;   // its derivation is being checked: meeting it again is a cycle
    int32_t derivationDepth = 0;   // generations of ancestors above it, once resolved

private:
    static bool CheckDerivation(GSClassSymbol* klass, int32_t nesting);
    int32_t memberCount_ = 0;
};

// Takes the node equal to probe (exact name and level) out of a hash; false when absent.
bool UnlinkFromHash(Utils::HashTable& table, const GSSymbol& node);

} // namespace GSCompiler

// The slot of a member within the layout of klass (a parameter's or local's own index).
// 0 on success; non-zero when it cannot be found, the derivation failed, or the slot does not
// fit in 16 bits (reported as an internal compiler error).
int32_t GetMemberSlot(GSCompiler::GSSymbol* symbol, GSCompiler::GSClassSymbol* klass, uint16_t& slot);
