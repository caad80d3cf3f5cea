#include "script/parse/script_parser.h"

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/scan/flex_lexer.h"

// The grammar is not built yet: the whole token stream is read, so that every lexical rule
// and the scanner's fatal errors apply, and the text is refused with one syntax error at its
// end, which is what the grammar does for a text without a class.
int yyparse() {
    yyFlexLexer* scanner = ActiveScanner();
    if (!scanner) return 1;
    while (scanner->yylex() != 0) {
    }
    ReportCompileDiagnostic(CurrentArena(), true, false, scanner->lineno(), "%s, line %d", "parse error",
                            scanner->lineno());
    return 1;
}
