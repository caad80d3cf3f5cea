// Scans arbitrary bytes as a script text and unescapes every literal token. Inputs stay
// within the scanner's input buffer, so no single match can reach its fatal limit.
#include <cstddef>
#include <cstdint>

#include "script/scan/flex_lexer.h"
#include "script/scan/string_literal.h"
#include "script/scan/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > yyFlexLexer::kBufferCapacity) return 0;
    yyFlexLexer scanner(reinterpret_cast<const char*>(data), size);
    int last = scanner.lineno();
    for (int token; (token = scanner.yylex()) != 0;) {
        if (scanner.lineno() < last) __builtin_trap();
        last = scanner.lineno();
        if (token == CONSTANT_STRING || token == CONSTANT_CHAR) {
            char value[kLiteralBuffer];
            UnescapeStringLiteral(value, scanner.YYText(), true);
            UnescapeStringLiteral(value, scanner.YYText(), false);
        }
    }
    return 0;
}
