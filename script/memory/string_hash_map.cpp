/*
 * Keeps entries in hash chains over a bucket array whose size stays as SetBuckets made it. Until
 * that call succeeds, Insert and Find answer false. The map holds the callers' key pointers, so
 * the key texts must outlive their entries. An iterator points at the link that leads to its
 * entry, not at the entry itself, so it must not be used after Clear or Free.
 */
#include "script/memory/string_hash_map.h"

#include <cstring>

#include "script/memory/compiler_alloc.h"

namespace Utils {

uint32_t StringHashMap::Hash(const char* key) {
    uint32_t h = 0;
    // Bytes are sign-extended, so one of 0x80 or above lowers the sum; "ab" gives 97 * 3 + 98 =
    // 389.
    for (const char* p = key; *p; ++p) h = h * 3u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return h;
}

bool StringHashMap::SetBuckets(int32_t buckets) {
    Free();
    if (buckets <= 0) return false;
    buckets_ = static_cast<Entry**>(TryAlloc(sizeof(Entry*) * static_cast<size_t>(buckets)));
    if (!buckets_) return false;
    std::memset(buckets_, 0, sizeof(Entry*) * static_cast<size_t>(buckets));
    bucketCount_ = buckets;
    return true;
}

bool StringHashMap::Insert(const char* key, int32_t value) {
    if (!buckets_ || !key) return false;
    // Walking the address of the link makes insertion at the head, middle or end the same single
    // write.
    Entry** slot = &buckets_[Hash(key) % static_cast<uint32_t>(bucketCount_)];
    while (*slot) {
        const int order = std::strcmp((*slot)->key, key);   // strcmp compares as unsigned bytes
        if (order == 0) return false;
        if (order > 0) break;
        slot = &(*slot)->next;
    }
    Entry* entry = static_cast<Entry*>(TryAlloc(sizeof(Entry)));
    if (!entry) return false;
    *entry = Entry{key, value, *slot};
    *slot = entry;
    ++count_;
    return true;
}

bool StringHashMap::Find(const char* key, Iterator& out) {
    // Reset first, so a failed search leaves the iterator at its end.
    out = Iterator{};
    if (!buckets_ || !key) return false;
    const int32_t bucket = static_cast<int32_t>(Hash(key) % static_cast<uint32_t>(bucketCount_));
    for (Entry** slot = &buckets_[bucket]; *slot; slot = &(*slot)->next) {
        const int order = std::strcmp((*slot)->key, key);
        if (order > 0) break;
        if (order == 0) {
            out = Iterator{slot, this, bucket};
            return true;
        }
    }
    return false;
}

StringHashMap::Iterator StringHashMap::Begin() {
    for (int32_t b = 0; b < bucketCount_; ++b)
        if (buckets_[b]) return Iterator{&buckets_[b], this, b};
    return Iterator{nullptr, this, -1};
}

bool StringHashMap::Iterator::Next() {
    if (IsEnd()) return false;
    Entry* entry = *slot;
    if (entry->next) {
        slot = &entry->next;
        return true;
    }
    for (int32_t b = bucket + 1; b < map->bucketCount_; ++b) {
        if (map->buckets_[b]) {
            slot = &map->buckets_[b];
            bucket = b;
            return true;
        }
    }
    slot = nullptr;
    bucket = -1;
    return false;
}

void StringHashMap::Clear() {
    for (int32_t b = 0; b < bucketCount_; ++b) {
        Entry* e = buckets_[b];
        while (e) {
            // Read before the entry is released, since the link lies inside it.
            Entry* next = e->next;
            ReleaseMemory(e);
            e = next;
        }
        buckets_[b] = nullptr;
    }
    count_ = 0;
}

void StringHashMap::Free() {
    // Clear walks the bucket array, so it must run before the array is released.
    Clear();
    ReleaseMemory(buckets_);
    buckets_ = nullptr;
    bucketCount_ = 0;
}

} // namespace Utils
