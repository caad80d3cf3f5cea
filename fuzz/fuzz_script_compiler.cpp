// Compiles arbitrary bytes as a script file through the whole compiler: reading, parsing,
// analysis, code generation and the library writer. A library that is written must hold its
// own length in its first word.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "script/driver/compile_pipeline.h"
#include "script/library/library_writer.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"
#include "script/scan/flex_lexer.h"

namespace {

const std::string& SourceFolder() {
    // The static's initializer runs once, so the folder is made and its cleanup registered on the
    // first call only.
    static const std::string folder = [] {
        const std::string f = "/tmp/korval-fuzz-compiler-" + std::to_string(::getpid());
        ::mkdir(f.c_str(), 0700);
        std::atexit([] {
            // std::atexit takes a plain function pointer, so the lambda cannot capture and builds
            // the path again from the process id. The file goes first because rmdir removes only
            // an empty folder.
            const std::string g = "/tmp/korval-fuzz-compiler-" + std::to_string(::getpid());
            ::unlink((g + "/fuzz.gs").c_str());
            ::rmdir(g.c_str());
        });
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > yyFlexLexer::kBufferCapacity) return 0;
    {
        // Leaving the inner block closes the stream, which flushes the text before the compiler
        // opens the file by name.
        std::ofstream out(SourceFolder() + "/fuzz.gs", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    IncludeSearchList().ClearAndDelete();
    // The list takes over the new IncludePath, and ClearAndDelete frees it after the run.
    IncludeSearchList().PushBack(new IncludePath{SourceFolder(), Vex::PString()});
    CompileLog log;
    CompilerContext context;
    if (BuildScriptLibrary("fuzz.gs", context, log) == 0) {
        CodeBuffer library;
        library.Reset(1024);
        if (WriteScriptLibrary(context, library, "fuzz.gs") && !library.Failed()) {
            uint32_t length = 0;
            // Testing the size before the copy makes a library shorter than its length word trap
            // instead of being read past its end.
            if (library.Length() < 4) __builtin_trap();
            std::memcpy(&length, library.Data(), 4);
            if (length != static_cast<uint32_t>(library.Length())) __builtin_trap();
        }
    }
    while (log.TakeLine()) {
    }
    context.Reset();
    IncludeSearchList().ClearAndDelete();
    return 0;
}
