/*
 * Keeps a graph of assets whose two directions are changed together. SetAssetDependencies unlinks
 * a node from its old targets, links it to the new ones and copies the outcome into the bits of
 * the index records; the two queries append KUIDs to the caller's list through DistinctAppender.
 * Reading rebuilds the nodes and both sets from a block and keeps them only if SetsAreMirrored
 * agrees. Nodes hold plain pointers to each other, so they are deleted all together, and growing
 * the table moves the same nodes and makes no copies.
 */
#include "assetdb/tables/dependency_table.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/block_reader.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/streams/stream.h"

namespace {

// The least bytes of one stored node: its KUID and two empty counts.
constexpr uint64_t kMinNodeBytes = 16;
constexpr uint64_t kKuidBytes = 8;

QDBDependencyTable gDependencyTable;

// Serves only the duplicate check of DistinctAppender. The table uses DependencyInfoBase::Hash,
// which also decides the order of written blocks, so this formula has no effect on a file.
struct KuidHash {
    size_t operator()(const KUID& k) const {
        return (static_cast<size_t>(static_cast<uint32_t>(k.userId)) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<size_t>(static_cast<uint32_t>(k.contentId)) << 7) ^
               static_cast<size_t>(static_cast<uint32_t>(k.version));
    }
};

// Appends the KUIDs of the set's nodes that the list does not hold yet. A set holds each
// node once, so into an empty list everything goes without checks.
class DistinctAppender {
public:
    explicit DistinctAppender(KUIDList& out) : out_(out), checked_(!out.IsEmpty()) {
        if (checked_) {
            for (const KUID& k : out) seen_.insert(k);
        }
    }
    // Into an empty list, a first set of 1 and 2 goes unchecked and then fills seen_; of a second
    // set of 2 and 3 only 3 is added.
    void Append(const QDBDependencyTable::NodeSet& nodes) {
        for (const QDBDependencyTable::DependencyInfo* node : nodes) {
            if (checked_ && !seen_.insert(node->kuid).second) continue;
            out_.PushBack(node->kuid);
        }
        // From the second set on the list may already hold what comes next.
        if (!checked_) {
            checked_ = true;
            for (const KUID& k : out_) seen_.insert(k);
        }
    }

private:
    KUIDList& out_;
    bool checked_;
    std::unordered_set<KUID, KuidHash> seen_;
};

// Low byte first on every machine, as BlockReader::ReadU16 expects: version 1 goes out as 01 00.
void WriteU16(TStream& stream, uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    stream.Write(b, 2);
}

void WriteSet(TStream& stream, const QDBDependencyTable::NodeSet& nodes) {
    stream.WriteInt32(static_cast<uint32_t>(nodes.size()));
    for (const QDBDependencyTable::DependencyInfo* node : nodes) node->kuid.Write(stream);
}

} // namespace

QDBDependencyTable& GetDependencyTable() { return gDependencyTable; }

uint32_t QDBDependencyTable::DependencyInfoBase::Hash() const {
    return (static_cast<uint32_t>(kuid.contentId) << 5) ^ static_cast<uint32_t>(kuid.version) ^
           static_cast<uint32_t>(kuid.userId);
}

int32_t QDBDependencyTable::DependencyInfoBase::Compare(const Utils::IHashNode& other) const {
    const KUID& o = static_cast<const DependencyInfoBase&>(other).kuid;
    if (kuid < o) return -1;
    if (o < kuid) return 1;
    return 0;
}

bool QDBDependencyTable::NodeSet::insert(DependencyInfo* node) {
    const Link link{node->kuid, node};
    // If the last entry sorts before the new one, the new one belongs at the end and the hint
    // spares the search. An equal last entry fails this test and reaches the plain insert, which
    // returns false for it.
    if (!links_.empty() && Order()(*links_.rbegin(), link)) {
        links_.emplace_hint(links_.end(), link);
        return true;
    }
    return links_.insert(link).second;
}

void QDBDependencyTable::NodeSet::erase(DependencyInfo* node) { links_.erase(Link{node->kuid, node}); }

bool QDBDependencyTable::NodeSet::contains(const DependencyInfo* node) const {
    // Order looks at KUIDs alone, so the search key needs no pointer. The pointer found is
    // compared afterwards, so another node object with the same KUID does not count as contained.
    auto it = links_.find(Link{node->kuid, nullptr});
    return it != links_.end() && it->node == node;
}

QDBDependencyTable::QDBDependencyTable() { table_.SetBuckets(kBuckets); }

QDBDependencyTable::~QDBDependencyTable() {
    // pool_ is declared after table_ and so is destroyed before it. The nodes, whose sets draw on
    // the pool, have to go here while it still exists.
    DeleteAll();
    table_.Free();
}

QDBDependencyTable::DependencyInfo* QDBDependencyTable::FindDependencyInfo(const KUID& kuid) {
    // A bare key is enough to search with, as Hash and Compare use only the KUID.
    const DependencyInfoBase probe(kuid);
    Utils::HashTable::Iterator it;
    if (!table_.Find(probe, it)) return nullptr;
    return static_cast<DependencyInfo*>(it.Node());
}

QDBDependencyTable::DependencyInfo* QDBDependencyTable::FindOrCreateDependencyInfo(const KUID& kuid) {
    if (DependencyInfo* node = FindDependencyInfo(kuid)) return node;
    // Checked before the new node goes in: with 8191 buckets and 16382 nodes held, 16382 / 2
    // reaches 8191 and the table grows to 16383 buckets.
    if (table_.Count() / 2 >= table_.BucketCount() && table_.BucketCount() < kMaxBuckets) {
        Rehash(table_.BucketCount() * 2 + 1);
    }
    auto* node = new DependencyInfo(kuid, &pool_);
    table_.Insert(node);
    return node;
}

void QDBDependencyTable::UpdateRecordBits(const DependencyInfo& node) {
    QDBIndexAccess* index = GetIndexAccess();
    // Without an index the graph is still kept; only the record bits are left out.
    if (!index) return;
    if (QDBAssetRecord* record = index->FindRecord(node.kuid)) {
        record->privilegeFlags.Assign(kPrivRequiresOthers, !node.requiresSet.empty());
        record->privilegeFlags.Assign(kPrivRequiredByOthers, !node.requiredBySet.empty());
        if (node.requiresSet.empty()) {
            // Nothing required: neither missing nor faulty dependencies, both known.
            record->statusFlags.Clear(kStatusMissingDeps | kStatusFaultyDeps);
            record->statusFlags.Set(kStatusMissingKnown | kStatusFaultyKnown);
        }
    }
    // Noted even when the index has no record for this KUID.
    index->NoteIndexChanged(kIndexChangedDependencyStates);
}

void QDBDependencyTable::SetAssetDependencies(const KUID& kuid, const KUIDList& dependencies) {
    if (kuid.IsNull()) return;
    DependencyInfo* node = FindDependencyInfo(kuid);
    if (node) {
        // The dropped dependencies' records keep their bits.
        for (DependencyInfo* required : node->requiresSet) required->requiredBySet.erase(node);
        // The back links had to go first, because this set is the only list of the nodes that hold
        // them.
        node->requiresSet.clear();
    } else {
        node = FindOrCreateDependencyInfo(kuid);
    }
    for (const KUID& dependency : dependencies) {
        DependencyInfo* required = FindOrCreateDependencyInfo(dependency);
        // A dependency listed twice changes nothing the second time, since both sets refuse a node
        // they hold. An asset that lists itself ends up in both of its own sets.
        node->requiresSet.insert(required);
        required->requiredBySet.insert(node);
        UpdateRecordBits(*required);
    }
    // Done once the requires set is complete. For an empty list this is the only update, and it
    // marks both dependency states as known.
    UpdateRecordBits(*node);
}

void QDBDependencyTable::GetAssetDependencies(const KUID& kuid, KUIDList& out) {
    if (kuid.IsNull()) return;
    const DependencyInfo* node = FindDependencyInfo(kuid);
    if (!node) return;
    DistinctAppender(out).Append(node->requiresSet);
}

void QDBDependencyTable::CollectDependents(const KUID& kuid, KUIDList& out) {
    if (kuid.IsNull()) return;
    KUIDList links;
    ListObsoleteLinks(kuid, links);
    // One appender serves all the links, so an asset that requires both an old KUID and its
    // replacement is appended once.
    DistinctAppender appender(out);
    for (const KUID& link : links) {
        if (const DependencyInfo* node = FindDependencyInfo(link)) appender.Append(node->requiredBySet);
    }
}

// The nodes keep their addresses, so the pointers in the sets, and the node pointers that
// SetAssetDependencies and the block reader hold while they add others, stay valid.
void QDBDependencyTable::Rehash(int32_t buckets) {
    // Gathered before anything moves, because inserting a node rewrites the next link that the
    // walk follows.
    std::vector<DependencyInfo*> nodes;
    nodes.reserve(static_cast<size_t>(table_.Count()));
    ForEachNode([&](DependencyInfo* node) { nodes.push_back(node); });
    table_.Free();
    table_.SetBuckets(buckets);
    for (DependencyInfo* node : nodes) {
        node->next = nullptr;
        table_.Insert(node);
    }
}

void QDBDependencyTable::WriteDependencyTable(TStream& stream) {
    WriteU16(stream, kBlockVersion);
    stream.WriteInt32(static_cast<uint32_t>(table_.Count()));
    auto write = [&](const DependencyInfo* node) {
        node->kuid.Write(stream);
        WriteSet(stream, node->requiresSet);
        WriteSet(stream, node->requiredBySet);
    };
    // At this size the table's own walk is already the order wanted, so no sorting is needed.
    if (table_.BucketCount() == kBuckets) {
        ForEachNode(write);
        return;
    }
    // The walk of an 8191-bucket table: bucket by bucket, each chain in KUID order.
    std::vector<std::pair<uint32_t, DependencyInfo*>> nodes;
    nodes.reserve(static_cast<size_t>(table_.Count()));
    // The bucket is worked out for 8191 whatever the present size: a node of hash 8200 counts as
    // bucket 9.
    ForEachNode([&](DependencyInfo* node) { nodes.emplace_back(node->Hash() % kBuckets, node); });
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->kuid < b.second->kuid;
    });
    for (const auto& [bucket, node] : nodes) write(node);
}

bool QDBDependencyTable::ReadDependencyTable(TStream& stream) {
    DeleteAll();
    BlockReader in(stream);
    uint16_t version = 0;
    uint32_t count = 0;
    bool ok = in.ReadU16(version) && version == kBlockVersion && in.ReadU32(count) &&
              in.CanHold(count, kMinNodeBytes);
    for (uint32_t i = 0; ok && i < count; ++i) {
        KUID kuid;
        uint32_t n = 0;
        ok = in.ReadKuid(kuid);
        if (!ok) break;
        // The node may exist already, made when an earlier node's set named it. Sets may likewise
        // name nodes whose own entry comes later in the block.
        DependencyInfo* node = FindOrCreateDependencyInfo(kuid);
        for (NodeSet* set : {&node->requiresSet, &node->requiredBySet}) {
            ok = in.ReadU32(n) && in.CanHold(n, kKuidBytes);
            for (uint32_t j = 0; ok && j < n; ++j) {
                KUID other;
                ok = in.ReadKuid(other);
                if (ok) set->insert(FindOrCreateDependencyInfo(other));
            }
            if (!ok) break;
        }
    }
    // This also catches a KUID that a set names but that has no entry of its own: its sets stay
    // empty, so the link has no mirror.
    if (ok && !SetsAreMirrored()) ok = false;
    if (!ok) DeleteAll();
    return ok;
}

bool QDBDependencyTable::SetsAreMirrored() {
    // Every requires entry must have its mirror; with as many requiredBy entries in all as
    // requires entries, every requiredBy entry then has its mirror too (sets hold no twins).
    bool mirrored = true;
    uint64_t requiresEntries = 0, requiredByEntries = 0;
    ForEachNode([&](DependencyInfo* node) {
        requiresEntries += node->requiresSet.size();
        requiredByEntries += node->requiredBySet.size();
        if (!mirrored) return;
        for (DependencyInfo* required : node->requiresSet) {
            if (!required->requiredBySet.contains(node)) mirrored = false;
        }
    });
    // If 1 requires 2, and 2 lists both 1 and 3 as requiring it while 3 requires nothing, every
    // requires entry has its mirror, but the totals are 1 and 2 and the block is refused.
    return mirrored && requiresEntries == requiredByEntries;
}

void QDBDependencyTable::DeleteAll() {
    table_.DeleteNodes();
    // Only after the nodes are gone, since their sets hand memory back to the pool as they are
    // destroyed.
    pool_.Release();
    // A grown table returns to its first size, so what is read or added next starts from the same
    // bucket count as in a new table.
    if (table_.BucketCount() != kBuckets) {
        table_.Free();
        table_.SetBuckets(kBuckets);
    }
}
