#pragma once
// SyntaxNode: one node of a file's syntax tree, taken from its arena's node pool. The parser
// builds the tree; semantic analysis and the code generator read and extend it.
#include <cstdint>

// Node kinds.
enum : int32_t { kNodeDeclaration = 0, kNodeStatement = 1, kNodeExpression = 2 };

// Declaration sub-kinds.
enum : int32_t {
    kDeclFunction = 0, kDeclPrototype = 1, kDeclInclude = 2, kDeclClass = 3, kDeclVariables = 4,
    kDeclDeclarator = 5, kDeclType = 6, kDeclParameter = 7, kDeclName = 8
};

// Statement sub-kinds.
enum : int32_t {
    kStmtReturn = 0, kStmtBreak = 1, kStmtContinue = 2, kStmtGoto = 3, kStmtFor = 4, kStmtWhile = 5,
    kStmtSwitch = 6, kStmtIf = 7, kStmtDefault = 8, kStmtCase = 9, kStmtLabel = 10, kStmtBlock = 11,
    kStmtWait = 12, kStmtOn = 13
};

// Expression sub-kinds.
enum : int32_t {
    kExprOperator = 0, kExprConstant = 1, kExprIdentifier = 2, kExprCall = 3, kExprMember = 4, kExprMe = 5,
    kExprNull = 6
};

// Constant kinds (the qualifier of a constant).
enum : int32_t { kConstBool = 0, kConstInt = 1, kConstFloat = 2, kConstString = 3 };

// Flags set by the parser.
enum : uint32_t {
    kFlagPublic = 0x1, kFlagNative = 0x2, kFlagStatic = 0x4, kFlagFinal = 0x8, kFlagThread = 0x10,
    kFlagGame = 0x40, kFlagDefine = 0x80, kFlagMember = 0x4000000, kFlagFunctionBody = 0x8000000,
    kFlagValueDiscarded = 0x10000000
};

// The type code of a node that has no type yet.
constexpr int32_t kTypeNone = 12;

struct SyntaxNode {
    SyntaxNode* child[4];
    SyntaxNode* next;       // the following node of the same list, or a label's statement
    SyntaxNode* back;       // written by semantic analysis
    int32_t kind;
    union {
        const char* text;   // a name's or string constant's text, in the arena's text memory
        int32_t integer;
        float real;
        uintptr_t word;
    } value;
    int32_t subKind;
    int32_t qualifier;      // operator code, constant kind or type code; -1 otherwise
    int32_t line;
    uint32_t flags;
    int32_t slot;
    int32_t type;
    const char* className;
    SyntaxNode* chain;
    uintptr_t code;
};

class CompilerArena;

// A node from the arena's pool with the given fields and everything else cleared, or null
// when the pool is exhausted.
SyntaxNode* NewSyntaxNode(CompilerArena* arena, int32_t kind, int32_t subKind, int32_t line, int32_t qualifier);
