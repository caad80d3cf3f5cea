#pragma once
// QDBDependencyTable: for every asset that requires others or is required by one, both
// directions of that relation, as one intrusive hash table of nodes keyed by KUID. A node's
// requires and requiredBy sets point at other nodes of the same table, ordered by KUID so
// that every walk and every written block is reproducible. The table owns the nodes; a node,
// once made, stays until the whole table is emptied.
//
// Kept by SetAssetDependencies and checked by the block reader: B is in A's requires set
// exactly when A is in B's requiredBy set.
//
// The table starts with 8191 buckets and, so that look-ups stay short in a large library,
// grows (to 2^k - 1 buckets) whenever it holds more than two nodes per bucket. Blocks are
// always written in the order an 8191-bucket table walks, whatever the current size.
//
// No lock of its own: callers hold the database lock (exclusive for changes).
#include <cstdint>
#include <memory_resource>
#include <set>

#include "assetdb/tables/fixed_size_pool.h"

#include "core/containers/intrusive_hash_table.h"
#include "core/kuid/kuid.h"
#include "core/soup/kuid_collection.h"

class TStream;

class QDBDependencyTable {
public:
    static constexpr int32_t kBuckets = 8191;
    static constexpr int32_t kMaxBuckets = 0x3FFFFFFF;
    static constexpr uint16_t kBlockVersion = 1;

    class DependencyInfoBase : public Utils::IHashNode {
    public:
        explicit DependencyInfoBase(const KUID& k) : kuid(k) {}
        // (content id << 5) XOR version XOR user id, unsigned.
        uint32_t Hash() const override;
        // User id, then content id, then version, each unsigned.
        int32_t Compare(const Utils::IHashNode& other) const override;

        KUID kuid;
    };

    class DependencyInfo;

    // An ordered set of nodes of the table, kept by KUID. Each entry carries its node's KUID
    // beside the pointer, so that searching the set never has to visit the nodes. Adding in
    // ascending order (as a block is read) costs constant time per entry.
    class NodeSet {
    public:
        struct Link {
            KUID kuid;
            DependencyInfo* node;
        };
        struct Order {
            bool operator()(const Link& a, const Link& b) const {
                const uint32_t au = static_cast<uint32_t>(a.kuid.userId), bu = static_cast<uint32_t>(b.kuid.userId);
                if (au != bu) return au < bu;
                const uint32_t ac = static_cast<uint32_t>(a.kuid.contentId), bc = static_cast<uint32_t>(b.kuid.contentId);
                if (ac != bc) return ac < bc;
                return static_cast<uint32_t>(a.kuid.version) < static_cast<uint32_t>(b.kuid.version);
            }
        };
        using Links = std::pmr::set<Link, Order>;

        class const_iterator {
        public:
            const_iterator() = default;
            explicit const_iterator(Links::const_iterator it) : it_(it) {}
            DependencyInfo* operator*() const { return it_->node; }
            const_iterator& operator++() {
                ++it_;
                return *this;
            }
            bool operator==(const const_iterator& o) const { return it_ == o.it_; }

        private:
            Links::const_iterator it_;
        };

        explicit NodeSet(std::pmr::memory_resource* memory) : links_(memory) {}

        // False when the node is there already.
        bool insert(DependencyInfo* node);
        void erase(DependencyInfo* node);
        bool contains(const DependencyInfo* node) const;
        void clear() { links_.clear(); }
        bool empty() const { return links_.empty(); }
        size_t size() const { return links_.size(); }
        const_iterator begin() const { return const_iterator(links_.begin()); }
        const_iterator end() const { return const_iterator(links_.end()); }

    private:
        Links links_;
    };

    class DependencyInfo : public DependencyInfoBase {
    public:
        DependencyInfo(const KUID& k, std::pmr::memory_resource* memory)
            : DependencyInfoBase(k), requiresSet(memory), requiredBySet(memory) {}

        NodeSet requiresSet;     // the assets this asset requires
        NodeSet requiredBySet;   // the assets that require this asset
    };

    QDBDependencyTable();
    QDBDependencyTable(const QDBDependencyTable&) = delete;
    QDBDependencyTable& operator=(const QDBDependencyTable&) = delete;
    ~QDBDependencyTable();

    int32_t Count() const { return table_.Count(); }
    int32_t BucketCount() const { return table_.BucketCount(); }

    // The node of that KUID, or null.
    DependencyInfo* FindDependencyInfo(const KUID& kuid);
    // The node of that KUID, made empty and inserted when absent.
    DependencyInfo* FindOrCreateDependencyInfo(const KUID& kuid);

    // Makes the list the asset's requires set, keeps the requiredBy sets in step, and sets
    // the privilege and computed-state bits of the records involved. Nothing for a null KUID.
    void SetAssetDependencies(const KUID& kuid, const KUIDList& dependencies);
    // Appends each KUID of the asset's requires set that the list does not hold yet.
    void GetAssetDependencies(const KUID& kuid, KUIDList& out);
    // For the asset and the KUIDs linked to it through the obsolete map, appends each KUID of
    // their requiredBy sets that the list does not hold yet.
    void CollectDependents(const KUID& kuid, KUIDList& out);

    // u16 version 1, u32 node count, then per node its KUID, u32 r and r KUIDs it requires,
    // u32 b and b KUIDs that require it; nodes in table order.
    void WriteDependencyTable(TStream& stream);
    // Empties the table first. Fails, leaving it empty, on another version, a short read, a
    // count the stream cannot hold or sets that break the two-way invariant.
    bool ReadDependencyTable(TStream& stream);

    // Deletes every node (last bucket first) and sets the count to 0.
    void DeleteAll();

    // Calls f(node) for every node, in the current table's order.
    template <typename F>
    void ForEachNode(F&& f) {
        Utils::HashTable::Iterator it;
        for (bool ok = table_.Begin(it); ok; ok = table_.Next(it)) f(static_cast<DependencyInfo*>(it.Node()));
    }

private:
    // The record bits of one asset from its node's sets.
    void UpdateRecordBits(const DependencyInfo& node);
    bool SetsAreMirrored();
    // Moves every node into a table of the given bucket count.
    void Rehash(int32_t buckets);

    Utils::HashTable table_;
    // The sets' tree nodes come from one pool, given back whole when the table is emptied.
    FixedSizePool pool_;
};

// The process-wide table; emptied when the process ends normally.
QDBDependencyTable& GetDependencyTable();
