/*
 * Links caller-supplied nodes into sorted chains through their own next fields, so inserting
 * allocates nothing. A node's hash modulo the bucket count picks the chain, and Insert and Find
 * then stop at the first node that sorts after theirs. SetBuckets has to supply the array before
 * nodes can be added, and again after Free.
 */
#include "core/containers/intrusive_hash_table.h"

#include <cstring>

#include "core/containers/container_memory.h"

namespace Utils {

bool HashTable::SetBuckets(int32_t bucketCount) {
    if (buckets_ || bucketCount < 1) return false;
    const size_t bytes = sizeof(IHashNode*) * static_cast<size_t>(bucketCount);
    buckets_ = static_cast<IHashNode**>(AllocContainerMemory(bytes));
    std::memset(static_cast<void*>(buckets_), 0, bytes);
    bucketCount_ = bucketCount;
    count_ = 0;
    return true;
}

bool HashTable::Insert(IHashNode* node) {
    // A freed table has no buckets to hash into: refuse rather than divide by zero.
    if (!node || bucketCount_ <= 0) return false;
    // Holding the address of a link instead of a node makes the head, middle and end of a chain
    // one case. With 10 and 50 chained, inserting 30 stops at the next field of 10, which then
    // points to 30, and 30 to 50.
    IHashNode** link = &buckets_[node->Hash() % static_cast<uint32_t>(bucketCount_)];
    while (*link) {
        const int32_t c = node->Compare(**link);
        if (c == 0) return false;
        if (c < 0) break;
        link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
    ++count_;
    return true;
}

bool HashTable::Find(const IHashNode& probe, Iterator& out) {
    out = Iterator();
    if (bucketCount_ <= 0) return false;
    const int32_t bucket = static_cast<int32_t>(probe.Hash() % static_cast<uint32_t>(bucketCount_));
    for (IHashNode** link = &buckets_[bucket]; *link; link = &(*link)->next) {
        const int32_t c = probe.Compare(**link);
        if (c == 0) {
            out = Iterator{link, this, bucket};
            return true;
        }
        if (c < 0) break;
    }
    return false;
}

bool HashTable::Begin(Iterator& out) {
    out = Iterator{nullptr, this, 0};
    if (bucketCount_ <= 0) {
        out.bucket = -1;
        return false;
    }
    out.link = &buckets_[0];
    if (*out.link) return true;
    return Next(out);
}

bool HashTable::Next(Iterator& it) {
    if (it.IsEnd()) return false;
    HashTable* t = it.table;
    // The link can hold null here, because Begin passes on bucket 0 even when that bucket is
    // empty.
    if (*it.link && (*it.link)->next) {
        it.link = &(*it.link)->next;
        return true;
    }
    for (int32_t b = it.bucket + 1; b < t->bucketCount_; ++b) {
        if (t->buckets_[b]) {
            it.bucket = b;
            it.link = &t->buckets_[b];
            return true;
        }
    }
    it.bucket = -1;
    it.link = nullptr;
    return false;
}

void HashTable::Free() {
    if (buckets_) {
        for (int32_t b = bucketCount_ - 1; b >= 0; --b) buckets_[b] = nullptr;
        FreeContainerMemory(buckets_);
    }
    buckets_ = nullptr;
    bucketCount_ = 0;
    count_ = 0;
}

void HashTable::DeleteNodes() {
    for (int32_t b = bucketCount_ - 1; b >= 0; --b) {
        IHashNode* node = buckets_[b];
        while (node) {
            // The link lives inside the node, so it must be read before the delete.
            IHashNode* next = node->next;
            delete node;
            node = next;
        }
        buckets_[b] = nullptr;
    }
    count_ = 0;
}

} // namespace Utils
