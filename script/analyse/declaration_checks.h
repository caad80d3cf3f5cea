#pragma once
// Checks of declarations: classes, functions and prototypes, variable lists, type specifiers
// and define constants. Each enters what it declares into the symbol table.
#include "script/analyse/semantic_walk.h"

class CompilerArena;
struct SyntaxNode;

bool CheckClassDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckFunctionDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckVariableDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckTypeSpecifier(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckDefineConstant(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
