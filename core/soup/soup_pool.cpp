#include "core/soup/soup_pool.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVAL_SOUP_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVAL_SOUP_POOL_PLAIN 1
#endif
#endif

namespace SoupPool {

#ifdef KORVAL_SOUP_POOL_PLAIN

void* Allocate(size_t bytes) { return ::operator new(bytes); }
void Free(void* block) { ::operator delete(block); }

#else

namespace {

// Each block starts with a header that names its size class; the object follows, 16-byte
// aligned like any allocation.
constexpr size_t kHeader = 16;
constexpr size_t kStep = 16;
constexpr size_t kClasses = kLargestPooled / kStep;
constexpr uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr size_t kSlabBytes = 64 * 1024;
// A thread keeps at most this many free blocks of one size before it hands them on.
constexpr uint32_t kLocalLimit = 4096;

struct FreeBlock {
    FreeBlock* next;
};

struct List {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    uint32_t count = 0;

    void Push(FreeBlock* b) {
        b->next = head;
        head = b;
        if (!tail) tail = b;
        ++count;
    }
    FreeBlock* Pop() {
        FreeBlock* b = head;
        if (!b) return nullptr;
        head = b->next;
        if (!head) tail = nullptr;
        --count;
        return b;
    }
    // Moves every block of `other` to the front of this list.
    void Take(List& other) {
        if (!other.head) return;
        other.tail->next = head;
        if (!tail) tail = other.tail;
        head = other.head;
        count += other.count;
        other = List{};
    }
};

struct Shared {
    std::mutex lock;
    List lists[kClasses];
};

// Never destroyed: blocks may be freed by static destructors of any order.
Shared& SharedLists() {
    static Shared* shared = new Shared;
    return *shared;
}

// Plain data, so that it stays usable while the thread's other thread-locals are destroyed.
struct Local {
    List lists[kClasses];
    char* slab = nullptr;
    size_t slabLeft = 0;
    bool started = false;
    bool ended = false;
};
thread_local Local tLocal;

// Hands the thread's free blocks on when the thread ends.
struct LocalEnd {
    ~LocalEnd() {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> guard(shared.lock);
        for (size_t c = 0; c < kClasses; ++c) shared.lists[c].Take(tLocal.lists[c]);
        tLocal.ended = true;
    }
};
thread_local LocalEnd tLocalEnd;

size_t BlockBytes(size_t sizeClass) { return kHeader + (sizeClass + 1) * kStep; }

char* Carve(Local& local, size_t sizeClass) {
    const size_t bytes = BlockBytes(sizeClass);
    if (local.slabLeft < bytes) {
        // The rest of the old slab is too small for this class and stays unused.
        local.slab = static_cast<char*>(::operator new(kSlabBytes));
        local.slabLeft = kSlabBytes;
    }
    char* block = local.slab;
    local.slab += bytes;
    local.slabLeft -= bytes;
    return block;
}

} // namespace

void* Allocate(size_t bytes) {
    if (bytes > kLargestPooled) {
        char* block = static_cast<char*>(::operator new(kHeader + bytes));
        *reinterpret_cast<uint32_t*>(block) = kUnpooled;
        return block + kHeader;
    }
    const size_t sizeClass = bytes == 0 ? 0 : (bytes - 1) / kStep;
    Local& local = tLocal;
    if (!local.started) {
        local.started = true;
        (void)&tLocalEnd;   // made now, so that its destructor runs when the thread ends
    }
    char* block = nullptr;
    if (local.ended) {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> guard(shared.lock);
        block = reinterpret_cast<char*>(shared.lists[sizeClass].Pop());
        if (!block) block = static_cast<char*>(::operator new(BlockBytes(sizeClass)));
    } else {
        List& list = local.lists[sizeClass];
        if (!list.head) {
            Shared& shared = SharedLists();
            std::lock_guard<std::mutex> guard(shared.lock);
            list.Take(shared.lists[sizeClass]);
        }
        block = reinterpret_cast<char*>(list.Pop());
        if (!block) block = Carve(local, sizeClass);
    }
    *reinterpret_cast<uint32_t*>(block) = static_cast<uint32_t>(sizeClass);
    return block + kHeader;
}

void Free(void* object) {
    if (!object) return;
    char* block = static_cast<char*>(object) - kHeader;
    const uint32_t sizeClass = *reinterpret_cast<const uint32_t*>(block);
    if (sizeClass == kUnpooled) {
        ::operator delete(block);
        return;
    }
    auto* freed = reinterpret_cast<FreeBlock*>(block);
    Local& local = tLocal;
    if (local.ended) {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.lists[sizeClass].Push(freed);
        return;
    }
    List& list = local.lists[sizeClass];
    list.Push(freed);
    if (list.count > kLocalLimit) {
        Shared& shared = SharedLists();
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.lists[sizeClass].Take(list);
    }
}

#endif

} // namespace SoupPool
