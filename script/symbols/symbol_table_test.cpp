/*
 * Checks the symbol table together with class derivation, member slots, function collection and
 * the dump. The fixture builds small class graphs through the same calls a compile would use, and
 * tests then compare slots, ids, look-up results or logged text with values worked out by hand.
 * Names for files and functions travel through the shared scratch buffer, so each must be set just
 * before its symbol is made. Parents are first only noted by name and are resolved later, which
 * lets a class name a parent that is declared after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/scratch_name.h"
#include "script/symbols/symbol_table.h"

using namespace GSCompiler;

namespace {

// Gives each test a fresh table that reports to its own arena and log, and already holds the
// dependent "pump.gs" as the current file.
class SymbolTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        arena.Init(nullptr, &log);
        arena.fileName = "main.gs";
        table.SetArena(&arena);
        // NewDependentSymbol takes its name from the scratch buffer, so this has to come first.
        Scratch().Set("pump.gs");
        file = table.NewDependentSymbol();
        ASSERT_TRUE(table.InsertDependent(file));
        table.SetCurrentDependent(file);
    }

    // Takes the defining file from the table's current dependent. After a Clear that is null, so
    // classes made then have no defining file.
    GSClassSymbol* Class(const char* name, uint32_t flags = 0) {
        GSClassSymbol* c = table.NewClassSymbol(name);
        c->flags = flags;
        c->definingFile = table.CurrentDependent();
        EXPECT_TRUE(table.Insert(nullptr, c, false));
        return c;
    }
    // Asks for an index, so variables inserted at level 0 are numbered in order within their
    // class: a0 gets 0 and a1 gets 1.
    GSVariableSymbol* Variable(GSClassSymbol* c, const char* name) {
        GSVariableSymbol* v = table.NewVariableSymbol(name);
        EXPECT_TRUE(table.Insert(c, v, true));
        return v;
    }
    // The parameter count is given apart from the key, and nothing here checks that they agree. It
    // is stored as 1 + parameters, so "::Pour(int,int)" with 2 gets a slotCounter of 3.
    GSFunctionSymbol* Function(GSClassSymbol* c, const char* key, int32_t parameters) {
        Scratch().Set(key);
        GSFunctionSymbol* f = table.NewFunctionSymbol();
        f->slotCounter = 1 + parameters;
        EXPECT_TRUE(table.Insert(c, f, true));
        return f;
    }
    // Drains the log, so a second call returns only what was written since the first. Tests that
    // loop over cases rely on this to keep one case's messages out of the next.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        while (const char* line = log.TakeLine()) out.emplace_back(line);
        return out;
    }
    // Expects success, which GetMemberSlot reports as 0; the slot itself comes back through the
    // reference.
    uint16_t Slot(GSSymbol* s, GSClassSymbol* k) {
        uint16_t slot = 0xFFFF;
        EXPECT_EQ(GetMemberSlot(s, k, slot), 0) << s->name << " in " << k->name;
        return slot;
    }

    // Members are destroyed in reverse order, so the table goes first, while the arena and log it
    // points to still exist.
    CompileLog log;
    CompilerArena arena;
    GSSymbolTable table;
    GSDependentSymbol* file = nullptr;
};

// A slot is the ancestor's offset in the derived class, plus that ancestor's own base, plus the
// member's index. K is never passed to CheckDerivation here, yet its slots must already take both
// parents into account.
TEST_F(SymbolTableTest, LayoutUnderSeveralParents) {
    GSClassSymbol* a = Class("A");
    GSVariableSymbol* a0 = Variable(a, "a0");
    Variable(a, "a1");
    GSFunctionSymbol* af = Function(a, "::Open()", 0);
    GSClassSymbol* b = Class("B");
    GSVariableSymbol* b0 = Variable(b, "b0");
    GSClassSymbol* k = Class("K");
    GSVariableSymbol* k0 = Variable(k, "k0");
    GSClassSymbol::AddPendingParent("A", k, 3);
    GSClassSymbol::AddPendingParent("B", k, 3);

    EXPECT_EQ(Slot(a0, k), 4);   // offset 2 + A's base 2 + index 0
    EXPECT_EQ(Slot(b0, k), 8);   // offset 6 + B's base 2
    // B sits at offset 6 and takes its base of 2 plus one variable, so K's own variables start at
    // 6 + 2 + 1 = 9.
    EXPECT_EQ(k->variableBase, 9);
    EXPECT_EQ(Slot(k0, k), 9);
    EXPECT_EQ(Slot(af, k), 0);
    // A brings one function and B none, so K's own functions would start at 1.
    EXPECT_EQ(k->functionBase, 1);
    EXPECT_EQ(Slot(a0, a), 2);

    // A grandchild: K's ancestors follow K, depth first, not direct, shifted by K's offset.
    GSClassSymbol* c = Class("C");
    GSClassSymbol* d = Class("D");
    Variable(c, "c0");
    GSClassSymbol::AddPendingParent("K", d, 9);
    GSClassSymbol::AddPendingParent("C", d, 9);
    ASSERT_TRUE(GSClassSymbol::CheckDerivation(d));
    struct Row {
        std::string name;
        int32_t variableOffset;
        int32_t functionOffset;
        uint32_t flags;
    };
    std::vector<Row> rows;
    for (auto* n = d->ancestors.First(); n; n = d->ancestors.Next(n)) {
        rows.push_back({n->data->ancestor->name, n->data->variableOffset, n->data->functionOffset, n->data->flags});
    }
    // Stops the test on a wrong count, because the loop below indexes expected by the row number.
    ASSERT_EQ(rows.size(), 4u);
    // K starts at 2. A and B keep their places inside K, shifted by that 2: 2 + 2 = 4 and 6 + 2 =
    // 8. C follows the whole of K, whose base 9 and one variable take 10, giving 12. The last
    // column is 1 for a direct parent and 0 for an inherited one.
    const std::vector<Row> expected = {{"K", 2, 0, 1}, {"A", 4, 0, 0}, {"B", 8, 1, 0}, {"C", 12, 1, 1}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << i;
        EXPECT_EQ(rows[i].variableOffset, expected[i].variableOffset) << i;
        EXPECT_EQ(rows[i].functionOffset, expected[i].functionOffset) << i;
        EXPECT_EQ(rows[i].flags, expected[i].flags) << i;
    }
    // A's offset 4 plus its base 2 plus index 0.
    EXPECT_EQ(Slot(a0, d), 6);
    // K's offset 2 plus its base 9 plus index 0.
    EXPECT_EQ(Slot(k0, d), 11);
    EXPECT_EQ(d->variableBase, 15);   // 2 + (9 + 1) + (2 + 1)
    EXPECT_TRUE(Lines().empty());
}

// A local shares the member table of its class with the fields, told apart by level, so both
// symbols named "flow" exist at once until the level is closed.
TEST_F(SymbolTableTest, InnermostLevelWinsAndClosingALevelRevealsTheMember) {
    GSClassSymbol* k = Class("Pump");
    GSVariableSymbol* member = Variable(k, "flow");
    EXPECT_EQ(member->index, 0);
    EXPECT_EQ(member->flags & kSymbolLocalBit, 0u);

    table.OpenLevel();
    GSVariableSymbol* local = table.NewVariableSymbol("flow");
    ASSERT_TRUE(table.Insert(k, local, true));
    EXPECT_EQ(local->scopeLevel, 1);
    EXPECT_EQ(local->index, -1);   // locals take their slot from the function
    EXPECT_NE(local->flags & kSymbolLocalBit, 0u);
    EXPECT_EQ(table.Lookup("flow", k, true, false), local);
    // The last argument restricts the search to level 0, which passes over the local.
    EXPECT_EQ(table.Lookup("flow", k, true, true), member);
    GSVariableSymbol* twice = table.NewVariableSymbol("flow");
    EXPECT_FALSE(table.Insert(k, twice, true));   // the same name at the same level
    // The refused insertion left the symbol without an owner, so it can go straight back to the
    // pool.
    table.ReleaseSymbol(twice);
    EXPECT_FALSE(table.Insert(k, local, true));   // already owned

    // Frees local, which must not be used after this point.
    table.CloseLevel();
    EXPECT_EQ(table.ScopeLevel(), 0);
    EXPECT_EQ(table.Lookup("flow", k, true, false), member);
    EXPECT_EQ(k->MemberCount(), 1);
    // A name the class lacks is found among the globals; none at all gives null.
    EXPECT_EQ(table.Lookup("pump.gs", k, true, false), file);
    // With the global flag off, the search ends at the class and its ancestors.
    EXPECT_EQ(table.Lookup("pump.gs", k, false, false), nullptr);
    EXPECT_EQ(table.Lookup("nothing", nullptr, true, false), nullptr);
}

// Classes and functions count separately, which is why Beta and "::Run()" both get 0. Insertion
// order plays no part: Alpha is inserted first but looked up last, and gets 2.
TEST_F(SymbolTableTest, IdsFollowFirstLookUpAndStartAgainAfterReset) {
    GSClassSymbol* a = Class("Alpha");
    GSClassSymbol* b = Class("Beta");
    GSClassSymbol* c = Class("Gamma");
    GSFunctionSymbol* f = Function(c, "::Run()", 0);
    EXPECT_EQ(a->libraryId, -1);
    EXPECT_EQ(table.Lookup("Beta", nullptr, true, false), b);
    EXPECT_EQ(table.Lookup("::Run()", c, false, false), f);   // the function, then its class
    EXPECT_EQ(table.Lookup("Alpha", nullptr, true, false), a);
    EXPECT_EQ(b->libraryId, 0);
    EXPECT_EQ(f->libraryId, 0);
    EXPECT_EQ(c->libraryId, 1);
    EXPECT_EQ(a->libraryId, 2);

    table.ResetIds();
    EXPECT_EQ(a->libraryId, -1);
    EXPECT_EQ(b->libraryId, -1);
    EXPECT_EQ(f->libraryId, -1);
    EXPECT_EQ(table.NextClassId(), 0);
    table.Lookup("Alpha", nullptr, true, false);
    // The repeated look-up must not use up a number, so Gamma still gets 1 below.
    table.Lookup("Alpha", nullptr, true, false);
    table.Lookup("Gamma", nullptr, true, false);
    EXPECT_EQ(a->libraryId, 0);
    EXPECT_EQ(c->libraryId, 1);
    EXPECT_EQ(b->libraryId, -1);
}

// Runs each small class graph through one check and expects exactly one message, or none where the
// message is empty.
TEST_F(SymbolTableTest, DerivationErrors) {
    struct Case {
        std::vector<std::pair<const char*, std::vector<const char*>>> classes;   // name, parents
        const char* checked;
        std::string message;
    };
    // The fourth graph is a diamond: R is reached through L and again through M, and the second
    // path is the one reported. Naming the same parent twice is refused with the same message as a
    // true cycle.
    const std::vector<Case> cases = {
        {{{"A", {"A"}}}, "A", "Class A and A causes cyclic derivation, line 7."},
        {{{"A", {"B"}}, {"B", {"A"}}}, "A", "Class A and A causes cyclic derivation, line 7."},
        {{{"P", {}}, {"A", {"P", "P"}}}, "A", "Class P and P causes cyclic derivation, line 7."},
        {{{"R", {}}, {"L", {"R"}}, {"M", {"R"}}, {"A", {"L", "M"}}}, "A", "Class M and R causes cyclic derivation, line 7."},
        {{{"A", {"Nowhere"}}}, "A", "Class Nowhere has not been declared, line 7."},
        {{{"F", {}}, {"A", {"F"}}}, "A", "Cannot extend final class F, line 7."},
        {{{"S", {}}, {"A", {"S"}}}, "A", "Cannot extend static class S, line 7."},
        {{{"Plain", {}}}, "Plain", ""},
    };
    for (const Case& c : cases) {
        // Class names repeat between cases, so the table starts empty each time. The arena stays
        // attached, but the fixture's file symbol is released by the first Clear and must not be
        // used afterwards.
        table.Clear();
        table.Init();
        arena.errorCount = 0;
        for (const auto& [name, parents] : c.classes) {
            const std::string n = name;
            // Flags follow from the name: F is given the final bit 0x8 and S the static bit 0x4.
            GSClassSymbol* k = Class(name, n == "F" ? 0x8 : n == "S" ? 0x4 : 0);
            // The 7 is the line number that the messages must repeat.
            for (const char* p : parents) GSClassSymbol::AddPendingParent(p, k, 7);
        }
        auto* k = static_cast<GSClassSymbol*>(table.Lookup(c.checked, nullptr, true, false));
        ASSERT_NE(k, nullptr);
        const bool ok = GSClassSymbol::CheckDerivation(k);
        const std::vector<std::string> lines = Lines();
        if (c.message.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_FALSE(ok) << c.message;
        EXPECT_EQ(arena.errorCount, 1) << c.message;
        EXPECT_EQ(lines, std::vector<std::string>{"(7) : " + c.message});
        // A failed check must also drop its in-progress mark.
        EXPECT_FALSE(k->resolving);
    }
}

// A chain of classes longer than the derivation cap is reported once, whether it is resolved
// from its most derived class (parents not yet resolved, as after an included file) or class by
// class as it is declared; a chain of exactly the cap passes.
TEST_F(SymbolTableTest, LongDerivationChainsAreBounded) {
    // A chain of cap + 1 classes has cap derivation steps and is the longest that passes; cap + 2
    // classes is one step too many.
    const int32_t cap = GSClassSymbol::kMaxDerivationDepth;
    const auto name = [](int32_t i) { return "C" + std::to_string(i); };
    struct Case {
        int32_t classes;
        bool declaredInOrder;   // each class resolved as it is declared
        bool passes;
    };
    for (const Case& c : {Case{20000, false, false}, Case{cap + 1, false, true}, Case{cap + 2, false, false},
                          Case{cap + 1, true, true}, Case{cap + 40, true, false}}) {
        table.Clear();
        table.Init();
        arena.errorCount = 0;
        bool ok = true;
        GSClassSymbol* first = nullptr;
        for (int32_t i = 0; i < c.classes; ++i) {
            GSClassSymbol* k = Class(name(i).c_str());
            if (!first) first = k;
            if (c.declaredInOrder && i > 0) {
                // In this order C0 is the root and each class extends the one before it. In the
                // other branch each class names the next one, not yet declared, so C0 is the most
                // derived and the last class has no parent.
                GSClassSymbol::AddPendingParent(name(i - 1).c_str(), k, 3);
                // The check stands to the left of &&, so it still runs after an earlier failure
                // and every refused class adds to the error count.
                ok = GSClassSymbol::CheckDerivation(k) && ok;
            } else if (!c.declaredInOrder && i + 1 < c.classes) {
                GSClassSymbol::AddPendingParent(name(i + 1).c_str(), k, 3);
            }
        }
        if (!c.declaredInOrder) ok = GSClassSymbol::CheckDerivation(first);
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(ok, c.passes) << c.classes;
        if (c.passes) {
            EXPECT_TRUE(lines.empty()) << c.classes;
            continue;
        }
        ASSERT_FALSE(lines.empty()) << c.classes;
        // Only the end of the message is compared, leaving open which class it names.
        EXPECT_NE(lines[0].find("is derived too deeply, line 3."), std::string::npos) << lines[0];
        // Declared in order, every class past the cap is refused; from the most derived class
        // the walk stops at the first refusal.
        EXPECT_EQ(arena.errorCount, c.declaredInOrder ? c.classes - cap - 1 : 1) << c.classes;
    }
}

// Only functions whose whole name and parameter count match are collected. The longer name
// "Pourer", the two-parameter overload and the variable called Pour are there to be passed over.
TEST_F(SymbolTableTest, CollectFunctionsByNameAndArity) {
    GSClassSymbol* base = Class("Base");
    GSFunctionSymbol* inherited = Function(base, "::Stop()", 0);
    GSClassSymbol* k = Class("Pump");
    GSFunctionSymbol* one = Function(k, "::Pour(int)", 1);
    GSFunctionSymbol* other = Function(k, "::Pour(float)", 1);
    Function(k, "::Pour(int,int)", 2);
    Function(k, "::Pourer(int)", 1);
    Variable(k, "Pour");
    GSClassSymbol::AddPendingParent("Base", k, 1);
    ASSERT_TRUE(GSClassSymbol::CheckDerivation(k));

    GSFunctionSymbol* found[4] = {};
    ASSERT_EQ(GSClassSymbol::CollectFunctions(k, "Pour", found, 4, 1, true), 2);
    // Bucket order of the 31-bucket member table: "::Pour(float)" hashes below "::Pour(int)".
    const uint32_t hOne = one->Hash() % 31, hOther = other->Hash() % 31;
    EXPECT_EQ(found[0], hOne < hOther ? one : other);
    EXPECT_EQ(found[1], hOne < hOther ? other : one);
    EXPECT_EQ(GSClassSymbol::CollectFunctions(k, "Pour", found, 1, 1, true), 1);   // full: stops
    EXPECT_EQ(GSClassSymbol::CollectFunctions(k, "Pour", found, 4, 3, true), 0);
    // The last argument decides whether ancestors are searched, so the inherited "::Stop()"
    // appears only in the next call.
    EXPECT_EQ(GSClassSymbol::CollectFunctions(k, "Stop", found, 4, 0, false), 0);
    ASSERT_EQ(GSClassSymbol::CollectFunctions(k, "Stop", found, 4, 0, true), 1);
    EXPECT_EQ(found[0], inherited);
}

// Slots are 16 bits wide and a class without parents starts its variables at 2, so an index of
// 0xFFFF gives 0x10001 and is refused. GetMemberSlot is called directly because the Slot helper
// expects success.
TEST_F(SymbolTableTest, SlotsThatDoNotFitSixteenBitsAreAnInternalError) {
    GSClassSymbol* k = Class("Pump");
    GSVariableSymbol* v = Variable(k, "flow");
    v->index = 0xFFFF;
    uint16_t slot = 0;
    EXPECT_NE(GetMemberSlot(v, k, slot), 0);
    EXPECT_EQ(arena.errorCount, 1);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Internal Compiler Error."});
    // The largest index that fits: 0xFFFD + 2 = 0xFFFF.
    v->index = 0xFFFF - 2;
    EXPECT_EQ(GetMemberSlot(v, k, slot), 0);
    EXPECT_EQ(slot, 0xFFFF);
}

// Symbols come out in bucket order, so apart from the title each line is looked for anywhere in
// the output. Lines are compared whole, so trailing spaces and embedded line breaks count.
TEST_F(SymbolTableTest, DumpWritesEverySymbol) {
    Class("A");
    GSClassSymbol* k = Class("K", 0x1);
    GSVariableSymbol* v = Variable(k, "valve");
    v->type = 5;
    v->className = "Valve";
    v->flags = 0x1;
    GSFunctionSymbol* f = Function(k, "::Open()", 0);
    f->type = 1;
    GSClassSymbol::AddPendingParent("A", k, 1);
    // Resolves the parent before dumping, so that A can appear in K's line.
    ASSERT_TRUE(GSClassSymbol::CheckDerivation(k));
    file->sourceCrc = 0xAB;
    file->nameCrc = 0x1F;
    table.Dump(&log);
    const std::vector<std::string> lines = Lines();
    const std::string rule(40, '=');
    auto has = [&](const std::string& line) {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    };
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Symbol Table");
    EXPECT_TRUE(has("\nDependent \"pump.gs\", crc 0xAB, filename crc 0x1F\n"));
    EXPECT_TRUE(has("0:K public  (pump.gs)::2:A,"));
    EXPECT_TRUE(has("0:A  (pump.gs)::"));
    EXPECT_TRUE(has("0:0:object<Valve> valve public "));
    EXPECT_TRUE(has("0:0:bool ::Open() "));
    EXPECT_TRUE(has(rule));
    table.Dump(nullptr);   // no log, nothing written
}

} // namespace
