#pragma once
// FixedSizePool: memory for node-based containers whose nodes all have one size (the sets of
// the dependency table). Blocks of that size come from large chunks and go back onto a free
// list in constant time; any other size is passed to the general allocator. Release gives
// every chunk back at once. Not thread-safe: its owner's lock covers it.
#include <cstddef>
#include <memory_resource>
#include <vector>

class FixedSizePool : public std::pmr::memory_resource {
public:
    static constexpr size_t kChunkBytes = 256 * 1024;
    static constexpr size_t kMaxBlockBytes = 1024;

    FixedSizePool() = default;
    FixedSizePool(const FixedSizePool&) = delete;
    FixedSizePool& operator=(const FixedSizePool&) = delete;
    ~FixedSizePool() override { Release(); }

    // Frees every chunk; blocks handed out before must no longer be used.
    void Release();

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    bool Serves(size_t bytes, size_t alignment) const {
        return bytes == blockBytes_ && alignment <= alignof(std::max_align_t);
    }

    size_t blockBytes_ = 0;        // fixed by the first request
    FreeBlock* free_ = nullptr;
    char* cursor_ = nullptr;       // the unused rest of the newest chunk
    char* chunkEnd_ = nullptr;
    std::vector<void*> chunks_;
};
