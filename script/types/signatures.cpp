/*
 * Turns function nodes into text keys, walks the parameter types back out of such a key, and
 * compares types. The walk passes each type through the shared scratch buffer, so a caller must
 * use or copy it before the next call or any other use of that buffer.
 */
#include "script/types/signatures.h"

#include <cstring>

#include "script/memory/scratch_name.h"
#include "script/parse/syntax_node.h"
#include "script/types/type_names.h"

bool MangleFunctionName(const char* className, const SyntaxNode* function, std::string& out, bool withReturnType,
                        bool withClassNames) {
    out.clear();
    if (!function || function->kind != kNodeDeclaration ||
        (function->subKind != kDeclFunction && function->subKind != kDeclPrototype)) {
        return false;
    }
    if (withReturnType && function->child[0]) {
        out += "$";
        out += GetNodeTypeName(function->child[0]);
    }
    if (className) {
        out += "@";
        out += className;
    }
    const SyntaxNode* name = function->child[1];
    if (name && name->value.text) {
        out += "::";
        out += name->value.text;
        out += "(";
    }
    bool first = true;
    // Parameters form a list through next, each with its type in child[0]. Without class names
    // only the type number is written, so parameters of two different classes read the same.
    for (const SyntaxNode* p = function->child[2]; p; p = p->next) {
        if (!first) out += ",";
        first = false;
        const SyntaxNode* type = p->child[0];
        if (withClassNames) out += GetNodeTypeName(type);
        else out += GetTypeName(type ? type->type : -1);
    }
    out += ")";
    return true;
}

bool FirstParameterType(int32_t& position, const char* key) {
    Scratch().Set("");
    const char* open = key ? std::strchr(key, '(') : nullptr;
    if (!open) {
        position = -1;
        return false;
    }
    position = static_cast<int32_t>(open - key) + 1;
    return NextParameterType(position, key);
}

// In "::Pour(int,float)" the walk starts at 7, reads "int" and moves to 11, reads "float" and
// moves to 17, the end of the text, where the next call stops. This relies on ")" being the key's
// last character. An empty list, as in "::Open()", ends at once.
bool NextParameterType(int32_t& position, const char* key) {
    if (position < 0 || !key) return false;
    const char* start = key + position;
    const size_t n = std::strcspn(start, ",)");
    if (n == 0) {
        position = -1;
        return false;
    }
    if (!Scratch().Set(std::string(start, n).c_str())) {
        position = -1;
        return false;
    }
    position += static_cast<int32_t>(n) + 1;
    return true;
}

// Null and object match in either direction, whatever the class. Two objects match only if both
// name the same class or neither names one.
bool TypeMatchesNode(const char* className, int32_t type, const SyntaxNode* node) {
    if (!node) return false;
    if ((type == kTypeNull && node->type == kTypeObject) || (type == kTypeObject && node->type == kTypeNull)) {
        return true;
    }
    if (type != node->type) return false;
    if (type != kTypeObject) return true;
    if (!className && !node->className) return true;
    if (!className || !node->className) return false;
    return std::strcmp(className, node->className) == 0;
}

bool TypesMatch(const SyntaxNode* a, const SyntaxNode* b) {
    if (!a || !b) return false;
    return TypeMatchesNode(a->className, a->type, b);
}

// The result points at the node's own text and is not a copy.
const char* GetCalleeName(const SyntaxNode* node) {
    if (!node || node->kind != kNodeExpression) return nullptr;
    if (node->subKind != kExprOperator && node->subKind != kExprCall) return nullptr;
    const SyntaxNode* callee = node->child[0];
    if (!callee || callee->kind != kNodeExpression) return nullptr;
    if (callee->subKind == kExprIdentifier) return callee->value.text;
    if (callee->subKind == kExprOperator && callee->qualifier == 2 && callee->child[1]) {
        return callee->child[1]->value.text;
    }
    return nullptr;
}

// Returns whether the value is discarded, not whether the flag was new, so repeated calls give the
// same answer.
bool FlagDiscardedValue(SyntaxNode* node) {
    if (!node || !(node->flags & kFlagValueDiscarded)) return false;
    node->flags |= kFlagDropValue;
    return true;
}
