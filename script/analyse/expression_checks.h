#pragma once
// Typing of operator expressions: each check gives the node its type code and, for object
// types, its class name, or reports a counted diagnostic and leaves the node without a type.
#include <cstdint>

#include "script/analyse/semantic_walk.h"

class CompilerArena;
struct SyntaxNode;

bool CheckExpression(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckMemberAccess(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckRangeIndex(CompilerArena* arena, SyntaxNode* node);
bool CheckIndex(CompilerArena* arena, SyntaxNode* node);
bool CheckCast(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckAssignment(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckSizeOperator(CompilerArena* arena, SyntaxNode* node);
bool CheckIsClassOperator(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckCopyOperator(CompilerArena* arena, SyntaxNode* node);
bool CheckNew(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);

// Assignment compatibility of value to target: on success result takes the target's type and
// class name. A class-typed value must derive from the target's class (upward only).
bool CheckObjectCast(CompilerArena* arena, GSCompiler::GSSymbolTable* symbols, const SyntaxNode* value,
                     const SyntaxNode* target, SyntaxNode* result);
// Whether a source value may be cast to the target: the conversion table, and for two class
// names a derivation in either direction ("object" counts as no class name). needed tells
// whether the value changes (type or class differs).
bool CanConvertType(GSCompiler::GSSymbolTable* symbols, int32_t sourceType, const char* sourceClass, int32_t targetType,
                    const char* targetClass, bool& needed);

// The declared class of that name, or null.
GSCompiler::GSClassSymbol* FindClass(GSCompiler::GSSymbolTable* symbols, const char* name);
// The node becomes a constant holding a define symbol's value, typed as the symbol.
void BecomeDefineConstant(SyntaxNode* node, const GSCompiler::GSSymbol* symbol);
