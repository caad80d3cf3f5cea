#pragma once
// The building blocks of the parser's actions. Each works on the current arena, takes line
// numbers and token texts from the active scanner, and answers null after logging when the
// node pool or the text memory is exhausted ("Internal Compiler Error.") or a literal is too
// long to convert ("parse error"); the parse then ends as failed.
#include <cstdint>

#include "script/parse/syntax_node.h"

SyntaxNode* NewNode(int32_t kind, int32_t subKind, int32_t qualifier);
// Appends b at the end of the list that starts with a; a when b is null, b when a is null.
SyntaxNode* List(SyntaxNode* a, SyntaxNode* b);
// Forgets what List learnt about earlier lists; every parse starts with it.
void ResetListTails();
// The identifier node becomes a name node (declaration, sub-kind 8), keeping text and line.
SyntaxNode* ToName(SyntaxNode* identifier);
void SetRoot(SyntaxNode* root);

// Value-discarded flags over a list of expressions (following next links).
void SetDiscardedOnList(SyntaxNode* list, bool discarded);
void ClearDiscardedOnLast(SyntaxNode* list);

SyntaxNode* Binary(int32_t op, SyntaxNode* left, SyntaxNode* right);
SyntaxNode* MakeClass(uint32_t specifiers, SyntaxNode* name, SyntaxNode* parents, SyntaxNode* members);
SyntaxNode* MakeFunction(int32_t subKind, SyntaxNode* type, SyntaxNode* name, SyntaxNode* parameters, SyntaxNode* body);
SyntaxNode* NewOfClass(SyntaxNode* className, int32_t typeCode, SyntaxNode* size, SyntaxNode* arguments);

// Nodes made from the scanner's current token.
SyntaxNode* IncludeFileName();
SyntaxNode* IdentifierFromToken();
SyntaxNode* ConstantFromToken(int token);

// Logs "<text>, line N" as a counted error of the current file.
void ReportParseError(const char* text);
