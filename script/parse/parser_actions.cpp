/*
 * Turns the scanner's current token, or subtrees already built, into syntax nodes of the current
 * arena. The token functions convert the text and copy it into the arena, while the others wire
 * their arguments into child slots or chain them through next links. They end in NewNode for the
 * node itself, which supplies the arena and the scanner's line. Null arguments are stored as empty
 * children, so a null made by an earlier failure passes upward without being logged again here.
 */
#include "script/parse/parser_actions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/scan/flex_lexer.h"
#include "script/scan/string_literal.h"
#include "script/scan/tokens.h"
#include "vex/base/ascii.h"

namespace {

int32_t CurrentLine() {
    yyFlexLexer* scanner = ActiveScanner();
    return scanner ? scanner->lineno() : 0;
}

const char* TokenText() {
    yyFlexLexer* scanner = ActiveScanner();
    return scanner ? scanner->YYText() : "";
}

// Without an arena there is nowhere to count or log the error, so it is dropped. The message
// carries no line number, unlike that of ReportParseError.
void InternalError() {
    CompilerArena* arena = CurrentArena();
    if (!arena) return;
    ++arena->errorCount;
    LogCompileMessage(arena, "Internal Compiler Error.");
}

// A copy of text in the arena's text memory, or null (logged) when it cannot be had.
const char* CopyText(const char* text) {
    CompilerArena* arena = CurrentArena();
    const char* copy = arena ? arena->texts.StrDup(text) : nullptr;
    if (!copy) ReportParseError("parse error");   // a text of 2048 bytes or more
    return copy;
}

// Digits in the given base as a signed 32-bit value; values beyond it stay at 0x7FFFFFFF.
int32_t SaturatedValue(const char* digits, int base) {
    // The test after each digit keeps the 64-bit sum from overflowing however long the text is.
    // For 0xFFFFFFFF seven digits give 268435455, and the eighth gives 4294967295, which is cut to
    // 2147483647.
    int64_t value = 0;
    for (const char* p = digits; *p; ++p) {
        const char c = Vex::AsciiToLower(*p);
        // Letters are already lower case here, so "a" to "f" become 10 to 15. The digits are not
        // checked; the caller passes text the scanner has matched.
        const int d = c >= 'a' ? c - 'a' + 10 : c - '0';
        value = value * base + d;
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

} // namespace

SyntaxNode* NewNode(int32_t kind, int32_t subKind, int32_t qualifier) {
    SyntaxNode* node = NewSyntaxNode(CurrentArena(), kind, subKind, CurrentLine(), qualifier);
    if (!node) InternalError();
    return node;
}

namespace {

// The last node seen of each list being built, so that a long list (the classes of a file,
// the statements of a block) grows in linear time. An entry is only a starting point: the
// walk to the end goes on from it.
std::unordered_map<SyntaxNode*, SyntaxNode*>& ListTails() {
    // Keyed by the address of a list's first node, so an entry kept beyond its tree could match a
    // new node at the same address.
    static std::unordered_map<SyntaxNode*, SyntaxNode*> tails;
    return tails;
}

} // namespace

void ResetListTails() { ListTails().clear(); }

// Appending c to the list a, b finds the tail b under the key a, links c behind it and records c
// as the new tail. The first node stays the list's handle, so callers can keep using the returned
// pointer.
SyntaxNode* List(SyntaxNode* a, SyntaxNode* b) {
    if (!a) return b;
    if (!b) return a;
    auto& tails = ListTails();
    auto it = tails.find(a);
    SyntaxNode* last = it != tails.end() ? it->second : a;
    while (last->next) last = last->next;
    // b may itself be a list, so the walk goes on past it to its last node before the tail is
    // recorded.
    last->next = b;
    while (last->next) last = last->next;
    tails[a] = last;
    return a;
}

// Changes the node in place, so other pointers to it see a name too. Null passes through, which
// lets callers skip a check.
SyntaxNode* ToName(SyntaxNode* identifier) {
    if (identifier) {
        identifier->kind = kNodeDeclaration;
        identifier->subKind = kDeclName;
    }
    return identifier;
}

void SetRoot(SyntaxNode* root) {
    if (CompilerArena* arena = CurrentArena()) arena->root = root;
}

void SetDiscardedOnList(SyntaxNode* list, bool discarded) {
    for (SyntaxNode* n = list; n; n = n->next) {
        if (discarded) n->flags |= kFlagValueDiscarded;
        else n->flags &= ~kFlagValueDiscarded;
    }
}

// Meant to follow SetDiscardedOnList(list, true): for "a, b, c" it leaves the flag on a and b,
// while c still yields the list's value.
void ClearDiscardedOnLast(SyntaxNode* list) {
    if (!list) return;
    while (list->next) list = list->next;
    list->flags &= ~kFlagValueDiscarded;
}

// The third and fourth children stay cleared, and NewOfClass fills the third afterwards.
SyntaxNode* Binary(int32_t op, SyntaxNode* left, SyntaxNode* right) {
    SyntaxNode* node = NewNode(kNodeExpression, kExprOperator, op);
    if (!node) return nullptr;
    node->child[0] = left;
    node->child[1] = right;
    return node;
}

// The specifier bits are the kFlag values, or-ed in as they stand. The children are the name, the
// list of parents and the list of members, in this order.
SyntaxNode* MakeClass(uint32_t specifiers, SyntaxNode* name, SyntaxNode* parents, SyntaxNode* members) {
    SyntaxNode* node = NewNode(kNodeDeclaration, kDeclClass, -1);
    if (!node) return nullptr;
    node->flags |= specifiers;
    node->child[0] = ToName(name);
    node->child[1] = parents;
    node->child[2] = members;
    return node;
}

// The body may be null, as for a prototype; otherwise the flag marks its node as the outermost
// block of a function.
SyntaxNode* MakeFunction(int32_t subKind, SyntaxNode* type, SyntaxNode* name, SyntaxNode* parameters, SyntaxNode* body) {
    SyntaxNode* node = NewNode(kNodeDeclaration, subKind, -1);
    if (!node) return nullptr;
    node->child[0] = type;
    node->child[1] = ToName(name);
    node->child[2] = parameters;
    node->child[3] = body;
    if (body) body->flags |= kFlagFunctionBody;
    return node;
}

// Builds two nodes: a type node that holds the class name and type code, and the operator node
// above it with the type, size and arguments as children.
SyntaxNode* NewOfClass(SyntaxNode* className, int32_t typeCode, SyntaxNode* size, SyntaxNode* arguments) {
    SyntaxNode* type = NewNode(kNodeDeclaration, kDeclType, typeCode);
    if (!type) return nullptr;
    type->child[0] = ToName(className);
    SyntaxNode* node = Binary(34, type, size);
    if (node) node->child[2] = arguments;
    return node;
}

SyntaxNode* IncludeFileName() {
    char name[kLiteralBuffer];
    if (!UnescapeStringLiteral(name, TokenText(), false)) {
        ReportParseError("parse error");
        return nullptr;
    }
    // Lower-cased in the local buffer before the copy, so "Sub/Util.GS" is stored as
    // "sub/util.gs".
    for (char* p = name; *p; ++p) *p = Vex::AsciiToLower(*p);
    const char* text = CopyText(name);
    if (!text) return nullptr;
    SyntaxNode* node = NewNode(kNodeDeclaration, kDeclName, -1);
    if (node) node->value.text = text;
    return node;
}

SyntaxNode* IdentifierFromToken() {
    // The scanner replaces its token text at the next token, so the node needs a copy of its own.
    const char* text = CopyText(TokenText());
    if (!text) return nullptr;
    SyntaxNode* node = NewNode(kNodeExpression, kExprIdentifier, -1);
    if (node) node->value.text = text;
    return node;
}

// Converts the text into locals first and takes a node only when that has succeeded, so a refused
// literal uses none.
SyntaxNode* ConstantFromToken(int token) {
    const char* text = TokenText();
    int32_t kind = kConstInt;
    int32_t integer = 0;
    float real = 0;
    const char* string = nullptr;
    switch (token) {
        // The two characters skipped are the "0x" prefix.
        case CONSTANT_HEX: integer = SaturatedValue(text + 2, 16); break;
        case CONSTANT_INT: integer = SaturatedValue(text, 10); break;
        case CONSTANT_CHAR: {
            char value[kLiteralBuffer];
            if (!UnescapeStringLiteral(value, text, true)) {
                ReportParseError("parse error");
                return nullptr;
            }
            // Only the first byte counts, and it is sign-extended: byte 0xE9 becomes -23.
            integer = static_cast<int8_t>(value[0]);
            break;
        }
        case CONSTANT_FLOAT:
            kind = kConstFloat;
            real = std::strtof(text, nullptr);   // stops at a final "f"
            break;
        case CONSTANT_STRING: {
            char value[kLiteralBuffer];
            if (!UnescapeStringLiteral(value, text, true)) {
                ReportParseError("parse error");
                return nullptr;
            }
            kind = kConstString;
            string = CopyText(value);
            if (!string) return nullptr;
            break;
        }
        case KEYWORD_TRUE: kind = kConstBool; integer = 1; break;
        case KEYWORD_FALSE: kind = kConstBool; integer = 0; break;
        default: break;
    }
    SyntaxNode* node = NewNode(kNodeExpression, kExprConstant, kind);
    if (!node) return nullptr;
    // The value is a union, so only the member that matches the constant kind may be written and
    // later read.
    if (kind == kConstFloat) node->value.real = real;
    else if (kind == kConstString) node->value.text = string;
    else node->value.integer = integer;
    return node;
}

void ReportParseError(const char* text) {
    const int32_t line = CurrentLine();
    // The text goes in as an argument of "%s", so a percent sign in it is not taken as a format.
    ReportCompileDiagnostic(CurrentArena(), true, false, line, "%s, line %d", text, line);
}
