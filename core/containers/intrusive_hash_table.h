#pragma once
// Utils::HashTable: a hash table whose entries are the objects themselves. Every entry derives
// from Utils::IHashNode, carries the link to the next entry of its chain and supplies its own
// hash and ordering. Chains are kept sorted by Compare, so an insert refuses an entry equal to
// one already present and a search stops at the first entry that sorts after the probe.
// The table only links nodes; their owner creates and deletes them.
#include <cstdint>

namespace Utils {

class IHashNode {
public:
    IHashNode() = default;
    IHashNode(const IHashNode&) = delete;
    IHashNode& operator=(const IHashNode&) = delete;
    virtual ~IHashNode() = default;

    virtual uint32_t Hash() const = 0;
    // Negative: this node sorts before `other`; 0: equal keys; positive: after.
    virtual int32_t Compare(const IHashNode& other) const = 0;

    IHashNode* next = nullptr;   // the next node of the chain, null at its end
};

class HashTable {
public:
    // {the link holding the current node (a bucket slot or a node's next field), table,
    // bucket index}; index -1 is the end.
    struct Iterator {
        IHashNode** link = nullptr;
        HashTable* table = nullptr;
        int32_t bucket = -1;

        bool IsEnd() const { return table == nullptr || bucket < 0; }
        IHashNode* Node() const { return IsEnd() ? nullptr : *link; }
    };

    HashTable() = default;
    explicit HashTable(int32_t bucketCount) { SetBuckets(bucketCount); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable() { Free(); }

    // Gives the table a new, empty bucket array; only when it has none (a new table or one
    // after Free). False otherwise or for a count below 1.
    bool SetBuckets(int32_t bucketCount);

    int32_t BucketCount() const { return bucketCount_; }
    int32_t Count() const { return count_; }
    IHashNode* BucketHead(int32_t i) const { return buckets_[i]; }

    // Links the node into its chain in Compare order. False, linking nothing, when an equal
    // node is present, when the node is null, or when the table has no buckets.
    bool Insert(IHashNode* node);

    // True when a node equal to the probe is present; `out` then holds it (else the end).
    bool Find(const IHashNode& probe, Iterator& out);

    // Walk every node bucket by bucket, each chain in order. False at the end.
    bool Begin(Iterator& out);
    bool Next(Iterator& it);

    // Empties every bucket, frees the bucket array and sets both counts to 0; the nodes are
    // left alone.
    void Free();

    // Deletes every node (last bucket first, each chain from its head) and empties the table;
    // for owners that also own the nodes. The bucket array stays.
    void DeleteNodes();

private:
    IHashNode** buckets_ = nullptr;
    int32_t bucketCount_ = 0;
    int32_t count_ = 0;
};

} // namespace Utils
