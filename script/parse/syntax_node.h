#pragma once
// SyntaxNode: one node of a file's syntax tree, allocated from its arena's node pool. The
// parser fills the tree; for now only the shape that the pipeline walks is here: the kind,
// the line, the first child's text (an include's file name) and the next top-level node.
#include <cstdint>

enum class SyntaxKind : int32_t { None = 0, Include = 1, Class = 2 };

struct SyntaxNode {
    SyntaxKind kind = SyntaxKind::None;
    int32_t line = 0;
    const char* text = nullptr;     // in the arena's text memory
    SyntaxNode* next = nullptr;     // the next node at the same level
    SyntaxNode* child[3] = {};
    uint32_t flags = 0;
    int32_t type = 0;
};
