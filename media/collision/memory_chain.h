#pragma once
// Chained block allocator: items of one size are cut from large blocks, so a structure with
// many small nodes makes one allocation per block rather than per node. Items are never
// given back one by one; Reset and the destructor free every block.
#include <cstddef>
#include <cstdint>

class QVMemoryChain {
public:
    QVMemoryChain(size_t blockSize, size_t itemSize);
    virtual ~QVMemoryChain();
    QVMemoryChain(const QVMemoryChain&) = delete;
    QVMemoryChain& operator=(const QVMemoryChain&) = delete;

    // Room for one item, from the current block or the next one (reused or new).
    void* Take();
    // Frees every block.
    void Reset();

    size_t BlockCount() const;

private:
    struct Block {
        Block* next;
        Block* previous;
        uint8_t* cursor;
        uint8_t* start;
        uint8_t* end;
    };

    size_t blockSize_;
    size_t itemSize_;
    Block* first_ = nullptr;
    Block* current_ = nullptr;
};
