#pragma once
// A hash map keyed by pointers (interned names, chunks) kept in one array: open addressing
// with linear probing, at most half full counting removed slots, so that adding a key costs
// no allocation of its own and a look-up touches one or two cache lines.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class V>
class PointerMap {
public:
    size_t Size() const { return size_; }

    void Reserve(size_t n) {
        size_t capacity = 16;
        while (capacity < 2 * n + 2) capacity *= 2;
        if (capacity > slots_.size()) Rehash(capacity);
    }

    V* Find(const void* key) {
        Slot* s = SlotOf(key);
        return s ? &s->value : nullptr;
    }
    const V* Find(const void* key) const { return const_cast<PointerMap*>(this)->Find(key); }

    // The value of the key, added default-made when absent. The key must not be null.
    V& operator[](const void* key) {
        if (V* v = Find(key)) return *v;
        if ((size_ + removed_ + 1) * 2 > slots_.size()) Rehash(Grown());
        const size_t mask = slots_.size() - 1;
        size_t i = Home(key, mask);
        while (slots_[i].key != nullptr && slots_[i].key != Removed()) i = (i + 1) & mask;
        if (slots_[i].key == Removed()) --removed_;
        slots_[i].key = key;
        slots_[i].value = V();
        ++size_;
        return slots_[i].value;
    }

    void Erase(const void* key) {
        Slot* s = SlotOf(key);
        if (!s) return;
        s->key = Removed();
        s->value = V();
        --size_;
        ++removed_;
    }

private:
    struct Slot {
        const void* key = nullptr;
        V value{};
    };

    Slot* SlotOf(const void* key) {
        if (slots_.empty() || !key) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home(key, mask);; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.key == key) return &s;
            if (s.key == nullptr) return nullptr;
        }
    }

    // A key no object can have: the address of this static.
    static const void* Removed() {
        static const char marker = 0;
        return &marker;
    }
    static size_t Home(const void* key, size_t mask) {
        const uint64_t bits = reinterpret_cast<uintptr_t>(key);
        const uint64_t mixed = bits * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed ^ (mixed >> 29)) & mask;
    }
    size_t Grown() const {
        size_t capacity = slots_.empty() ? 16 : slots_.size();
        while (capacity < 2 * (size_ + 1) + 2) capacity *= 2;
        // Mostly removed slots: the same size, cleaned.
        return capacity;
    }
    void Rehash(size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.clear();
        slots_.resize(capacity);
        removed_ = 0;
        const size_t mask = capacity - 1;
        for (Slot& s : old) {
            if (s.key == nullptr || s.key == Removed()) continue;
            size_t i = Home(s.key, mask);
            while (slots_[i].key != nullptr) i = (i + 1) & mask;
            slots_[i].key = s.key;
            slots_[i].value = std::move(s.value);
        }
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
    size_t removed_ = 0;
};
