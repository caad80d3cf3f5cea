#pragma once
// BlockList<T, N>: a list of values kept in blocks of N slots on a circular, doubly linked
// ring. The first block's previous block is the last block. Items of a block are packed from
// slot 0 and no block on the ring is ever empty. Where an item lands on insert and which item
// moves on erase are fixed (they reach the program's output), so callers may rely on them:
// - PushBack fills the last block, then links a new block after it;
// - AddToFirstFree fills the first block with a free slot, walking from the first block;
// - InsertBefore into a full block splits it, keeping N / 2 items in it;
// - Erase keeps the order, EraseSwapLast moves the block's last item into the hole.
// The list never destroys what its items point to; slots are value-initialised (a new block
// of KUIDs reads as null KUIDs) and a slot that falls empty is reset to T{}.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/container_memory.h"
#include "core/kuid/kuid.h"

template <typename T, int N>
class BlockList {
    static_assert(N >= 1, "a block holds at least one item");

public:
    struct Block {
        Block* next = nullptr;
        Block* prev = nullptr;
        int32_t count = 0;
        T items[N]{};
    };

    // Iterator: {item, list, block}. A null item is the end iterator. Iterators stay usable
    // across PushBack/PushFront of other items only where no item moved; after an insert or
    // erase use the iterator the operation returned.
    template <bool Const>
    class IteratorT {
    public:
        using Value = std::conditional_t<Const, const T, T>;
        using List = std::conditional_t<Const, const BlockList, BlockList>;

        IteratorT() = default;
        IteratorT(Value* item, List* list, Block* block) : item_(item), list_(list), block_(block) {}
        operator IteratorT<true>() const
            requires(!Const)
        {
            return IteratorT<true>(item_, list_, block_);
        }

        bool IsEnd() const { return item_ == nullptr; }
        Value* Get() const { return item_; }
        Value& operator*() const { return *item_; }
        Value* operator->() const { return item_; }
        Block* GetBlock() const { return block_; }
        int32_t Slot() const { return static_cast<int32_t>(item_ - block_->items); }
        bool operator==(const IteratorT& o) const { return item_ == o.item_; }

        // One item on; from a block's last item to the next block's first; the end after the
        // list's last item. The end stays the end.
        IteratorT& Next() { return Advance(1); }
        IteratorT& operator++() { return Advance(1); }
        IteratorT operator++(int) {
            IteratorT before = *this;
            Advance(1);
            return before;
        }

        // n items forward (backward for negative n), across blocks; the end iterator when the
        // move passes either end of the list.
        IteratorT& Advance(int64_t n) {
            if (n < 0) return Retreat(-n);
            while (n > 0 && item_) {
                const int64_t left = block_->count - Slot();   // steps to the next block's first
                if (n < left) {
                    item_ += n;
                    return *this;
                }
                n -= left;
                block_ = block_->next;
                if (block_ == list_->first_) return MakeEnd();
                item_ = block_->items;
            }
            return *this;
        }

        IteratorT& Retreat(int64_t n) {
            if (n < 0) return Advance(-n);
            while (n > 0 && item_) {
                const int64_t slot = Slot();
                if (n <= slot) {
                    item_ -= n;
                    return *this;
                }
                n -= slot + 1;
                if (block_ == list_->first_) return MakeEnd();
                block_ = block_->prev;
                item_ = block_->items + block_->count - 1;
            }
            return *this;
        }

    private:
        IteratorT& MakeEnd() {
            item_ = nullptr;
            block_ = nullptr;
            return *this;
        }

        Value* item_ = nullptr;
        List* list_ = nullptr;
        Block* block_ = nullptr;
    };
    using Iterator = IteratorT<false>;
    using ConstIterator = IteratorT<true>;

    BlockList() = default;
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    BlockList(BlockList&& other) noexcept : first_(std::exchange(other.first_, nullptr)) {}
    BlockList& operator=(BlockList&& other) noexcept {
        if (this != &other) {
            Clear();
            first_ = std::exchange(other.first_, nullptr);
        }
        return *this;
    }
    ~BlockList() { Clear(); }

    bool IsEmpty() const { return first_ == nullptr; }
    Block* FirstBlock() const { return first_; }

    // The sum of the item counts around the ring.
    int32_t Size() const {
        int32_t size = 0;
        ForEachBlock([&](Block* b) { size += b->count; });
        return size;
    }

    // The item with index n in ring order, or null past the end (or for a negative n).
    T* At(int64_t n) { return const_cast<T*>(std::as_const(*this).At(n)); }
    const T* At(int64_t n) const {
        if (n < 0 || !first_) return nullptr;
        Block* b = first_;
        do {
            if (n < b->count) return &b->items[n];
            n -= b->count;
            b = b->next;
        } while (b != first_);
        return nullptr;
    }

    Iterator Begin() { return first_ ? Iterator(first_->items, this, first_) : End(); }
    Iterator End() { return Iterator(nullptr, this, nullptr); }
    ConstIterator Begin() const {
        return first_ ? ConstIterator(first_->items, this, first_) : End();
    }
    ConstIterator End() const { return ConstIterator(nullptr, this, nullptr); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }

    // Appends to the last block, linking a new block after it when it is full.
    T* PushBack(T value) {
        Block* last = first_ ? first_->prev : nullptr;
        if (!last || last->count == N) last = LinkNewBlockAfter(last);
        T* slot = &last->items[last->count++];
        *slot = std::move(value);
        return slot;
    }

    // Stores the value at the end of the first block (from the first) that has a free slot;
    // when every block is full a new block is linked in at the end.
    T* AddToFirstFree(T value) {
        Block* b = first_;
        if (b) {
            do {
                if (b->count < N) {
                    T* slot = &b->items[b->count++];
                    *slot = std::move(value);
                    return slot;
                }
                b = b->next;
            } while (b != first_);
        }
        return PushBack(std::move(value));
    }

    // Puts the value at slot 0 of the first block; when that block is full a new block is
    // linked in before it and becomes the first.
    T* PushFront(T value) {
        if (!first_) return PushBack(std::move(value));
        if (first_->count == N) {
            Block* b = LinkNewBlockAfter(first_->prev);
            first_ = b;
            b->items[0] = std::move(value);
            b->count = 1;
            return b->items;
        }
        return InsertAt(first_, 0, std::move(value));
    }

    // Inserts before the iterator's item (at the end for the end iterator); returns an
    // iterator at the inserted item.
    Iterator InsertBefore(Iterator it, T value) {
        if (it.IsEnd()) {
            T* item = PushBack(std::move(value));
            return Iterator(item, this, first_->prev);
        }
        Block* b = it.GetBlock();
        const int32_t i = it.Slot();
        if (b == first_ && i == 0) {
            PushFront(std::move(value));
            return Begin();
        }
        if (b->count == N) {
            if (i >= 1) {
                // Split: the lower N / 2 items stay, the rest move to a new block after b.
                constexpr int32_t kStay = N / 2;
                Block* nb = LinkNewBlockAfter(b);
                for (int32_t j = kStay; j < N; ++j) {
                    nb->items[j - kStay] = std::move(b->items[j]);
                    b->items[j] = T{};
                }
                nb->count = N - kStay;
                b->count = kStay;
                if (i > kStay) return Iterator(InsertAt(nb, i - kStay, std::move(value)), this, nb);
                return Iterator(InsertAt(b, i, std::move(value)), this, b);
            }
            // Slot 0 of a full block that is not the first: the end of the previous block
            // when it has room, else a new block between the two.
            Block* prev = b->prev;
            if (prev->count < N) {
                T* slot = &prev->items[prev->count++];
                *slot = std::move(value);
                return Iterator(slot, this, prev);
            }
            Block* nb = LinkNewBlockAfter(prev);
            nb->items[0] = std::move(value);
            nb->count = 1;
            return Iterator(nb->items, this, nb);
        }
        return Iterator(InsertAt(b, i, std::move(value)), this, b);
    }

    // Removes the item keeping the order; returns an iterator at the item that followed it.
    Iterator Erase(Iterator it) {
        if (it.IsEnd()) return End();
        Block* b = it.GetBlock();
        const int32_t i = it.Slot();
        for (int32_t j = i; j + 1 < b->count; ++j) b->items[j] = std::move(b->items[j + 1]);
        b->items[b->count - 1] = T{};
        --b->count;
        return AfterRemoval(b, i);
    }

    // Removes the item by moving its block's last item into its slot; returns an iterator at
    // that slot (the moved item), so a scan that erases while walking continues in place.
    Iterator EraseSwapLast(Iterator it) {
        if (it.IsEnd()) return End();
        Block* b = it.GetBlock();
        const int32_t i = it.Slot();
        const int32_t last = b->count - 1;
        if (i != last) b->items[i] = std::move(b->items[last]);
        b->items[last] = T{};
        --b->count;
        return AfterRemoval(b, i);
    }

    // Linear search from the first item; the end iterator when nothing matches.
    Iterator Find(const T& value) {
        for (Iterator it = Begin(); !it.IsEnd(); it.Next()) {
            if (*it == value) return it;
        }
        return End();
    }
    ConstIterator Find(const T& value) const {
        for (ConstIterator it = Begin(); !it.IsEnd(); it.Next()) {
            if (*it == value) return it;
        }
        return End();
    }
    bool Contains(const T& value) const { return !Find(value).IsEnd(); }

    bool FindErase(const T& value) {
        Iterator it = Find(value);
        if (it.IsEnd()) return false;
        Erase(it);
        return true;
    }

    // KUID lists: appends a KUID that is not null and not yet in the list.
    void AddUniqueKuid(const KUID& kuid)
        requires std::is_same_v<T, KUID>
    {
        if (kuid.IsNull() || Contains(kuid)) return;
        PushBack(kuid);
    }

    // Takes the first item out. False, with `out` untouched, when the list is empty.
    bool PopFront(T& out) {
        if (!first_) return false;
        out = std::move(first_->items[0]);
        Erase(Begin());
        return true;
    }

    // Frees every block; the items are not destroyed beyond their own slots.
    void Clear() {
        if (!first_) return;
        Block* b = first_;
        first_->prev->next = nullptr;
        while (b) {
            Block* next = b->next;
            FreeBlock(b);
            b = next;
        }
        first_ = nullptr;
    }

private:
    template <typename F>
    void ForEachBlock(F f) const {
        if (!first_) return;
        Block* b = first_;
        do {
            f(b);
            b = b->next;
        } while (b != first_);
    }

    static Block* NewBlock() {
        void* memory = AllocContainerMemory(sizeof(Block));
        return new (memory) Block();
    }
    static void FreeBlock(Block* b) {
        b->~Block();
        FreeContainerMemory(b);
    }

    // Links a new, empty block in after `pos`; with no blocks yet it forms the ring alone.
    Block* LinkNewBlockAfter(Block* pos) {
        Block* b = NewBlock();
        if (!first_) {
            b->next = b->prev = b;
            first_ = b;
            return b;
        }
        b->prev = pos;
        b->next = pos->next;
        pos->next->prev = b;
        pos->next = b;
        return b;
    }

    // Inserts into a block that has room: the items from `slot` move up one.
    static T* InsertAt(Block* b, int32_t slot, T value) {
        for (int32_t j = b->count; j > slot; --j) b->items[j] = std::move(b->items[j - 1]);
        b->items[slot] = std::move(value);
        ++b->count;
        return &b->items[slot];
    }

    // The iterator to continue from after slot `i` of block b lost an item: that slot when it
    // still holds one, else the next block's first item, else the end. A block left empty is
    // unlinked and freed first.
    Iterator AfterRemoval(Block* b, int32_t i) {
        if (b->count == 0) {
            Block* next = b->next;
            const bool wasLast = next == first_;   // also true for the only block
            if (b == next) {
                first_ = nullptr;
            } else {
                b->prev->next = next;
                next->prev = b->prev;
                if (b == first_) first_ = next;
            }
            FreeBlock(b);
            if (wasLast || !first_) return End();
            return Iterator(next->items, this, next);
        }
        if (i < b->count) return Iterator(&b->items[i], this, b);
        Block* next = b->next;
        if (next == first_) return End();
        return Iterator(next->items, this, next);
    }

    Block* first_ = nullptr;
};
