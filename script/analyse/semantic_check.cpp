#include "script/analyse/semantic_check.h"

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_context.h"

// Semantic analysis is not built yet: a tree that reaches it cannot be checked, so the file
// fails with an internal error rather than passing unchecked.
int32_t CheckScriptSemantics(CompilerContext& context, SyntaxNode* /*root*/, bool /*declarationsOnly*/) {
    CompilerArena* arena = CurrentArena() ? CurrentArena() : &context.mainArena;
    LogCompileMessage(arena, "Internal Compiler Error.");
    return 1;
}
