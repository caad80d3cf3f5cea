#pragma once
// Memory for the program's own containers (block lists, hash-table buckets, step arrays).
// It comes from the engine allocator; a failed allocation does not return.
#include <cstddef>

// Returns at least `bytes` bytes. On failure it throws (see container_memory.cpp).
void* AllocContainerMemory(size_t bytes);
void FreeContainerMemory(void* memory);
