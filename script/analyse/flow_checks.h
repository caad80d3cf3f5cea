#pragma once
// Checks of the statements that belong to an enclosing statement: `break`, `continue` and
// `default` find theirs by following back links upward, and a `wait` must own an `on`.
#include <cstdint>

class CompilerArena;
struct SyntaxNode;

// Has-default flag of a switch statement.
constexpr uint32_t kFlagHasDefault = 0x100;

// The innermost enclosing statement of the kinds accepted (a `for`, `while`, `switch` or
// `wait`; without switches for continue) that holds node inside it, or null.
SyntaxNode* FindEnclosingStatement(SyntaxNode* node, bool acceptSwitch, bool acceptLoops, bool acceptWait);

bool CheckBreak(CompilerArena* arena, SyntaxNode* node);
bool CheckContinue(CompilerArena* arena, SyntaxNode* node);
bool CheckDefault(CompilerArena* arena, SyntaxNode* node);
// Links an `on` into its wait's chain (a wait is checked after its body, so the chain holds
// its `on` statements in reverse order); the message operands must be string constants.
bool CheckOn(CompilerArena* arena, SyntaxNode* node);
bool CheckWait(CompilerArena* arena, SyntaxNode* node);
