/*
 * Keeps one counted copy of each distinct byte string, spread over 64 separately locked hash
 * tables. A text is hashed, the low bits pick the shard, and the entry is found or created under
 * that shard's lock; copies and drops then change the atomic count without it, except that a drop
 * to zero takes it briefly. An entry at zero stays in its table, where a later lookup can revive
 * it, until CollectGarbage frees it. Revival and freeing both need the shard lock, so they cannot
 * overlap.
 */
#include "vex/base/pstring.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <new>
#include <vector>

namespace Vex {
namespace internal {

// One allocation per entry: the header, then the bytes and a NUL.
struct InternEntry {
    std::atomic<int32_t> count{0};
    uint32_t shard = 0;
    uint64_t hash = 0;
    size_t length = 0;
    char* bytes = nullptr;   // points just past the header
};

namespace {

constexpr uint32_t kShards = 64;

InternEntry* NewEntry(std::string_view text, uint64_t hash, uint32_t shard) {
    void* block = ::operator new(sizeof(InternEntry) + text.size() + 1);
    auto* e = new (block) InternEntry;
    e->hash = hash;
    e->shard = shard;
    e->length = text.size();
    e->bytes = reinterpret_cast<char*>(e + 1);
    // An empty view may have a null data pointer, which memcpy must not receive.
    if (!text.empty()) std::memcpy(e->bytes, text.data(), text.size());
    e->bytes[text.size()] = '\0';
    return e;
}

void DeleteEntry(InternEntry* e) {
    e->~InternEntry();
    ::operator delete(e);
}

// The entries of one shard in an open-addressing table (linear probing, at most half full),
// each slot holding the entry's hash beside it so that a probe rarely touches an entry that
// does not match. Entries leave only in a sweep, which rebuilds the table.
struct Shard {
    struct Slot {
        uint64_t hash = 0;
        InternEntry* entry = nullptr;
    };
    std::mutex lock;
    std::vector<Slot> slots;
    size_t used = 0;
    size_t fallenToZero = 0;
    // Where the slots are, for hints read without the lock; a stale value only makes a hint
    // useless, since a prefetch never faults.
    std::atomic<uintptr_t> hintSlots{0};
    std::atomic<size_t> hintMask{0};

    // The low six bits already chose the shard and are equal for all its entries, so they are
    // shifted out. Hash 4163 goes to shard 3 (4163 % 64) and, with 64 slots, to slot 65 & 63 = 1.
    static size_t Home(uint64_t hash, size_t mask) { return static_cast<size_t>(hash >> 6) & mask; }

    void Place(uint64_t hash, InternEntry* e) {
        const size_t mask = slots.size() - 1;
        size_t i = Home(hash, mask);
        while (slots[i].entry) i = (i + 1) & mask;
        slots[i] = Slot{hash, e};
    }

    // Capacity must be a power of two, since the mask is capacity - 1, and larger than the number
    // of entries, or a failed lookup would not end.
    void Rebuild(size_t capacity) {
        std::vector<Slot> old = std::move(slots);
        slots.assign(capacity, Slot{});
        for (const Slot& s : old) {
            if (s.entry) Place(s.hash, s.entry);
        }
        hintSlots.store(reinterpret_cast<uintptr_t>(slots.data()), std::memory_order_relaxed);
        hintMask.store(slots.size() - 1, std::memory_order_relaxed);
    }

    InternEntry* Find(std::string_view text, uint64_t hash) const {
        if (slots.empty()) return nullptr;
        const size_t mask = slots.size() - 1;
        // An empty slot ends the probe; the half-full limit guarantees there is one.
        for (size_t i = Home(hash, mask); slots[i].entry; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.hash == hash && s.entry->length == text.size() &&
                std::memcmp(s.entry->bytes, text.data(), text.size()) == 0) {
                return s.entry;
            }
        }
        return nullptr;
    }

    void Add(InternEntry* e) {
        // With 64 slots the 33rd entry gives 66 > 64 and doubles the table; the first entry
        // creates it.
        if ((used + 1) * 2 > slots.size()) Rebuild(slots.empty() ? 64 : slots.size() * 2);
        Place(e->hash, e);
        ++used;
    }
};

// Never destroyed: the process ends with _exit, and static users may outlive main.
Shard* Shards() {
    static Shard* shards = new Shard[kShards];
    return shards;
}

// The table's own hash (never seen outside it): eight bytes at a time, then mixed.
uint64_t TextHash(std::string_view text) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // The length goes into the seed, so texts that differ only in trailing zero bytes start from
    // different states even when their padded last words are equal.
    uint64_t h = 0x243F6A8885A308D3ull ^ (text.size() * kMul);
    const char* p = text.data();
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    if (n > 0) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * kMul;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

InternEntry* Intern(std::string_view text) {
    const uint64_t h = TextHash(text);
    const uint32_t index = static_cast<uint32_t>(h % kShards);
    Shard& shard = Shards()[index];
    std::lock_guard<std::mutex> guard(shard.lock);
    if (InternEntry* e = shard.Find(text, h)) {
        // The count may be 0 here; raising it under the lock revives the entry before a sweep can
        // free it.
        e->count.fetch_add(1, std::memory_order_relaxed);
        return e;
    }
    InternEntry* e = NewEntry(text, h, index);
    e->count.store(1, std::memory_order_relaxed);
    shard.Add(e);
    return e;
}

void Prefetch(std::string_view text) {
    const uint64_t h = TextHash(text);
    const Shard& shard = Shards()[h % kShards];
    const uintptr_t slots = shard.hintSlots.load(std::memory_order_relaxed);
    if (!slots) return;
    const size_t i = Shard::Home(h, shard.hintMask.load(std::memory_order_relaxed));
    __builtin_prefetch(reinterpret_cast<const void*>(slots + i * sizeof(Shard::Slot)));
}

void AddRef(InternEntry* e) {
    if (e) e->count.fetch_add(1, std::memory_order_relaxed);
}

void Drop(InternEntry* e) {
    if (!e) return;
    // Once the count reaches 0 a sweep on another thread may free the entry at any moment,
    // so its shard is read before the decrement.
    const uint32_t index = e->shard;
    // The release half publishes this holder's work to the sweep, whose acquire load reads the
    // zero before freeing.
    if (e->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Shard& shard = Shards()[index];
        std::lock_guard<std::mutex> guard(shard.lock);
        // Counts falls, not entries: one that is revived and dropped again adds two.
        ++shard.fallenToZero;
    }
}

} // namespace
} // namespace internal

using internal::InternEntry;

PString::PString(const char* text) : entry_(text ? internal::Intern(text) : nullptr) {}
// An empty view, even a default one, becomes the interned empty text and not null.
PString::PString(std::string_view text) : entry_(internal::Intern(text)) {}
PString::PString(const PString& other) : entry_(other.entry_) { internal::AddRef(entry_); }

PString& PString::operator=(const PString& other) {
    if (entry_ != other.entry_) {
        internal::AddRef(other.entry_);
        internal::Drop(entry_);
        entry_ = other.entry_;
    }
    return *this;
}

PString& PString::operator=(PString&& other) noexcept {
    if (this != &other) {
        internal::Drop(entry_);
        entry_ = other.entry_;
        other.entry_ = nullptr;
    }
    return *this;
}

PString::~PString() { internal::Drop(entry_); }

const char* PString::c_str() const { return entry_ ? entry_->bytes : ""; }
size_t PString::Length() const { return entry_ ? entry_->length : 0; }
// Acquire pairs with the release in Drop, so a holder that reads 1 also sees what former holders
// did before letting go.
int32_t PString::GetReferenceCount() const { return entry_ ? entry_->count.load(std::memory_order_acquire) : 0; }

int PString::Compare(const PString& other) const {
    if (entry_ == other.entry_) return 0;
    if (!entry_) return -1;
    if (!other.entry_) return 1;
    const size_t n = entry_->length < other.entry_->length ? entry_->length : other.entry_->length;
    int c = std::memcmp(entry_->bytes, other.entry_->bytes, n);
    if (c != 0) return c;
    return entry_->length < other.entry_->length ? -1 : (entry_->length > other.entry_->length ? 1 : 0);
}

void PString::Prefetch(std::string_view text) { internal::Prefetch(text); }

bool PStringCache::Find(std::string_view needle) {
    internal::Shard* shards = internal::Shards();
    for (uint32_t i = 0; i < internal::kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards[i].lock);
        for (const auto& slot : shards[i].slots) {
            InternEntry* e = slot.entry;
            if (!e) continue;
            if (e->count.load(std::memory_order_relaxed) <= 0) continue;
            if (std::string_view(e->bytes, e->length).find(needle) != std::string_view::npos) return true;
        }
    }
    return false;
}

void PStringCache::CollectGarbage() {
    internal::Shard* shards = internal::Shards();
    for (uint32_t i = 0; i < internal::kShards; ++i) {
        internal::Shard& shard = shards[i];
        std::lock_guard<std::mutex> guard(shard.lock);
        // A shard with 20000 entries waits for 2500 falls, one with 4000 for the floor of 1024.
        const size_t threshold = std::max<size_t>(1024, shard.used / 8);
        if (shard.fallenToZero < threshold) continue;
        size_t kept = 0;
        for (auto& slot : shard.slots) {
            InternEntry* e = slot.entry;
            if (!e) continue;
            if (e->count.load(std::memory_order_acquire) == 0) {
                internal::DeleteEntry(e);
                // A hole in a probe chain would hide entries placed beyond it, so the table must
                // be rebuilt before the lock is released.
                slot = internal::Shard::Slot{};
            } else {
                ++kept;
            }
        }
        shard.used = kept;
        // Finds the smallest power of two, from 64 up, that can take one more entry without
        // growing: 100 kept entries need 202, so 256 slots.
        size_t capacity = 64;
        while (capacity < kept * 2 + 2) capacity *= 2;
        shard.Rebuild(capacity);
        shard.fallenToZero = 0;
    }
}

// Shards are locked one after another, so the sum is not a snapshot of one moment, and entries at
// zero are included until swept.
size_t PStringCache::EntryCount() {
    internal::Shard* shards = internal::Shards();
    size_t n = 0;
    for (uint32_t i = 0; i < internal::kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards[i].lock);
        n += shards[i].used;
    }
    return n;
}

} // namespace Vex
