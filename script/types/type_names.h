#pragma once
// Texts of the script language's types, operators and declaration specifiers, as messages,
// dumps and signatures write them.
#include <cstdint>

struct SyntaxNode;

// Type codes: the six base types, their array forms (base + 6), "no type yet" and null.
enum : int32_t {
    kTypeVoid = 0, kTypeBool = 1, kTypeInt = 2, kTypeFloat = 3, kTypeString = 4, kTypeObject = 5,
    kTypeArrayOffset = 6, kTypeObjectArray = 11, kTypeUnset = 12, kTypeNull = 13
};

// "void" … "object[]", "" for no type, "null"; "illegal type" for any other code.
const char* GetTypeName(int32_t type);
// The text of a node's type: its class name (with "[]" for an object array) when it has one,
// else its type code's text; "illegal type" for no node. The result may live in a shared
// buffer that the next call overwrites.
const char* GetNodeTypeName(const SyntaxNode* node);
// Reads the type text in the scratch name buffer. A class name gives 5, or 11 with "[]"; the
// buffer then holds the class name alone.
int32_t ParseTypeName();
// The texts of the specifier bits, each followed by a blank, in fixed order (shared buffer).
const char* FormatSpecifiers(uint32_t bits);
// The operator's text, or "" for an unknown code.
const char* GetOperatorName(int32_t op);
