/*
 * Resolves identifiers, calls and me against the symbol table and writes the type, class, flags
 * and slot found into the node. For a call, the parameter types are read out of each candidate's
 * function key, the candidate needing the fewest conversions is taken, and casts are put into the
 * argument list where its parameters need them. Matching reads the type and class of the
 * arguments, so these must be typed before their call is checked. The callee of a plain call may
 * stay unresolved as an identifier, because the call looks the name up itself.
 */
#include "script/analyse/name_checks.h"

#include <cstring>
#include <string>
#include <vector>

#include "script/analyse/analysis_flags.h"
#include "script/analyse/expression_checks.h"
#include "script/analyse/expression_tables.h"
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

// One parameter read from a function key. The class name is an owned string because the scratch
// buffer it comes from is reused for the next parameter.
struct ParameterType {
    int32_t type;
    std::string className;   // empty: none
};

// The parameter types written in a function key, object parameters by their class names.
std::vector<ParameterType> ReadParameters(const char* key) {
    // Walks the key one parameter at a time through the shared scratch buffer: "::K(float,int)"
    // gives two entries, float and int, both without a class.
    std::vector<ParameterType> out;
    int32_t position = 0;
    for (bool more = FirstParameterType(position, key); more; more = NextParameterType(position, key)) {
        // Copied before ParseTypeName runs, so that the written text can still be compared with
        // the name of the type it yields.
        const std::string text = Scratch().c_str();
        const int32_t type = ParseTypeName();
        // A written type name ("object", "int[]") carries no class; a class name does.
        const bool named = std::strcmp(text.c_str(), GetTypeName(type)) != 0;
        out.push_back(ParameterType{type, named ? std::string(Scratch().c_str()) : std::string()});
    }
    return out;
}

// The pointer refers into p and is valid no longer than p is, so text meant for the tree has to be
// copied first.
const char* ClassOf(const ParameterType& p) { return p.className.empty() ? nullptr : p.className.c_str(); }

bool IsCallee(const SyntaxNode* node) {
    const SyntaxNode* up = node->back;
    // The back link alone is not enough, since the first argument of a call links back to the call
    // as well; the node must also be its child 0.
    return up && up->kind == kNodeExpression && up->subKind == kExprCall && up->child[0] == node;
}

bool IsLeftOfMember(const SyntaxNode* node) {
    const SyntaxNode* up = node->back;
    return up && up->kind == kNodeExpression && up->subKind == kExprOperator && up->qualifier == kOpMember &&
           up->child[0] == node;
}

int32_t CountArguments(const SyntaxNode* call) {
    int32_t n = 0;
    for (const SyntaxNode* a = call->child[1]; a; a = a->next) ++n;
    return n;
}

// Converts each argument to its parameter, inserting a cast where the value changes.
bool ConvertArguments(CompilerArena* arena, SyntaxNode* call, const std::vector<ParameterType>& parameters,
                      GSSymbolTable* symbols) {
    // The argument before the current one, or its cast; null tells InsertArgumentCast to replace
    // the head of the list.
    SyntaxNode* previous = nullptr;
    SyntaxNode* argument = call->child[1];
    // Stops at the end of the shorter list. Both callers have matched the counts beforehand, so no
    // argument is left unconverted for that reason.
    for (size_t i = 0; argument && i < parameters.size(); ++i) {
        bool needed = false;
        const ParameterType& p = parameters[i];
        if (!CanConvertType(symbols, argument->type, argument->className, p.type, ClassOf(p), needed)) {
            ReportCompileDiagnostic(arena, true, false, call->line, "Error in expression, line %d.", call->line);
            return false;
        }
        if (needed) {
            const char* className = nullptr;
            // The parameter list dies with its caller while the tree lives on, so the class name
            // is copied into the arena's texts.
            if (ClassOf(p) && !(className = arena->texts.StrDup(ClassOf(p)))) {
                LogCompileMessage(arena, "Internal compiler error.");
                return false;
            }
            SyntaxNode* cast = InsertArgumentCast(arena, call, previous, argument, p.type, className);
            if (!cast) {
                LogCompileMessage(arena, "Internal compiler error.");
                return false;
            }
            // Goes on from the cast, because the wrapped argument has lost its next link and would
            // end the loop early.
            argument = cast;
        }
        previous = argument;
        argument = argument->next;
    }
    return true;
}

// The call takes the invoked function's slot, slot counter, specifiers and return type.
void TakeFunction(SyntaxNode* call, GSFunctionSymbol* function, GSClassSymbol* klass) {
    uint16_t slot = 0;
    // Without a slot for the function in klass, the call keeps the slot value it had.
    if (GetMemberSlot(function, klass, slot) == 0) call->slot = slot;
    // The counter includes the object: a function with three parameters and no more slots hands
    // over 4.
    call->value.word = static_cast<uintptr_t>(function->slotCounter);
    call->flags |= function->flags & kSpecifierBits;
    call->type = function->type;
    call->className = function->returnClassName;
}

bool CheckInherited(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control, bool throughObject) {
    if (throughObject) {
        ReportCompileDiagnostic(arena, true, false, node->line, "'inherited' can only be used on current function, line %d.",
                                node->line);
        return false;
    }
    // inherited has no symbol of its own; it is typed from the function whose body is being
    // checked.
    GSFunctionSymbol* function = control.currentFunction;
    if (!function) {
        ReportCompileDiagnostic(arena, true, false, node->line,
                                "internal compiler error while parsing 'inherited', line %d.", node->line);
        return false;
    }
    if (function->flags & (kFlagNative | kFlagThread)) {
        ReportCompileDiagnostic(arena, true, false, node->line,
                                "'inherited' can not be used on native or thread function, line %d.", node->line);
        return false;
    }
    // Slot, return type and parameters all come from the current function, so no overload is
    // searched for.
    TakeFunction(node, function, control.currentClass);
    const std::vector<ParameterType> parameters = ReadParameters(function->name);
    // The parent's function takes the same parameters as the current one.
    if (static_cast<int32_t>(parameters.size()) != CountArguments(node)) {
        ReportCompileDiagnostic(arena, true, false, node->line, "Error in expression, line %d.", node->line);
        return false;
    }
    return ConvertArguments(arena, node, parameters, control.symbols);
}

} // namespace

SyntaxNode* InsertArgumentCast(CompilerArena* arena, SyntaxNode* call, SyntaxNode* previous, SyntaxNode* argument,
                               int32_t type, const char* className) {
    // Both nodes, and the name node if there is one, are created before a link is touched. A
    // failed allocation thus returns null with the argument list unchanged.
    SyntaxNode* cast = NewSyntaxNode(arena, kNodeExpression, kExprOperator, argument->line, kOpCast);
    SyntaxNode* target = cast ? NewSyntaxNode(arena, kNodeDeclaration, kDeclType, argument->line, type) : nullptr;
    // Covers both allocations, since target is null as well when cast could not be made.
    if (!target) return nullptr;
    target->type = type;
    target->className = className;
    // For an object or object array the type declaration gets the class as a name child, the way a
    // class type is expected in the tree.
    if (className && (type == kTypeObject || type == kTypeObjectArray)) {
        SyntaxNode* name = NewSyntaxNode(arena, kNodeDeclaration, kDeclName, argument->line, -1);
        if (!name) return nullptr;
        name->value.text = className;
        target->child[0] = name;
    }
    cast->child[0] = argument;
    cast->child[1] = target;
    cast->type = type;
    cast->className = className;
    // The cast must copy the argument's links before they are reset below. For arguments x, y, z
    // with y converted, x->next becomes the cast, z->back becomes the cast, and y hangs under it
    // alone.
    cast->next = argument->next;
    cast->back = argument->back;
    if (cast->next) cast->next->back = cast;
    // Without a previous argument the call's own child pointer is the link that has to change.
    if (previous) previous->next = cast;
    else call->child[1] = cast;
    argument->next = nullptr;
    argument->back = cast;
    target->back = cast;
    return cast;
}

bool CheckIdentifier(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    GSSymbol* symbol =
        control.symbols && node->value.text ? control.symbols->Lookup(node->value.text, control.currentClass, true, false)
                                            : nullptr;
    if (!symbol) {
        // A function name is not found as an identifier here, and reporting it would turn every
        // such call into an error.
        if (IsCallee(node)) return true;   // the call resolves it
        ReportCompileDiagnostic(arena, true, false, node->line, "variable %s not declared, line %d.",
                                node->value.text ? node->value.text : "", node->line);
        return false;
    }
    node->type = symbol->type;
    // Whether a function has a body yet concerns its symbol and not this use of the name, so that
    // flag is not copied.
    node->flags |= symbol->flags & ~kSymbolPrototypeOnly;
    switch (symbol->kind) {
    case kSymbolVariable: {
        if (symbol->flags & kFlagDefine) {
            // A define turns into a constant node and returns before the lvalue flag is set, so it
            // can't be assigned to.
            BecomeDefineConstant(node, symbol);
            return true;
        }
        node->flags |= kFlagLValue;
        node->className = static_cast<GSVariableSymbol*>(symbol)->className;
        uint16_t slot = 0;
        if (GetMemberSlot(symbol, control.currentClass, slot) == 0) node->slot = slot;
        return true;
    }
    case kSymbolClass: {
        bool ok = true;
        // A class that is not static may still stand to the left of a member operator; elsewhere
        // its name alone is an error.
        if (!(symbol->flags & kFlagStatic) && !IsLeftOfMember(node)) {
            ReportCompileDiagnostic(arena, true, false, node->line, "class %s is not static, line %d.", symbol->name,
                                    node->line);
            ok = false;
        }
        node->type = kTypeObject;
        // Marks the node as a reference to the class itself, which tells Lib.level apart from
        // access through an object. The node is typed even after the error above.
        node->flags |= kFlagStatic;
        node->className = symbol->name;
        return ok;
    }
    // Other symbol kinds keep just the type and flags copied above.
    default: return true;
    }
}

bool CheckCall(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    SyntaxNode* callee = node->child[0];
    const char* name = nullptr;
    bool throughObject = false;
    // The called name is either a plain identifier or the right side of a member operator; another
    // kind of callee has no name to look up.
    if (callee && callee->kind == kNodeExpression && callee->subKind == kExprIdentifier) {
        name = callee->value.text;
    } else if (callee && callee->kind == kNodeExpression && callee->subKind == kExprOperator &&
               callee->qualifier == kOpMember && callee->child[1]) {
        name = callee->child[1]->value.text;
        throughObject = true;
    }
    if (!name) {
        LogCompileMessage(arena, "Internal compiler error.");
        return false;
    }
    GSClassSymbol* klass = control.currentClass;
    if (throughObject) {
        // The member operator is checked first and sets this flag when its right side may be a
        // function of the object's class.
        if (!(callee->flags & kFlagCallThroughObject)) {
            // The "." failed (reported there) or named a member variable, which is no function.
            if (callee->type == kTypeUnset) return false;
            const char* owner = callee->child[0] && callee->child[0]->className ? callee->child[0]->className : "";
            ReportCompileDiagnostic(arena, true, false, node->line,
                                    "function %s not declared in class %s or derivative, line %d.", name, owner,
                                    node->line);
            return false;
        }
        // The search starts in the class the member operator stored on the callee, not in the
        // class being compiled.
        klass = FindClass(control.symbols, callee->className);
        if (!klass) {
            LogCompileMessage(arena, "Internal compiler error.");
            return false;
        }
    }
    if (!klass) return false;
    if (!control.declarationsOnly) GSClassSymbol::CheckDerivation(klass);
    // Handled before the overload search, because no function bears this name.
    if (std::strcmp(name, "inherited") == 0) return CheckInherited(arena, node, control, throughObject);

    const int32_t argumentCount = CountArguments(node);
    std::vector<GSFunctionSymbol*> candidates(kMaxCallCandidates);
    const int32_t count =
        GSClassSymbol::CollectFunctions(klass, name, candidates.data(), kMaxCallCandidates, argumentCount, true);
    GSFunctionSymbol* chosen = nullptr;
    std::vector<ParameterType> chosenParameters;
    int32_t bestCost = 0;
    int32_t exact = 0;
    for (int32_t c = 0; c < count; ++c) {
        std::vector<ParameterType> parameters = ReadParameters(candidates[c]->name);
        int32_t cost = 0;
        // The keys are checked again for the exact number of parameters, so the loop below never
        // runs out of one list before the other.
        bool fits = static_cast<int32_t>(parameters.size()) == argumentCount;
        const SyntaxNode* argument = node->child[1];
        for (size_t i = 0; fits && argument && i < parameters.size(); ++i, argument = argument->next) {
            bool needed = false;
            fits = CanConvertType(control.symbols, argument->type, argument->className, parameters[i].type,
                                  ClassOf(parameters[i]), needed);
            // Cost is the number of arguments that need a cast; the kinds of conversion all weigh
            // the same.
            if (needed) ++cost;
        }
        if (!fits) continue;
        if (cost == 0) ++exact;
        // The strict comparison keeps the earlier of two equal candidates. K(1, 1) costs 1 with
        // K(float,int) and 1 with K(int,float), so whichever was collected first is taken, with no
        // ambiguity error.
        if (!chosen || cost < bestCost) {
            chosen = candidates[c];
            chosenParameters = std::move(parameters);
            bestCost = cost;
        }
    }
    if (!chosen) {
        if (throughObject) {
            ReportCompileDiagnostic(arena, true, false, node->line,
                                    "function %s not declared in class %s or derivative, line %d.", name, klass->name,
                                    node->line);
        } else {
            ReportCompileDiagnostic(arena, true, false, node->line, "function %s not declared, line %d.", name,
                                    node->line);
        }
        return false;
    }
    bool ok = true;
    // Ambiguity means two or more candidates at cost 0. The call is still typed from the first of
    // them, so the result type is known despite the error.
    if (exact > 1) {
        ReportCompileDiagnostic(arena, true, false, node->line, "function call %s is ambiguous, line %d.", name,
                                node->line);
        ok = false;
    }
    TakeFunction(node, chosen, klass);
    // A static or final class leaves no derived class to override the function, so the call is
    // marked final too.
    if (klass->flags & (kFlagStatic | kFlagFinal)) node->flags |= kFlagFinal;
    // Within the same class a function may be called through an object even if it is not public.
    if (throughObject && !(chosen->flags & kFlagPublic) && klass != control.currentClass) {
        ReportCompileDiagnostic(arena, true, false, node->line, "function %s not public in object %s, line %d.",
                                chosen->name, klass->name, node->line);
        ok = false;
    }
    // With an exact match the chosen candidate has cost 0 and there is nothing to convert.
    // Otherwise the casts follow the parameter list saved with the chosen candidate.
    if (exact == 0 && !ConvertArguments(arena, node, chosenParameters, control.symbols)) ok = false;
    return ok;
}

bool CheckMe(CompilerArena* arena, SyntaxNode* node, SemanticWalkControl& control) {
    // Outside a class there is no object that me could stand for.
    if (!control.currentClass) {
        ReportCompileDiagnostic(arena, true, false, node->line, "me keyword invalid in static, line %d.", node->line);
        return false;
    }
    node->type = kTypeObject;
    node->className = control.currentClass->name;
    return true;
}
