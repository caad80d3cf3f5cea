#pragma once
// The walk of semantic analysis over one file's syntax tree: an explicit stack of at most 128
// entries (node, phase) in place of recursion, so deep nesting is reported, not a crash.
// Phase 0 runs the check made before a node's children, phase 1 the one made after them. Every
// pushed node gets its back link: its parent for a first child, the previous sibling otherwise.
#include <cstdint>

class CompilerArena;
struct SyntaxNode;
namespace GSCompiler {
class GSClassSymbol;
class GSFunctionSymbol;
class GSSymbol;
class GSSymbolTable;
}

struct SemanticWalkControl {
    bool stop = false;               // set by a check to end the walk at once
    bool declarationsOnly = false;   // an included file: no statement is checked
    bool prune = false;              // set by a check to skip the current node's children
    GSCompiler::GSFunctionSymbol* currentFunction = nullptr;   // the function whose body is being walked
    GSCompiler::GSClassSymbol* currentClass = nullptr;         // the class whose declaration is being walked
    GSCompiler::GSSymbolTable* symbols = nullptr;   // the compile's table: blocks open its levels
};

// True when no check failed. A push onto the full stack logs "Stack overflow; code nested too
// deep.", counts one error and ends the walk.
bool WalkSemantics(SyntaxNode* root, SemanticWalkControl& control, CompilerArena* arena);

// Scope levels a block may open above the class level; a block nested deeper is reported as
// the walk's stack overflow.
constexpr int32_t kMaxBlockLevels = 63;

// The checks the walk makes before and after a node's children.
bool CheckDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckStatement(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
