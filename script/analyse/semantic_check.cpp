#include "script/analyse/semantic_check.h"

// Semantic analysis is not built yet: no declaration is entered and nothing is reported, so
// a tree passes to code generation, which cannot make code yet and fails the build.
int32_t CheckScriptSemantics(CompilerContext& /*context*/, SyntaxNode* /*root*/, bool /*declarationsOnly*/) {
    return 0;
}
