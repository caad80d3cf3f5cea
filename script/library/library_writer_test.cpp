// The library writer's bytes for small classes, derived by hand from the layout.
#include <cstring>
#include <string>

#include "script/generate/generator_test_fixture.h"
#include "script/library/library_writer.h"
#include "script/library/string_table.h"
#include "script/memory/code_buffer.h"
#include "script/source/script_crc.h"

namespace {

class LibraryWriterTest : public GeneratorTest {
protected:
    std::vector<uint8_t> Library(const std::string& source, const char* path) {
        if (Build(source, path) != 0) {
            ADD_FAILURE() << (lines.empty() ? std::string("build failed") : lines[0]);
            return {};
        }
        CodeBuffer out;
        out.Reset(1024);
        if (!WriteScriptLibrary(context, out, path) || out.Failed()) return {};
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
    }
    // Header and dependents of a one-file build of pump.gs.
    static Bytes Header(const std::string& source, uint32_t total) {
        const uint32_t crc = Crc32(source.data(), source.size());
        const uint32_t nameCrc = Crc32Lower("pump.gs");
        Bytes b;
        b.U32(total).U32(kLibraryMagic).U8(0x5C).U8(0x8F).U8(0x82).U8(0x3F).U32(crc).U32(nameCrc).U32(8);
        for (char c : std::string("pump.gs")) b.U8(static_cast<uint8_t>(c));
        b.U8(0);
        b.U32(20).U32(2).U32(1).U32(crc).U32(nameCrc);
        return b;
    }
    static void Text(Bytes& b, const char* text) {
        for (const char* p = text; *p; ++p) b.U8(static_cast<uint8_t>(*p));
        b.U8(0);
    }
    // The initialiser of a class without initial values: 16 words.
    static void EmptyInitialiser(Bytes& b, uint32_t nameId) {
        b.U32(64).U32(9).U32(nameId).U32(0).U32(0xFFFFFFFF).U32(0x20).U32(0xFFFFFFFF).U32(4).U32(0).U32(1).U32(4)
            .U32(1).U32(0).U32(0).U32(0).U32(0);
    }
};

TEST_F(LibraryWriterTest, AnEmptyClass) {
    const std::string source = "class Pump {};\n";
    Bytes b = Header(source, 284);
    // strings: "Pump" (id 0) in bucket 53, "::Pump()" (id 1) in bucket 3: data in bucket order
    b.U32(36).U32(3).U32(2).U32(9).U32(0);
    Text(b, "::Pump()");
    Text(b, "Pump");
    b.U8(0).U8(0);   // to a multiple of 4 from the start of the file
    b.U32(20).U32(4).U32(1).U32(0).U32(0);   // class 0: file 0, name 0
    b.U32(12).U32(5).U32(0);                 // no function ids
    b.U32(164).U32(6).U32(1);
    b.U32(152).U32(7).U32(0).U32(0).U32(0);   // name, flags, no ancestors
    b.U32(76).U32(8).U32(1);
    EmptyInitialiser(b, 1);
    b.U32(12).U32(10).U32(0);                                   // no member variables
    b.U32(12).U32(11).U32(0);                                   // empty virtual table
    b.U32(32).U32(12).U32(5).U32(1).U32(1).U32(1).U32(0).U32(0);   // base 2 + 0 + 3; (1, 1, 0); no references
    EXPECT_EQ(Hex(Library(source, "pump.gs")), Hex(b.bytes));
}

TEST_F(LibraryWriterTest, AClassWithOneMethod) {
    const std::string source = "class Pump { void Go(void) { } };\n";
    Bytes b = Header(source, 408);
    // ids: "Pump" 0, "$void@Pump::Go()" 1, "::Pump()" 2; buckets 53, 36, 3
    b.U32(56).U32(3).U32(3).U32(26).U32(9).U32(0);
    Text(b, "::Pump()");
    Text(b, "$void@Pump::Go()");
    Text(b, "Pump");
    b.U8(0);
    b.U32(20).U32(4).U32(1).U32(0).U32(0);
    b.U32(24).U32(5).U32(1).U32(0).U32(1).U32(0);   // function 0: class 0, signature 1, slot 0
    b.U32(256).U32(6).U32(1);
    b.U32(244).U32(7).U32(0).U32(0).U32(0);
    b.U32(160).U32(8).U32(2);
    // Go: signature, void, no class, flags, slot; frame words; code 109; 0xFF padding; one line
    b.U32(84).U32(9).U32(1).U32(0).U32(0xFFFFFFFF).U32(0).U32(0).U32(4).U32(0).U32(1).U32(4).U32(1).U32(0).U32(0)
        .U32(0).U32(1).U8(109).U8(0xFF).U8(0xFF).U8(0xFF).U32(0x6462676C).U32(1).U32(0).U32(1);
    EmptyInitialiser(b, 2);
    b.U32(12).U32(10).U32(0);
    b.U32(20).U32(11).U32(1).U32(0).U32(0);   // slot 0: function 0 at offset 0
    b.U32(32).U32(12).U32(5).U32(1).U32(1).U32(1).U32(0).U32(0);
    EXPECT_EQ(Hex(Library(source, "pump.gs")), Hex(b.bytes));
}

TEST_F(LibraryWriterTest, FailuresWriteNoLibrary) {
    // An override that changes the return type.
    ASSERT_EQ(Build("class Base { int F(void) { return 1; } };\nclass Kid isclass Base { float F(void) { return 1.0; } };\n"),
              0);
    CodeBuffer out;
    out.Reset(64);
    EXPECT_FALSE(WriteScriptLibrary(context, out, "main.gs"));
    std::vector<std::string> logged;
    while (const char* line = log.TakeLine()) logged.push_back(line);
    EXPECT_EQ(logged, (std::vector<std::string>{"Wrong return type on function: ", "$float@Kid::F()", "\n"}));

    // A function whose depth does not return to 0 (a value returned from a void function).
    ASSERT_EQ(Build("class W { void V(void) { } void F(void) { return V(); } };\n"), 0);
    Function("W", "::V()")->depth = 1;
    EXPECT_FALSE(WriteScriptLibrary(context, out, "main.gs"));
}

TEST(StringTable, IdsFollowTheFirstRequest) {
    CompilerContext context;
    context.strings.SetBuckets(61);
    EXPECT_EQ(GetStringId(context, "b"), 0u);
    EXPECT_EQ(GetStringId(context, "a"), 1u);
    EXPECT_EQ(GetStringId(context, "b"), 0u);
    EXPECT_EQ(context.stringCount, 2);
}

} // namespace
