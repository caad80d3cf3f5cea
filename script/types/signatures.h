#pragma once
// Function keys and full signatures, the parameter walk over a key, and the rules by which two
// types count as the same.
//
// key:            "::" name "(" parameter types joined by "," ")"
// full signature: "$" return type "@" class name key-without-"::"-prefix, e.g.
//                 "$void@Pump::Pour(int,Valve)"
#include <cstdint>
#include <string>

struct SyntaxNode;

// Writes the text of a function definition or prototype node into out. The return type and
// the class are written only when asked for; with class names, object parameters are written
// by their class name. False (out empty) for any other node.
bool MangleFunctionName(const char* className, const SyntaxNode* function, std::string& out, bool withReturnType,
                        bool withClassNames);
// The parameter types of a key, one per call, each left in the scratch name buffer. The
// position is -1 once the walk has ended.
bool FirstParameterType(int32_t& position, const char* key);
bool NextParameterType(int32_t& position, const char* key);

bool TypesMatch(const SyntaxNode* a, const SyntaxNode* b);
bool TypeMatchesNode(const char* className, int32_t type, const SyntaxNode* node);

// The called name of a call or operator node: an identifier's text or a member name's.
const char* GetCalleeName(const SyntaxNode* node);
// A value-discarded node also gets the flag that tells code generation to drop its value.
bool FlagDiscardedValue(SyntaxNode* node);

constexpr uint32_t kFlagDropValue = 0x800000;
