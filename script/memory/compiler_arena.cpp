/*
 * Prepares and clears the memory of one file being compiled and builds syntax nodes in it. Init
 * releases first, so an arena can be reused, but nodes and texts taken earlier are then gone.
 */
#include "script/memory/compiler_arena.h"

#include <new>

bool CompilerArena::Init(CompilerContext* ctx, CompileLog* compileLog) {
    Release();
    nodes.Init(4096, static_cast<int32_t>(sizeof(SyntaxNode)), 256);
    texts.Init(2048);
    context = ctx;
    log = compileLog;
    return true;
}

void CompilerArena::Release() {
    nodes.FreeAll();
    texts.FreeFrames();
    fileName = "";
    sourceCrc = nameCrc = 0;
    context = nullptr;
    root = nullptr;
    errorCount = warningCount = 0;
    log = nullptr;
}

SyntaxNode* CompilerArena::NewNode() {
    void* memory = nodes.Allocate();
    // Pool memory is uninitialised and slots are reused, so the node is constructed in place.
    return memory ? new (memory) SyntaxNode{} : nullptr;
}

SyntaxNode* NewSyntaxNode(CompilerArena* arena, int32_t kind, int32_t subKind, int32_t line, int32_t qualifier) {
    SyntaxNode* node = arena ? arena->NewNode() : nullptr;
    if (!node) return nullptr;
    node->kind = kind;
    node->subKind = subKind;
    node->line = line;
    node->qualifier = qualifier;
    node->type = kTypeNone;
    return node;
}

// Returns a reference so that callers can set the pointer; one pointer serves all threads.
CompilerArena*& CurrentArena() {
    static CompilerArena* current = nullptr;
    return current;
}
