/*
 * Compiles a script held in a string and exposes the generated code for comparison with hand-built
 * bytes. Build writes the text to a file under a temporary content root, makes that root the sole
 * include path and runs the driver; the resulting units stay in the context. Class and Function
 * then look units up by symbol name, and CodeOf copies their bytes out. The unit pointers belong
 * to the context, which the next Build and TearDown reset, so they must be used before that.
 */
#pragma once
// Test fixture: builds one script through the compiler driver and gives the code of its class
// and function units, with a small builder for the expected bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/driver/compile_pipeline.h"
#include "script/emit/code_units.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"
#include "script/symbols/symbol.h"
#include "vex/testing/content_root.h"

// Expected code: opcodes and little-endian operands.
class Bytes {
public:
    Bytes& Op(int op) { return U8(static_cast<uint8_t>(op)); }
    Bytes& Op16(int op, int v) { return Op(op).U16(static_cast<uint16_t>(v)); }
    Bytes& Op32(int op, int32_t v) { return Op(op).U32(static_cast<uint32_t>(v)); }
    Bytes& OpF(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Op(30).U32(bits);
    }
    // The parameter count is written negated, as a 16-bit two's complement number. Call(94, 2, 0)
    // gives 5E FE FF 00 00.
    Bytes& Call(int op, int params, int slot) { return Op(op).U16(static_cast<uint16_t>(-params)).U16(static_cast<uint16_t>(slot)); }
    Bytes& U8(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // The low byte goes first, so 0x0102 is written as 02 01; U32 builds on this by writing its
    // low half first.
    Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    size_t Size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};

// Four characters hold two digits, the space and the terminator.
inline std::string Hex(const std::vector<uint8_t>& b) {
    std::string out;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

class GeneratorTest : public ::testing::Test {
protected:
    // Builds the script; the result of the build, the log lines kept in `lines`.
    int32_t Build(const std::string& source, const std::string& name = "main.gs") {
        context.Reset();
        lines.clear();
        root.WriteFile(name, source);
        // The search list lives outside the fixture and outlasts a test, so it is emptied here and
        // again in TearDown. It deletes its entries, which is why the new path below is handed
        // over without being freed.
        IncludeSearchList().ClearAndDelete();
        IncludeSearchList().PushBack(new IncludePath{root.Root(), Vex::PString()});
        const int32_t r = BuildScriptLibrary(name.c_str(), context, log);
        while (const char* line = log.TakeLine()) lines.push_back(line);
        return r;
    }
    void TearDown() override {
        context.Reset();
        IncludeSearchList().ClearAndDelete();
    }
    GSCompiler::GSCClass* Class(const char* name) {
        for (auto* u = context.classUnits.Begin(); u; u = context.classUnits.Next(u)) {
            auto* c = static_cast<GSCompiler::GSCClass*>(u);
            if (std::strcmp(c->symbol->name, name) == 0) return c;
        }
        return nullptr;
    }
    // The unit of the function whose key is given ("::F()"), in the class.
    GSCompiler::GSCFunction* Function(const char* klass, const char* key) {
        GSCompiler::GSCClass* c = Class(klass);
        if (!c) return nullptr;
        for (auto* u = c->functions.Begin(); u; u = c->functions.Next(u)) {
            auto* f = static_cast<GSCompiler::GSCFunction*>(u);
            if (std::strcmp(f->symbol->name, key) == 0) return f;
        }
        return nullptr;
    }
    // The result is a copy and stays valid after the context is reset.
    static std::vector<uint8_t> CodeOf(const GSCompiler::GSCCode& unit) {
        return std::vector<uint8_t>(unit.code.Data(), unit.code.Data() + unit.code.Length());
    }

    Vex::Testing::ContentRoot root;
    CompileLog log;
    CompilerContext context;
    std::vector<std::string> lines;
};
