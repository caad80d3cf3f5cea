#include "script/analyse/semantic_check.h"

#include "script/analyse/semantic_walk.h"
#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/compiler_context.h"

// Walks the file's tree and reports the file's error count.
int32_t CheckScriptSemantics(CompilerContext& context, SyntaxNode* root, bool declarationsOnly) {
    CompilerArena* arena = CurrentArena();
    SemanticWalkControl control;
    control.declarationsOnly = declarationsOnly;
    control.symbols = &context.symbols;
    const int32_t level = context.symbols.ScopeLevel();
    const bool passed = WalkSemantics(root, control, arena);
    // A walk that stopped early leaves its blocks' levels open; the next file must not see them.
    while (context.symbols.ScopeLevel() > level) context.symbols.CloseLevel();
    // A check that failed with only an internal error line counted nothing; the file must
    // still fail rather than go on to code generation with an incomplete tree.
    if (!passed && arena && arena->errorCount == 0) arena->errorCount = 1;
    const int32_t errors = arena ? arena->errorCount : 0;
    if (errors != 0) LogCompileMessage(arena, "(%s) %d semantic error(s)", arena->fileName, errors);
    return errors;
}
