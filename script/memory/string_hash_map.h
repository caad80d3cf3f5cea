#pragma once
// Utils::StringHashMap: texts (not copied) to 32-bit values. Each chain is kept in ascending
// unsigned byte order of its keys, so an equal key is refused and a search stops early.
#include <cstdint>

namespace Utils {

class StringHashMap {
public:
    struct Entry {
        const char* key = nullptr;
        int32_t value = 0;
        Entry* next = nullptr;
    };
    struct Iterator {
        Entry** slot = nullptr;
        StringHashMap* map = nullptr;
        int32_t bucket = -1;

        bool IsEnd() const { return slot == nullptr || bucket < 0; }
        Entry* Get() const { return IsEnd() ? nullptr : *slot; }
        // False, with the iterator at the end, when no entry follows.
        bool Next();
    };

    StringHashMap() = default;
    StringHashMap(const StringHashMap&) = delete;
    StringHashMap& operator=(const StringHashMap&) = delete;
    ~StringHashMap() { Free(); }

    // Frees any entries, then makes `buckets` empty buckets; false when they cannot be had.
    bool SetBuckets(int32_t buckets);
    // False, changing nothing, when the key is already present or memory fails.
    bool Insert(const char* key, int32_t value);
    bool Find(const char* key, Iterator& out);
    Iterator Begin();
    // Frees every entry; the buckets stay.
    void Clear();
    // Frees the entries and the bucket array.
    void Free();

    int32_t Count() const { return count_; }
    static uint32_t Hash(const char* key);

private:
    Entry** buckets_ = nullptr;
    int32_t bucketCount_ = 0;
    int32_t count_ = 0;
};

} // namespace Utils
