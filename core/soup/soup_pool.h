#pragma once
// Small blocks for the many little objects of a config tree (chunks, payloads). A tree of
// 100,000 entries makes and frees several hundred thousand of them; the general allocator
// spends more time on them than reading the file does. Blocks of up to kLargestPooled bytes
// come from slabs and go back to a free list of their size, held per thread; the lists of a
// thread that ends go to a shared list that every thread draws from. Slabs are kept for the
// life of the process, so the memory a tree used serves the next one.
//
// Under the address and thread sanitizers every block is an ordinary allocation, so that
// they see every use of it.
#include <cstddef>

namespace SoupPool {

constexpr size_t kLargestPooled = 256;

// Never null; throws std::bad_alloc when memory runs out.
void* Allocate(size_t bytes);
// Takes a block from Allocate (or null), from any thread.
void Free(void* block);

} // namespace SoupPool
