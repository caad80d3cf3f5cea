/*
 * Allocation takes a freed block first, then cuts one from the newest chunk, and starts a new
 * chunk only when the rest is too short; freed blocks are reused last in, first out.
 */
#include "assetdb/tables/fixed_size_pool.h"

#include "core/containers/container_memory.h"

void* FixedSizePool::do_allocate(size_t bytes, size_t alignment) {
    // A block must be able to hold a FreeBlock, because the free list's link is written into the
    // freed block itself.
    if (blockBytes_ == 0 && bytes >= sizeof(FreeBlock) && bytes <= kMaxBlockBytes &&
        alignment <= alignof(std::max_align_t)) {
        blockBytes_ = bytes;
    }
    if (!Serves(bytes, alignment)) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    if (free_) {
        FreeBlock* block = free_;
        free_ = block->next;
        return block;
    }
    // Every block keeps the strictest alignment.
    const size_t a = alignof(std::max_align_t);
    // Rounded up to a multiple of a: with a = 16, blocks of 40 bytes lie 48 apart.
    const size_t stride = (blockBytes_ + a - 1) / a * a;
    if (!cursor_ || static_cast<size_t>(chunkEnd_ - cursor_) < stride) {
        char* chunk = static_cast<char*>(AllocContainerMemory(kChunkBytes));
        chunks_.push_back(chunk);
        cursor_ = chunk;
        chunkEnd_ = chunk + kChunkBytes;
    }
    void* block = cursor_;
    cursor_ += stride;
    return block;
}

void FixedSizePool::do_deallocate(void* p, size_t bytes, size_t alignment) {
    // The block size never changes once set, so this test gives the same answer as it did at
    // allocation.
    if (!Serves(bytes, alignment)) {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    block->next = free_;
    free_ = block;
}

void FixedSizePool::Release() {
    for (void* chunk : chunks_) FreeContainerMemory(chunk);
    chunks_.clear();
    free_ = nullptr;
    cursor_ = chunkEnd_ = nullptr;
}
