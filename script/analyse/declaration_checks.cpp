#include "script/analyse/declaration_checks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/analyse/analysis_flags.h"
#include "script/analyse/constant_folding.h"
#include "script/analyse/expression_checks.h"
#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/memory/scratch_name.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/symbols/symbol_table.h"
#include "script/types/signatures.h"
#include "script/types/type_names.h"

using namespace GSCompiler;

namespace {

constexpr uint32_t kClassRefused = kFlagPublic | kFlagNative | kFlagThread | kFlagDefine;   // 0x93
constexpr uint32_t kFunctionRefused = kFlagStatic | kFlagGame | kFlagDefine;                 // 0xC4
constexpr uint32_t kMemberRefused = 0x5E;   // native, static, final, thread, game
constexpr uint32_t kLocalRefused = 0xDF;    // all but constructor

// The syntax tree of an included file goes away after its analysis; what a symbol keeps of it
// is copied into the table's names.
const char* Keep(GSSymbolTable* symbols, const char* text) { return text ? symbols->CopyName(text) : nullptr; }

bool SameClassName(const char* a, const char* b) {
    if (!a || !b) return !a && !b;
    return std::strcmp(a, b) == 0;
}

void InternalError(CompilerArena* arena, SemanticWalkControl& control) {
    LogCompileMessage(arena, "Internal compiler error.");
    control.stop = true;
}

bool Stop(SemanticWalkControl& control) {
    control.stop = true;
    return false;
}

int32_t ErrorCount(const CompilerArena* arena) { return arena ? arena->errorCount : 0; }

// The int a float converts to, held within the int range (a float beyond it or NaN has no
// int value; the nearest one is taken).
int32_t FloatToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// The define takes the constant converted to its own type, as an assignment converts it.
void StoreDefineValue(GSSymbolTable* symbols, GSSymbol* symbol, const SyntaxNode* value) {
    const int32_t kind = value->qualifier;
    const int32_t i = value->value.integer;
    const float f = value->value.real;
    switch (symbol->type) {
    case kTypeString: {
        if (kind == kConstString) {
            symbol->defineText = Keep(symbols, value->value.text ? value->value.text : "");
            break;
        }
        char text[64];
        if (kind == kConstFloat) std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        else std::snprintf(text, sizeof text, "%d", i);
        symbol->defineText = Keep(symbols, text);
        break;
    }
    case kTypeBool: symbol->defineValue = kind == kConstFloat ? (f != 0.0f) : (i != 0); break;
    case kTypeInt: symbol->defineValue = static_cast<uint32_t>(kind == kConstFloat ? FloatToInt(f) : i); break;
    case kTypeFloat: {
        const float real = kind == kConstFloat ? f : static_cast<float>(i);
        std::memcpy(&symbol->defineValue, &real, sizeof real);
        break;
    }
    default: symbol->defineValue = static_cast<uint32_t>(i); break;
    }
}

} // namespace

bool CheckTypeSpecifier(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    node->type = node->qualifier;
    const SyntaxNode* name = node->child[0];
    if (!name || !name->value.text || node->className) return true;
    const char* className = name->value.text;
    bool ok = true;
    if (!control.declarationsOnly) {
        if (GSClassSymbol* klass = FindClass(control.symbols, className)) {
            className = klass->name;
        } else {
            ReportCompileDiagnostic(arena, true, false, node->line, "object<%s> not declared, line %d.", className,
                                    node->line);
            ok = false;
        }
    }
    node->className = className;
    return ok;
}

bool CheckClassDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    GSSymbolTable* symbols = control.symbols;
    const SyntaxNode* name = node->child[0];
    if (!symbols || !name || !name->value.text) {
        InternalError(arena, control);
        return false;
    }
    if (node->flags & kClassRefused) {
        ReportCompileDiagnostic(arena, true, false, node->line, "Class has illegal declaration specifiers, line %d.",
                                node->line);
        return Stop(control);
    }
    if (symbols->LookupGlobal(name->value.text)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "Class %s has already been declared, line %d.",
                                name->value.text, node->line);
        return Stop(control);
    }
    GSClassSymbol* klass = symbols->NewClassSymbol(name->value.text);
    if (!klass) {
        InternalError(arena, control);
        return false;
    }
    klass->flags = node->flags & kSpecifierBits;
    klass->definingFile = symbols->CurrentDependent();
    if (!symbols->Insert(nullptr, klass, false)) {
        InternalError(arena, control);
        symbols->ReleaseSymbol(klass);
        control.currentClass = nullptr;
        return false;
    }
    control.currentClass = klass;
    for (const SyntaxNode* parent = node->child[1]; parent; parent = parent->next) {
        if (parent->value.text) GSClassSymbol::AddPendingParent(parent->value.text, klass, parent->line);
    }
    if (!control.declarationsOnly) return GSClassSymbol::CheckDerivation(klass);
    return true;
}

bool CheckFunctionDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    GSSymbolTable* symbols = control.symbols;
    GSClassSymbol* klass = control.currentClass;
    SyntaxNode* returnType = node->child[0];
    if (!symbols || !klass || !returnType || !node->child[1] || !node->child[1]->value.text) {
        InternalError(arena, control);
        return false;
    }
    const int32_t before = ErrorCount(arena);
    const bool prototype = node->subKind == kDeclPrototype;
    const uint32_t specifiers = node->flags & kSpecifierBits;
    if ((specifiers & kFunctionRefused) || ((specifiers & kFlagNative) && (specifiers & kFlagThread))) {
        ReportCompileDiagnostic(arena, true, false, node->line, "Function has illegal declaration specifiers, line %d.",
                                node->line);
    }
    CheckTypeSpecifier(arena, returnType, control);
    for (SyntaxNode* p = node->child[2]; p; p = p->next) {
        if (p->child[0]) CheckTypeSpecifier(arena, p->child[0], control);
    }

    std::string key;
    std::string signature;
    MangleFunctionName(nullptr, node, key, false, true);
    MangleFunctionName(klass->name, node, signature, true, true);

    GSSymbol* overridden = GSClassSymbol::FindSymbol(klass, key.c_str(), false, false);
    if (overridden && overridden->owner != klass && (overridden->flags & kFlagFinal)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "Cannot override final function, line %d.", node->line);
    }

    // The return type's class as written in an included file; else only a declared class.
    const char* returnClass = nullptr;
    if (returnType->className) {
        if (control.declarationsOnly) returnClass = Keep(symbols, returnType->className);
        else if (GSClassSymbol* c = FindClass(symbols, returnType->className)) returnClass = c->name;
    }

    GSFunctionSymbol* function = Scratch().Set(key.c_str()) ? symbols->NewFunctionSymbol() : nullptr;
    if (!function) {
        InternalError(arena, control);
        return false;
    }
    if (!symbols->Insert(klass, function, true)) {
        symbols->ReleaseSymbol(function);
        GSSymbol* existing = symbols->Lookup(key.c_str(), klass, true, false);
        if (!existing || existing->kind != kSymbolFunction || !(existing->flags & kSymbolPrototypeOnly)) {
            ReportCompileDiagnostic(arena, true, false, node->line, "Function %s already declared, line %d.", key.c_str(),
                                    node->line);
            return Stop(control);
        }
        function = static_cast<GSFunctionSymbol*>(existing);
        function->flags &= ~kSymbolPrototypeOnly;
        function->slotCounter = 1;
        if (function->type != returnType->type || !SameClassName(function->returnClassName, returnClass)) {
            ReportCompileDiagnostic(arena, true, false, node->line, "Function differs only by return type, line %d.",
                                    node->line);
            return Stop(control);
        }
        if ((function->flags & kSpecifierBits) != specifiers) {
            ReportCompileDiagnostic(arena, true, false, node->line, "Function specifiers differ from prototype, line %d.",
                                    node->line);
        }
    }
    function->type = returnType->type;
    function->flags = specifiers | (prototype ? kSymbolPrototypeOnly : 0);
    if (specifiers & kFlagThread) {
        klass->flags |= kFlagGame;
        if (function->type != kTypeVoid) {
            ReportCompileDiagnostic(arena, true, false, node->line, "thread function must return void, line %d.",
                                    node->line);
        }
    }
    function->returnClassName = returnClass;
    function->signature = Keep(symbols, signature.c_str());

    if (control.declarationsOnly) control.prune = true;
    const bool declareParameters = !prototype && !control.declarationsOnly;
    if (declareParameters) {
        control.currentFunction = function;
        symbols->SetCurrentFunction(function);
        symbols->OpenLevel();
    }
    for (SyntaxNode* p = node->child[2]; p; p = p->next) {
        SyntaxNode* name = p->child[1];
        const SyntaxNode* type = p->child[0];
        const int32_t slot = function->slotCounter++;
        if (name) name->slot = slot;
        if (!declareParameters || !name || !name->value.text || !type) continue;
        GSVariableSymbol* parameter = symbols->NewVariableSymbol(name->value.text);
        if (!parameter) {
            InternalError(arena, control);
            return false;
        }
        parameter->type = type->type;
        parameter->className = Keep(symbols, type->className);
        parameter->index = slot;
        if (!symbols->Insert(klass, parameter, false)) {
            ReportCompileDiagnostic(arena, true, false, name->line, "Variable %s already declared in this scope, line %d.",
                                    name->value.text, name->line);
            symbols->ReleaseSymbol(parameter);
        }
    }
    return ErrorCount(arena) == before;
}

bool CheckVariableDeclaration(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    GSSymbolTable* symbols = control.symbols;
    GSClassSymbol* klass = control.currentClass;
    SyntaxNode* type = node->child[0];
    if (!symbols || !klass || !type) {
        InternalError(arena, control);
        return false;
    }
    const int32_t before = ErrorCount(arena);
    CheckTypeSpecifier(arena, type, control);
    const uint32_t specifiers = node->flags & kSpecifierBits;
    const bool member = (node->flags & kFlagMember) != 0;
    if (member && (specifiers & kMemberRefused)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "member declaration has invalid specifiers, line %d.",
                                node->line);
    } else if (!member && (specifiers & kLocalRefused)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "variable declaration has illegal specifiers, line %d.",
                                node->line);
    }
    const bool define = (specifiers & kFlagDefine) != 0;
    GSFunctionSymbol* function = member ? nullptr : control.currentFunction;
    for (SyntaxNode* declarator = node->child[1]; declarator; declarator = declarator->next) {
        SyntaxNode* name = declarator->child[0];
        if (!name || !name->value.text) continue;
        GSVariableSymbol* variable = symbols->NewVariableSymbol(name->value.text);
        if (!variable) {
            InternalError(arena, control);
            return false;
        }
        variable->type = type->type;
        variable->className = Keep(symbols, type->className);
        variable->flags = specifiers;
        if (function) variable->index = function->localCounter + function->slotCounter;
        if (!symbols->Insert(klass, variable, member && !define)) {
            ReportCompileDiagnostic(arena, true, false, name->line, "Variable %s already declared in this scope, line %d.",
                                    name->value.text, name->line);
            symbols->ReleaseSymbol(variable);
            name->slot = -1;
            continue;
        }
        if (function) ++function->localCounter;
        name->flags |= variable->flags;
        name->type = variable->type;
        name->className = variable->className;
        uint16_t slot = 0;
        if (!define && GetMemberSlot(variable, klass, slot) == 0) name->slot = slot;
    }
    bool walked = true;
    if (SyntaxNode* first = node->child[1]) {
        // A define's value is checked in every file, included ones too.
        const bool declarationsOnly = control.declarationsOnly;
        if (define) control.declarationsOnly = false;
        first->back = node;
        walked = WalkSemantics(first, control, arena);
        control.declarationsOnly = declarationsOnly;
    }
    control.prune = true;
    return walked && ErrorCount(arena) == before;
}

bool CheckDefineConstant(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    SyntaxNode* name = node->child[0];
    const SyntaxNode* value = node->child[1];
    if (!name || name->type == kTypeUnset) return true;   // not declared: reported already
    if (!control.declarationsOnly && value && !CheckObjectCast(arena, control.symbols, value, name, node)) return false;
    if (!(name->flags & kFlagDefine)) return true;
    if (!IsConstantNode(value)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "define variable must have a const assignment, line %d.",
                                node->line);
        return false;
    }
    GSSymbol* symbol = GSClassSymbol::FindMember(name->value.text, control.currentClass, false);
    if (symbol) StoreDefineValue(control.symbols, symbol, value);
    return true;
}
