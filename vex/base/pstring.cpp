#include "vex/base/pstring.h"

#include "vex/base/hash.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Vex {
namespace internal {

struct InternEntry {
    std::atomic<int32_t> count{0};
    uint64_t hash = 0;
    uint32_t shard = 0;
    size_t length = 0;
    char* bytes = nullptr;
};

namespace {

constexpr uint32_t kShards = 64;

struct Shard {
    std::mutex lock;
    std::unordered_multimap<uint64_t, InternEntry*> entries;
    size_t fallenToZero = 0;
};

// Never destroyed: the process ends with _exit, and static users may outlive main.
Shard* Shards() {
    static Shard* shards = new Shard[kShards];
    return shards;
}

InternEntry* Intern(std::string_view text) {
    const uint64_t h = Fnv1a64(text);
    const uint32_t index = static_cast<uint32_t>(h % kShards);
    Shard& shard = Shards()[index];
    std::lock_guard<std::mutex> guard(shard.lock);
    auto range = shard.entries.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        InternEntry* e = it->second;
        if (e->length == text.size() && std::memcmp(e->bytes, text.data(), text.size()) == 0) {
            e->count.fetch_add(1, std::memory_order_relaxed);
            return e;
        }
    }
    auto* e = new InternEntry;
    e->hash = h;
    e->shard = index;
    e->length = text.size();
    e->bytes = new char[text.size() + 1];
    std::memcpy(e->bytes, text.data(), text.size());
    e->bytes[text.size()] = '\0';
    e->count.store(1, std::memory_order_relaxed);
    shard.entries.emplace(h, e);
    return e;
}

void AddRef(InternEntry* e) {
    if (e) e->count.fetch_add(1, std::memory_order_relaxed);
}

void Drop(InternEntry* e) {
    if (!e) return;
    // Once the count reaches 0 a sweep on another thread may free the entry at any moment,
    // so its shard is read before the decrement.
    const uint32_t index = e->shard;
    if (e->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Shard& shard = Shards()[index];
        std::lock_guard<std::mutex> guard(shard.lock);
        ++shard.fallenToZero;
    }
}

} // namespace
} // namespace internal

using internal::InternEntry;

PString::PString(const char* text) : entry_(text ? internal::Intern(text) : nullptr) {}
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

int PString::Compare(const PString& other) const {
    if (entry_ == other.entry_) return 0;
    if (!entry_) return -1;
    if (!other.entry_) return 1;
    const size_t n = entry_->length < other.entry_->length ? entry_->length : other.entry_->length;
    int c = std::memcmp(entry_->bytes, other.entry_->bytes, n);
    if (c != 0) return c;
    return entry_->length < other.entry_->length ? -1 : (entry_->length > other.entry_->length ? 1 : 0);
}

bool PStringCache::Find(std::string_view needle) {
    internal::Shard* shards = internal::Shards();
    for (uint32_t i = 0; i < internal::kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards[i].lock);
        for (auto& kv : shards[i].entries) {
            InternEntry* e = kv.second;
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
        const size_t threshold = std::max<size_t>(1024, shard.entries.size() / 8);
        if (shard.fallenToZero < threshold) continue;
        for (auto it = shard.entries.begin(); it != shard.entries.end();) {
            InternEntry* e = it->second;
            if (e->count.load(std::memory_order_acquire) == 0) {
                delete[] e->bytes;
                delete e;
                it = shard.entries.erase(it);
            } else {
                ++it;
            }
        }
        shard.fallenToZero = 0;
    }
}

size_t PStringCache::EntryCount() {
    internal::Shard* shards = internal::Shards();
    size_t n = 0;
    for (uint32_t i = 0; i < internal::kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards[i].lock);
        n += shards[i].entries.size();
    }
    return n;
}

} // namespace Vex
