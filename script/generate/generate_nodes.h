#pragma once
// The node generators of the code generator: each writes the code of one syntax node into the
// code given (a function unit's code or the class initialiser's) and answers false on the
// first failure, which ends the whole generation.
#include <cstdint>

#include "script/emit/code_gen_state.h"

class CompilerArena;
struct SyntaxNode;

namespace GSCompiler {
struct GSCCode;
}

using GenCode = GSCompiler::GSCCode;

// A node and every node that follows it in its list.
bool GenerateNode(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);

// Declarations and statements.
bool GenerateClass(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);
bool GenerateFunctionBody(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);
bool GenerateDeclarator(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);
bool GenerateStatement(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);
bool GenerateOnBranch(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);

// Expressions.
bool GenerateExpression(CodeGenState& state, SyntaxNode* node, CompilerArena* arena, GenCode* code);
bool GenerateCast(CodeGenState& state, SyntaxNode* value, SyntaxNode* target, CompilerArena* arena, GenCode* code);
bool GenerateStoreTarget(CodeGenState& state, SyntaxNode* target, CompilerArena* arena, GenCode* code);
bool GenerateStore(CodeGenState& state, SyntaxNode* target, bool keep, CompilerArena* arena, GenCode* code);

// Strings (4), objects (5), arrays of a base type (7 to 11) and null (13) are references.
bool IsReferenceType(int32_t type);
// The id of the class symbol of that name, or -1 when the name is no class.
int32_t ClassIdOf(CodeGenState& state, const char* name);
// Writes a 16-bit or 32-bit word at the write position, outside any instruction.
void PutU16(GenCode& code, uint16_t value);
// Advances the write position over n bytes that are filled in later.
void ReserveGap(GenCode& code, int32_t n);
