#pragma once
// Semantic analysis of one file's syntax tree. With declarationsOnly (an included file) only
// its declarations are entered. Answers the file's error count (0 when it passed).
#include <cstdint>

class CompilerContext;
struct SyntaxNode;

int32_t CheckScriptSemantics(CompilerContext& context, SyntaxNode* root, bool declarationsOnly);
