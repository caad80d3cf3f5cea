#pragma once
// Typing of names, calls and `me`: a name resolves to its symbol (a local, a member, a define
// constant or a static class reference), a call to the overload it invokes, whose arguments
// get the casts they need.
#include <cstdint>

#include "script/analyse/semantic_walk.h"

class CompilerArena;
struct SyntaxNode;

bool CheckIdentifier(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckCall(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);
bool CheckMe(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control);

// Wraps argument (the one after previous in call's argument list, or the first when previous
// is null) in a cast to the parameter type; the cast takes the argument's place in the list.
// Answers the cast node, or null when no node could be had.
SyntaxNode* InsertArgumentCast(CompilerArena* arena, SyntaxNode* call, SyntaxNode* previous, SyntaxNode* argument,
                               int32_t type, const char* className);

// Candidates of one call that the overload choice looks at.
constexpr int32_t kMaxCallCandidates = 1024;
