#pragma once
// Utils::BlockMemory: a pool of equal-size objects carved from blocks. Each block has a free
// bitmap (bit 1 = free; within a word the most significant bit is the lowest object). Blocks
// are kept sorted by address so that Free finds an object's block by binary search; an empty
// block is released only while more free objects than the threshold remain elsewhere, so a
// scope opened and closed repeatedly does not thrash.
#include <cstdint>

namespace Utils {

class BlockMemory {
public:
    struct Block {
        void* raw = nullptr;
        uint8_t* start = nullptr;   // the first object, raw rounded up to the alignment
        uint8_t* end = nullptr;     // start + objects per block x object size
        uint32_t* freeBits = nullptr;
        int32_t inUse = 0;
    };

    BlockMemory() = default;
    BlockMemory(const BlockMemory&) = delete;
    BlockMemory& operator=(const BlockMemory&) = delete;
    virtual ~BlockMemory() { FreeAll(); }

    // Sets the pool up empty; false when its block array cannot be allocated.
    bool Init(int32_t releaseThreshold, int32_t objectSize, int32_t objectsPerBlock);
    // A new object (uninitialised memory) or null.
    void* Allocate();
    // False, changing nothing, for an address outside the pool or an object already free.
    bool Free(void* object);
    // Releases every block and the block array.
    void FreeAll();

    int32_t AddBlock();
    void RemoveBlock(int32_t index);
    void* AllocateFromBlock(Block* block);
    void PickBlock();

    int32_t InUse() const { return inUse_; }
    int32_t BlockCount() const { return blockCount_; }
    int32_t ObjectSize() const { return objectSize_; }
    int32_t ObjectsPerBlock() const { return objectsPerBlock_; }

private:
    bool IsFull(const Block& b) const { return b.inUse >= objectsPerBlock_; }

    Block** blocks_ = nullptr;
    int32_t blockCount_ = 0;
    int32_t capacity_ = 0;
    Block* hint_ = nullptr;
    int32_t releaseThreshold_ = 0;
    int32_t objectsPerBlock_ = 0;
    int32_t bitmapWords_ = 0;
    int32_t objectSize_ = 0;
    int32_t alignment_ = 4;
    int32_t inUse_ = 0;
};

} // namespace Utils
