#pragma once
// KuidHashTable: a hash table of record pointers keyed by a KUID kept inside each record.
// Each bucket is a BlockList<R*, 13>; the bucket of a key is
//     (user id XOR (content id << 5) XOR version) as unsigned 32 bits, modulo the bucket count,
// and the bucket counts are fixed (97 and 4093) because walks in bucket order reach files and
// output. The table does not own its records and takes no lock.
#include <cstdint>
#include <new>

#include "core/containers/block_list.h"
#include "core/containers/container_memory.h"
#include "core/kuid/kuid.h"

// Reads a table's key from a KUID member of its records, e.g. KuidMember<&AssetRecord::kuid>.
template <auto Member>
struct KuidMember {
    template <typename R>
    const KUID& operator()(const R* record) const { return record->*Member; }
};

// A record of the obsolete and replacement maps: an obsolete KUID, its direct replacement and
// its final replacement, all null until filled. One table of a map is keyed by the obsolete
// KUID and one by the final replacement; both insert grouped.
struct ObsoleteMapRecord {
    KUID obsolete;
    KUID replacement;
    KUID finalReplacement;
};

template <typename R, typename KeyOf>
class KuidHashTable {
public:
    static constexpr int32_t kSmallBucketCount = 97;
    static constexpr int32_t kLargeBucketCount = 4093;
    using Bucket = BlockList<R*, 13>;

    static uint32_t BucketOf(const KUID& key, int32_t bucketCount) {
        const uint32_t h = static_cast<uint32_t>(key.userId) ^
                           (static_cast<uint32_t>(key.contentId) << 5) ^
                           static_cast<uint32_t>(key.version);
        return h % static_cast<uint32_t>(bucketCount);
    }

    // {table, bucket index, position in the bucket's list}; a null item is the end.
    class Iterator {
    public:
        Iterator() = default;
        bool IsEnd() const { return it_.IsEnd(); }
        R* Get() const { return it_.IsEnd() ? nullptr : *it_; }
        R* operator*() const { return Get(); }
        R* operator->() const { return Get(); }
        int32_t BucketIndex() const { return bucket_; }
        bool operator==(const Iterator& o) const { return it_ == o.it_; }

        // The next record of the bucket, else the first record of the next non-empty bucket.
        Iterator& Next() {
            if (it_.IsEnd()) return *this;
            it_.Next();
            if (it_.IsEnd()) *this = table_->SeekBucket(bucket_ + 1);
            return *this;
        }
        Iterator& operator++() { return Next(); }

    private:
        friend class KuidHashTable;
        Iterator(const KuidHashTable* table, int32_t bucket, typename Bucket::Iterator it)
            : table_(table), bucket_(bucket), it_(it) {}

        const KuidHashTable* table_ = nullptr;
        int32_t bucket_ = 0;
        typename Bucket::Iterator it_;
    };

    explicit KuidHashTable(int32_t bucketCount) : bucketCount_(bucketCount > 0 ? bucketCount : 1) {
        void* memory = AllocContainerMemory(sizeof(Bucket) * static_cast<size_t>(bucketCount_));
        buckets_ = static_cast<Bucket*>(memory);
        for (int32_t i = 0; i < bucketCount_; ++i) new (&buckets_[i]) Bucket();
    }
    KuidHashTable(const KuidHashTable&) = delete;
    KuidHashTable& operator=(const KuidHashTable&) = delete;
    ~KuidHashTable() {
        for (int32_t i = 0; i < bucketCount_; ++i) buckets_[i].~Bucket();
        FreeContainerMemory(buckets_);
    }

    int32_t Count() const { return count_; }
    int32_t BucketCount() const { return bucketCount_; }
    const Bucket& GetBucket(int32_t i) const { return buckets_[i]; }

    // Pushes the record to the back of its key's bucket; equal keys are not checked.
    Iterator Insert(R* record) {
        const int32_t b = BucketIndexOf(KeyOf()(record));
        R** item = buckets_[b].PushBack(record);
        ++count_;
        return Iterator(this, b, typename Bucket::Iterator(item, &buckets_[b],
                                                           buckets_[b].FirstBlock()->prev));
    }

    // Inserts the record before the first record of its bucket with an equal key, or at the
    // back when there is none: a newer record comes before older ones of the same key, and
    // records of one key stand together.
    Iterator InsertGrouped(R* record) {
        const KUID& key = KeyOf()(record);
        const int32_t b = BucketIndexOf(key);
        Bucket& bucket = buckets_[b];
        typename Bucket::Iterator it = bucket.Begin();
        while (!it.IsEnd() && !(KeyOf()(*it) == key)) it.Next();
        it = bucket.InsertBefore(it, record);
        ++count_;
        return Iterator(this, b, it);
    }

    // The first record of the key's bucket whose key equals `key`, else the end.
    Iterator Find(const KUID& key) const {
        const int32_t b = BucketIndexOf(key);
        for (typename Bucket::Iterator it = buckets_[b].Begin(); !it.IsEnd(); it.Next()) {
            if (KeyOf()(*it) == key) return Iterator(this, b, it);
        }
        return End();
    }
    R* FindRecord(const KUID& key) const { return Find(key).Get(); }

    // Ordered erase in the bucket; returns the next record of that bucket, else the first
    // record of the next non-empty bucket, else the end.
    Iterator Erase(Iterator it) {
        if (it.IsEnd()) return End();
        const int32_t b = it.bucket_;
        typename Bucket::Iterator next = buckets_[b].Erase(it.it_);
        --count_;
        if (!next.IsEnd()) return Iterator(this, b, next);
        return SeekBucket(b + 1);
    }

    // Erases this very record (found by its key's bucket and its pointer). False when absent.
    bool EraseRecord(const R* record) {
        const int32_t b = BucketIndexOf(KeyOf()(record));
        for (typename Bucket::Iterator it = buckets_[b].Begin(); !it.IsEnd(); it.Next()) {
            if (*it == record) {
                buckets_[b].Erase(it);
                --count_;
                return true;
            }
        }
        return false;
    }

    // Empties every bucket; the records are not freed.
    void Clear() {
        for (int32_t i = 0; i < bucketCount_; ++i) buckets_[i].Clear();
        count_ = 0;
    }

    // The first record of bucket i or of the next non-empty bucket after it, else the end.
    Iterator SeekBucket(int32_t i) const {
        for (; i >= 0 && i < bucketCount_; ++i) {
            if (!buckets_[i].IsEmpty()) return Iterator(this, i, buckets_[i].Begin());
        }
        return End();
    }
    Iterator Begin() const { return SeekBucket(0); }
    Iterator End() const { return Iterator(this, 0, typename Bucket::Iterator()); }
    Iterator begin() const { return Begin(); }
    Iterator end() const { return End(); }

private:
    int32_t BucketIndexOf(const KUID& key) const {
        return static_cast<int32_t>(BucketOf(key, bucketCount_));
    }

    Bucket* buckets_ = nullptr;
    int32_t count_ = 0;
    int32_t bucketCount_ = 0;
};
