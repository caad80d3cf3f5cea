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
// No lock of its own: callers hold the database lock (exclusive for changes).
#include <cstdint>
#include <memory_resource>
#include <set>

#include "core/containers/intrusive_hash_table.h"
#include "core/kuid/kuid.h"
#include "core/soup/kuid_collection.h"

class TStream;

class QDBDependencyTable {
public:
    static constexpr int32_t kBuckets = 8191;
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
    struct ByKuid {
        bool operator()(const DependencyInfo* a, const DependencyInfo* b) const {
            return a->kuid < b->kuid;
        }
    };
    using NodeSet = std::pmr::set<DependencyInfo*, ByKuid>;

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

    // Calls f(node) for every node in table order.
    template <typename F>
    void ForEachNode(F&& f) {
        Utils::HashTable::Iterator it;
        for (bool ok = table_.Begin(it); ok; ok = table_.Next(it)) f(static_cast<DependencyInfo*>(it.Node()));
    }

private:
    // The record bits of one asset from its node's sets.
    void UpdateRecordBits(const DependencyInfo& node);
    bool SetsAreMirrored();

    Utils::HashTable table_;
    // The sets' tree nodes come from one pool, given back whole when the table is emptied.
    std::pmr::unsynchronized_pool_resource pool_;
};

// The process-wide table; emptied when the process ends normally.
QDBDependencyTable& GetDependencyTable();
