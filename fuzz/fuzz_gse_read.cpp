// Reads arbitrary bytes as a ".gse" file and asks for its text: the header, the body length
// and the masked, compressed body are all outside data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "script/source/script_source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_gse_read_" + std::to_string(getpid()) + ".gse";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        ScriptSourceFile source;
        if (source.Load(Vex::PString(""), path.c_str())) {
            const char* text = source.GetData();
            const uint32_t length = source.GetSize();
            if (text && length > ScriptSourceFile::kMaxPlainLength) __builtin_trap();
            volatile char ends = text && length > 0 ? static_cast<char>(text[0] ^ text[length - 1]) : 0;   // touch both ends
            (void)ends;
        }
    }
    std::remove(path.c_str());
    return 0;
}
