/*
 * Hands out fixed-size objects from blocks that each keep a bitmap of places, where a set bit
 * means free. Allocate takes from the block in hint_, which is replaced as soon as it fills up;
 * PickBlock chooses the fullest block that still has room. The block array is sorted by address,
 * so Free can find an object's block by binary search. Init must succeed before Allocate can
 * return an object.
 */
#include "script/memory/block_memory.h"

#include <cstring>

#include "script/memory/compiler_alloc.h"

namespace Utils {

bool BlockMemory::Init(int32_t releaseThreshold, int32_t objectSize, int32_t objectsPerBlock) {
    FreeAll();
    if (objectSize <= 0 || objectsPerBlock <= 0 || objectsPerBlock > (1 << 20) || objectSize > (1 << 20)) return false;
    releaseThreshold_ = releaseThreshold;
    // Rounded up to whole bitmap words, so 33 objects become 64. The limits above keep the sum
    // within int32_t.
    objectsPerBlock_ = (objectsPerBlock + 31) / 32 * 32;
    bitmapWords_ = objectsPerBlock_ / 32;
    objectSize_ = (objectSize + 3) / 4 * 4;
    alignment_ = 4;
    blocks_ = static_cast<Block**>(TryAlloc(sizeof(Block*)));
    if (!blocks_) return false;
    blocks_[0] = nullptr;
    capacity_ = 1;
    return true;
}

void* BlockMemory::Allocate() {
    if (!hint_) {
        const int32_t index = AddBlock();
        if (index < 0) return nullptr;
        hint_ = blocks_[index];
    }
    void* object = AllocateFromBlock(hint_);
    if (IsFull(*hint_)) PickBlock();
    return object;
}

int32_t BlockMemory::AddBlock() {
    if (!blocks_) return -1;
    if (blockCount_ == capacity_) {
        Block** grown = static_cast<Block**>(TryAlloc(sizeof(Block*) * (static_cast<size_t>(capacity_) + 1)));
        if (!grown) return -1;
        std::memcpy(grown, blocks_, sizeof(Block*) * static_cast<size_t>(blockCount_));
        ReleaseMemory(blocks_);
        blocks_ = grown;
        ++capacity_;
    }
    Block* block = static_cast<Block*>(TryAlloc(sizeof(Block)));
    if (!block) return -1;
    *block = Block{};
    const size_t bytes = static_cast<size_t>(objectsPerBlock_) * static_cast<size_t>(objectSize_);
    block->raw = TryAlloc(bytes + static_cast<size_t>(alignment_) - 1);
    block->freeBits = static_cast<uint32_t*>(TryAlloc(sizeof(uint32_t) * static_cast<size_t>(bitmapWords_)));
    if (!block->raw || !block->freeBits) {
        ReleaseMemory(block->raw);
        ReleaseMemory(block->freeBits);
        ReleaseMemory(block);
        return -1;
    }
    const uintptr_t a = static_cast<uintptr_t>(alignment_);
    // The a - 1 spare bytes allocated above leave room to move start up to an aligned address.
    block->start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block->raw) + a - 1) & ~(a - 1));
    block->end = block->start + bytes;
    std::memset(block->freeBits, 0xFF, sizeof(uint32_t) * static_cast<size_t>(bitmapWords_));
    int32_t index = blockCount_++;
    blocks_[index] = block;
    // Moves the new block down to its place by address, which the binary search in Free needs.
    while (index > 0 && blocks_[index]->start < blocks_[index - 1]->start) {
        Block* t = blocks_[index - 1];
        blocks_[index - 1] = blocks_[index];
        blocks_[index] = t;
        --index;
    }
    return index;
}

void* BlockMemory::AllocateFromBlock(Block* block) {
    for (int32_t w = bitmapWords_ - 1; w >= 0; --w) {
        const uint32_t bits = block->freeBits[w];
        if (bits == 0) continue;
        // The most significant set bit is the lowest-numbered free object of the word.
        const int bit = 31 - __builtin_clz(bits);
        block->freeBits[w] = bits & ~(1u << bit);
        // In a fresh block of 64 objects the last word is used first, so the first call gives
        // object 32 and the next 33.
        const int32_t index = w * 32 + (31 - bit);
        ++block->inUse;
        ++inUse_;
        return block->start + static_cast<size_t>(index) * static_cast<size_t>(objectSize_);
    }
    return nullptr;
}

void BlockMemory::PickBlock() {
    hint_ = nullptr;
    int32_t best = -1;
    for (int32_t i = blockCount_ - 1; i >= 0; --i) {
        Block* b = blocks_[i];
        if (IsFull(*b)) continue;
        // Filling the fullest block first lets sparse ones drain until Free can release them.
        if (b->inUse > best) {
            best = b->inUse;
            hint_ = b;
        }
    }
}

// Returns false for a pointer outside the blocks, one not at an object's start, or an object that
// is already free.
bool BlockMemory::Free(void* object) {
    if (inUse_ % 16 == 0) PickBlock();
    const uint8_t* p = static_cast<const uint8_t*>(object);
    int32_t lo = 0, hi = blockCount_ - 1, found = -1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (p < blocks_[mid]->start) hi = mid - 1;
        else if (p >= blocks_[mid]->end) lo = mid + 1;
        else { found = mid; break; }
    }
    if (found < 0) return false;
    Block* block = blocks_[found];
    bool freed = false;
    const size_t offset = static_cast<size_t>(p - block->start);
    if (offset % static_cast<size_t>(objectSize_) == 0) {
        const int32_t index = static_cast<int32_t>(offset / static_cast<size_t>(objectSize_));
        uint32_t& word = block->freeBits[index / 32];
        // Mirrors the bit order of AllocateFromBlock: object 35 is bit 28 of word 1.
        const uint32_t mask = 1u << (31 - index % 32);
        if ((word & mask) == 0) {
            word |= mask;
            --block->inUse;
            --inUse_;
            freed = true;
        }
    }
    // Counts free places in the other blocks only. With three blocks of 32, this one empty and 30
    // objects in the others, it is 64 - 30 = 34, so the block is released if the threshold is
    // below 34.
    const int64_t freeElsewhere = int64_t{blockCount_ - 1} * objectsPerBlock_ - (inUse_ - block->inUse);
    if (block->inUse == 0 && freeElsewhere > releaseThreshold_) {
        RemoveBlock(found);
        PickBlock();
    }
    return freed;
}

void BlockMemory::RemoveBlock(int32_t index) {
    if (index < 0 || index >= blockCount_) return;
    Block* block = blocks_[index];
    if (hint_ == block) hint_ = nullptr;
    inUse_ -= block->inUse;
    ReleaseMemory(block->raw);
    ReleaseMemory(block->freeBits);
    ReleaseMemory(block);
    for (int32_t i = index; i + 1 < blockCount_; ++i) blocks_[i] = blocks_[i + 1];
    --blockCount_;
}

// Objects still in use vanish with their blocks, and Allocate returns null until Init succeeds
// again.
void BlockMemory::FreeAll() {
    while (blockCount_ > 0) RemoveBlock(blockCount_ - 1);
    ReleaseMemory(blocks_);
    blocks_ = nullptr;
    capacity_ = 0;
    hint_ = nullptr;
    inUse_ = 0;
}

} // namespace Utils
