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
    // The same for the symbol just decoded along path (path[0] the root, path[depth] its
    // leaf): the walk up follows the recorded nodes, whose frequencies do not depend on
    // each other, until an exchange leaves the path.
    void UpdateAlong(int symbol, const int32_t* path, int depth);

    int Root() const { return root_; }
    int Leaves() const { return leaves_; }
    // A node's link: the index of its first child, or Nodes() + symbol for a leaf.
    int32_t Link(int node) const { return link_[node]; }
    int Nodes() const { return nodes_; }
    const int32_t* Links() const { return link_.data(); }
    uint32_t Frequency(int node) const { return freq_[node]; }
    int32_t Parent(int node) const { return parent_[node]; }
    int32_t LeafOf(int symbol) const { return parent_[nodes_ + symbol]; }

    // True when the nodes are in frequency order, every internal node's frequency is the
    // sum of its children's, first children stand at even indexes and every link is mutual.
    bool Consistent() const;

private:
    // Counts one more occurrence at node i and its ancestors, then at the root.
    void Climb(int i);
    void Rebuild();
    // Points the children of an internal node, or the symbol entry of a leaf, back at it.
    void Attach(int node) {
        int32_t v = link_[node];
        parent_[v] = node;
        parent_[v + (v < nodes_)] = node;
    }

    int leaves_ = 0;
    int nodes_ = 0;
    int root_ = 0;
    std::array<uint32_t, kMaxNodes + 1> freq_{};
    // The parent of each node, followed by the leaf index of each symbol.
    std::array<int32_t, kMaxNodes + kMaxLeaves> parent_{};
    std::array<int32_t, kMaxNodes> link_{};
};

inline void LZSSTree::UpdateAlong(int symbol, const int32_t* path, int depth) {
    if (freq_[root_] > kRebuildAbove) {
        Update(symbol);
        return;
    }
    for (int d = depth; d > 0; --d) {
        const int i = path[d];
        const uint32_t k = ++freq_[i];
        if (k > freq_[i + 1]) {
            --freq_[i];
            Climb(i);
            return;
        }
    }
    ++freq_[root_];
}

inline void LZSSTree::Update(int symbol) {
    if (freq_[root_] > kRebuildAbove) Rebuild();
    Climb(parent_[nodes_ + symbol]);
}

inline void LZSSTree::Climb(int i) {
    while (i != root_) {
        uint32_t k = ++freq_[i];
        if (k > freq_[i + 1]) {
            // Move the node past the run of nodes that now have a smaller frequency.
            int last = i + 1;
            while (freq_[last + 1] < k) ++last;
            std::swap(freq_[i], freq_[last]);
            std::swap(link_[i], link_[last]);
            Attach(i);
            Attach(last);
            i = last;
        }
        i = parent_[i];
    }
    ++freq_[root_];
}

} // namespace Vex
