/*
 * Serves equal-sized items by moving a cursor through linked malloc blocks. Take adds a block when
 * the current one has no room, and Reset frees the whole list, also on destruction. Pointers from
 * Take are therefore dead after a Reset.
 */
#include "media/collision/memory_chain.h"

#include <cstdlib>
#include <new>

QVMemoryChain::QVMemoryChain(size_t blockSize, size_t itemSize)
    : blockSize_(blockSize < itemSize ? itemSize : blockSize), itemSize_(itemSize ? itemSize : 1) {}

QVMemoryChain::~QVMemoryChain() { Reset(); }

void* QVMemoryChain::Take() {
    // A remainder smaller than one item stays unused: 110-byte blocks of 20-byte items hold five
    // and leave 10 bytes.
    if (!current_ || current_->cursor + itemSize_ > current_->end) {
        if (current_ && current_->next) {
            current_ = current_->next;
            current_->cursor = current_->start;
        } else {
            // The block record and its data area come from one allocation.
            auto* raw = static_cast<uint8_t*>(std::malloc(sizeof(Block) + blockSize_));
            if (!raw) throw std::bad_alloc();
            Block* block = reinterpret_cast<Block*>(raw);
            block->next = nullptr;
            block->previous = current_;
            block->start = raw + sizeof(Block);
            block->cursor = block->start;
            block->end = block->start + blockSize_;
            if (current_) {
                current_->next = block;
            } else {
                first_ = block;
            }
            current_ = block;
        }
    }
    void* item = current_->cursor;
    current_->cursor += itemSize_;
    return item;
}

void QVMemoryChain::Reset() {
    Block* block = first_;
    while (block) {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    // Clearing both pointers lets Take start a new list.
    first_ = nullptr;
    current_ = nullptr;
}

size_t QVMemoryChain::BlockCount() const {
    size_t n = 0;
    for (const Block* b = first_; b; b = b->next) ++n;
    return n;
}
