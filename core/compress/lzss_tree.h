#pragma once
// The adaptive Huffman tree of the LZSS coder's levels 7 to 9. Encoder and decoder run the
// same procedures on it, so both hold the same tree after every symbol.
#include <array>
#include <cstdint>
#include <utility>

namespace Vex {

class LZSSTree {
public:
    static constexpr int kMaxLeaves = 274;
    static constexpr int kMaxNodes = 2 * kMaxLeaves - 1;
    // The root frequency above which the next update halves the frequencies first.
    static constexpr uint32_t kRebuildAbove = 32767;

    explicit LZSSTree(int leaves = kMaxLeaves) { Reset(leaves); }

    // Leaf i holds symbol i with frequency 1; internal node m + j joins nodes 2j and 2j + 1.
    void Reset(int leaves);

    // The code of a symbol: count bits, the first (root side) bit in bit 0 of bits.
    int Code(int symbol, uint64_t& bits) const {
        int count = 0;
        uint64_t code = 0;
        for (int i = parent_[nodes_ + symbol]; i != root_; i = parent_[i]) {
            code = (code << 1) | static_cast<uint64_t>(i & 1);
            ++count;
        }
        bits = code;
        return count;
    }

    // Counts one more occurrence of the symbol, keeping the nodes ordered by frequency.
    void Update(int symbol);

    // Decoding by table, for the decoder's trees: the first kLookupBits bits of a code lead
    // to entry.node after entry.bits of them (fewer when a leaf comes first). Exchanges of
    // nodes less than kLookupBits deep refresh the table.
    static constexpr int kLookupBits = 8;
    struct Entry {
        uint16_t node;
        uint16_t bits;
        // Where the path to the node is kept for the update.
        uint16_t place;
    };
    void EnableLookup() {
        lookup_ = true;
        FillAll();
    }
    Entry Lookup(uint32_t bits) const { return entry_[bits]; }
    // Counts the symbol just decoded through entry, with the nodes below the entry's node
    // in path[entry.bits + 1] to path[depth].
    void UpdateDecoded(int symbol, Entry entry, const int32_t* path, int depth);

    int Root() const { return root_; }
    // A node's link: the index of its first child, or Nodes() + symbol for a leaf.
    int32_t Link(int node) const { return link_[node]; }
    int Nodes() const { return nodes_; }
    const int32_t* Links() const { return link_.data(); }
    uint32_t Frequency(int node) const { return freq_[node]; }
    int32_t LeafOf(int symbol) const { return parent_[nodes_ + symbol]; }

    // True when the nodes are in frequency order, every internal node's frequency is the
    // sum of its children's, first children stand at even indexes and every link is mutual.
    bool Consistent() const;

private:
    // Counts one more occurrence at node i and its ancestors, then at the root.
    void Climb(int i);
    // Counts one more use of node i when that keeps the frequencies sorted; otherwise leaves
    // it and climbs from i with exchanges. True when it climbed (the update is then done).
    bool BumpOrClimb(int i);
    void Rebuild();
    // Exchanges the subtrees at nodes a and b, keeping the table when there is one.
    void Exchange(int a, int b);
    // The same when the table's part of the tree changes shape.
    void ExchangeInTable(int a, int b);
    // Enters node (depth bits deep along the code prefix) and what lies below it in the
    // table, down to kLookupBits.
    void Fill(int node, int depth, uint32_t prefix, uint32_t place);
    // Marks node and its descendants inside the table as no longer there.
    void Unfill(int node);
    void FillAll();
    // Points the children of an internal node, or the symbol entry of a leaf, back at it.
    void Attach(int node) {
        int32_t v = link_[node];
        parent_[v] = node;
        parent_[v + (v < nodes_)] = node;
    }

    int leaves_ = 0;
    int nodes_ = 0;
    int root_ = 0;
    // Guards above the root keep the order search inside the array.
    static constexpr int kGuards = 9;
    std::array<uint32_t, kMaxNodes + kGuards> freq_{};
    // The parent of each node, followed by the leaf index of each symbol.
    std::array<int32_t, kMaxNodes + kMaxLeaves> parent_{};
    std::array<int32_t, kMaxNodes> link_{};

    bool lookup_ = false;
    std::array<Entry, 1 << kLookupBits> entry_{};
    // The node of each code prefix of up to kLookupBits bits, as in a heap: the root at 1,
    // the children of place h at 2h and 2h + 1, so the path back up halves the place.
    std::array<uint16_t, 2 << kLookupBits> heap_{};
    // For nodes less than kLookupBits deep, their depth + 1, code prefix and heap place; a
    // zero depth for others.
    std::array<uint8_t, kMaxNodes> zone_{};
    std::array<uint16_t, kMaxNodes> prefix_{};
    std::array<uint16_t, kMaxNodes> place_{};
};

inline bool LZSSTree::BumpOrClimb(int i) {
    const uint32_t k = ++freq_[i];
    if (k <= freq_[i + 1]) return false;
    --freq_[i];
    Climb(i);
    return true;
}

inline void LZSSTree::UpdateDecoded(int symbol, Entry entry, const int32_t* path, int depth) {
    if (freq_[root_] > kRebuildAbove) {
        Update(symbol);
        return;
    }
    for (int d = depth; d > entry.bits; --d) {
        if (BumpOrClimb(path[d])) return;
    }
    for (uint32_t h = entry.place; h > 1; h >>= 1) {
        if (BumpOrClimb(heap_[h])) return;
    }
    ++freq_[root_];
}

inline void LZSSTree::Update(int symbol) {
    if (freq_[root_] > kRebuildAbove) Rebuild();
    Climb(parent_[nodes_ + symbol]);
}

inline void LZSSTree::Exchange(int a, int b) {
    const int32_t la = link_[a];
    const int32_t lb = link_[b];
    if (la < nodes_ || lb < nodes_) {
        // The table holds places, so only a change of shape inside it touches it.
        if (lookup_ && (zone_[a] | zone_[b])) {
            ExchangeInTable(a, b);
            return;
        }
        std::swap(freq_[a], freq_[b]);
        link_[a] = lb;
        link_[b] = la;
        Attach(a);
        Attach(b);
        return;
    }
    // Two leaves exchange their symbols.
    std::swap(freq_[a], freq_[b]);
    link_[a] = lb;
    link_[b] = la;
    parent_[lb] = a;
    parent_[la] = b;
}

inline void LZSSTree::Climb(int i) {
    while (i != root_) {
        uint32_t k = ++freq_[i];
        if (k > freq_[i + 1]) {
            // Move the node past the run of nodes that now have a smaller frequency. The
            // order makes the count of smaller ones among the next eight the run's length
            // there, which saves a branch per node.
            int last = i + 1;
            for (;;) {
                int n = 0;
                for (int t = 1; t <= 8; ++t) n += freq_[last + t] < k;
                last += n;
                if (n < 8) break;
            }
            Exchange(i, last);
            i = last;
        }
        i = parent_[i];
    }
    ++freq_[root_];
}

} // namespace Vex
