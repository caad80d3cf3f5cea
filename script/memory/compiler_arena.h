#pragma once
// CompilerArena: the memory and counts of one script file being compiled: its syntax-tree
// nodes, its texts, its library identifiers and its diagnostics counts.
#include <cstdint>

#include "script/memory/block_memory.h"
#include "script/memory/frame_memory.h"
#include "script/parse/syntax_node.h"

class CompileLog;
class CompilerContext;

class CompilerArena {
public:
    CompilerArena() = default;
    CompilerArena(const CompilerArena&) = delete;
    CompilerArena& operator=(const CompilerArena&) = delete;
    ~CompilerArena() { Release(); }

    // Frees what the arena held and sets it up empty for one file.
    bool Init(CompilerContext* context, CompileLog* log);
    // Frees the node blocks and text frames and clears every field.
    void Release();

    // A zeroed node from the pool, or null when the pool is exhausted.
    SyntaxNode* NewNode();

    Utils::BlockMemory nodes;
    Utils::FrameMemory texts;
    const char* fileName = "";
    uint32_t sourceCrc = 0;   // CRC-32 of the source text
    uint32_t nameCrc = 0;     // CRC-32 of the lower-cased file name
    CompilerContext* context = nullptr;
    SyntaxNode* root = nullptr;
    int32_t errorCount = 0;
    int32_t warningCount = 0;
    CompileLog* log = nullptr;
};

// The arena of the file being read and parsed, or null between files.
CompilerArena*& CurrentArena();
