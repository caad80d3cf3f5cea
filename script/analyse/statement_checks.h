#pragma once
// Checks of statements after their parts have been typed: conditions, switches and their
// cases, returns, and the end of a block (which closes its scope level and completes a
// function body with its final return).
#include "script/analyse/semantic_walk.h"

class CompilerArena;
struct SyntaxNode;

bool CheckReturnStatement(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckIfStatement(CompilerArena* arena, SyntaxNode* node);
bool CheckWhileStatement(CompilerArena* arena, SyntaxNode* node);
bool CheckForStatement(CompilerArena* arena, SyntaxNode* node);
bool CheckSwitchStatement(CompilerArena* arena, SyntaxNode* node);
bool CheckCase(CompilerArena* arena, SyntaxNode* node);
bool CloseBlock(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
