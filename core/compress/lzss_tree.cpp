/*
 * Builds the starting Huffman tree, shrinks its frequencies when they grow too large, and keeps
 * the decoder's lookup table in step with its shape. Nodes lie in arrays sorted by frequency with
 * siblings side by side; a link below nodes_ is a first child, a higher one a leaf's symbol, and
 * parent_ holds the way back. Update calls Rebuild before it counts, and Exchange hands over to
 * ExchangeInTable when a change of shape touches the table. Whatever moves a node must therefore
 * repair parent_ first and the table after it.
 */
#include "core/compress/lzss_tree.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace Vex {

// With 4 leaves there are 7 nodes: leaves 0 to 3, node 4 joining 0 and 1, node 5 joining 2 and 3,
// and the root 6 with frequency 4. The count must not exceed kMaxLeaves, which sizes the arrays.
void LZSSTree::Reset(int leaves) {
    leaves_ = leaves;
    nodes_ = 2 * leaves - 1;
    root_ = nodes_ - 1;
    for (int i = 0; i < leaves; ++i) {
        freq_[i] = 1;
        link_[i] = nodes_ + i;
        parent_[nodes_ + i] = i;
    }
    for (int j = 0; j + 1 < leaves; ++j) {
        int node = leaves + j;
        link_[node] = 2 * j;
        freq_[node] = freq_[2 * j] + freq_[2 * j + 1];
        parent_[2 * j] = node;
        parent_[2 * j + 1] = node;
    }
    parent_[root_] = -1;
    if (lookup_) FillAll();
    // Climb compares eight nodes at a time and can read past the root; the maximum never counts as
    // smaller, so the run ends there.
    for (int g = 0; g < kGuards; ++g) freq_[nodes_ + g] = UINT32_MAX;
}

// Halves the leaf frequencies and joins the nodes again in place: pairs are taken from the
// front, each new node goes into the next free internal slot, moved down before larger
// nodes or up past smaller leaves so that the order by frequency holds.
void LZSSTree::Rebuild() {
    // A paired slot already has its new parent. An empty slot holds nothing valid: an old internal
    // node, or a leaf that has moved away.
    std::array<bool, kMaxNodes> paired{};
    std::array<bool, kMaxNodes> empty{};
    // The slots that hold a leaf not yet moved (a leaf link and not empty), as bits, so that
    // the search for the next one skips whole words of internal slots.
    std::array<uint64_t, (kMaxNodes + 63) / 64> leafBits{};
    // Must be called after each change to a slot's link or empty flag, or nextLeaf works from old
    // bits.
    auto mark = [&](int x) {
        const uint64_t bit = uint64_t(1) << (x & 63);
        if (link_[x] >= nodes_ && !empty[x]) {
            leafBits[x >> 6] |= bit;
        } else {
            leafBits[x >> 6] &= ~bit;
        }
    };
    // The first such slot at or after x, or the root index when none is left before it.
    auto nextLeaf = [&](int x) {
        for (int w = x >> 6; (w << 6) < root_; ++w) {
            uint64_t v = leafBits[w];
            if (w == x >> 6) v &= ~uint64_t(0) << (x & 63);
            if (v) return std::min(root_, (w << 6) + std::countr_zero(v));
        }
        return root_;
    };
    for (int i = 0; i < nodes_; ++i) {
        if (link_[i] >= nodes_) {
            // Rounding up keeps every leaf at 1 or more and in order: 1 stays 1, 5 becomes 3. The
            // old sums are dropped and made anew.
            freq_[i] = (freq_[i] + 1) / 2;
        } else {
            empty[i] = true;
        }
        mark(i);
    }
    auto move = [&](int from, int to) {
        freq_[to] = freq_[from];
        link_[to] = link_[from];
        Attach(to);
        mark(to);
    };
    int j = 0;
    int k = 0;
    int leavesLeft = leaves_;
    for (;;) {
        int first = j;
        while (first < root_ && paired[first]) ++first;
        if (first >= root_) break;
        const int a = first;
        const int b = first + 1;
        paired[a] = paired[b] = true;
        j = first + 2;
        const uint32_t total = freq_[a] + freq_[b];
        // Brings k to the next free slot, past leaves that stay in place and nodes already paired.
        while (k < root_) {
            if (link_[k] >= nodes_ && !empty[k]) {
                --leavesLeft;
                ++k;
            } else if (paired[k]) {
                ++k;
            } else {
                break;
            }
        }
        int place;
        if (k > 0 && freq_[k - 1] > total) {
            int p = k;
            while (p > 0 && freq_[p - 1] > total) --p;
            // Larger nodes shift up one slot, from the top down so that none is overwritten. With
            // 2, 3, 5 before k and a total of 4, the 5 moves to k and the 4 takes its slot. The
            // pair itself stays put, as neither part exceeds the sum.
            for (int t = k - 1; t >= p; --t) {
                move(t, t + 1);
                paired[t + 1] = paired[t];
            }
            // move marked slot k while it still counted as empty, so a leaf that landed there gets
            // its bit only now.
            empty[k] = false;
            mark(k);
            place = p;
            k = k + 1;
        } else {
            place = k;
            int search = k;
            // Smaller leaves further up move down first. With slot 4 free, a total of 6 and leaves
            // of 4 and 5 in slots 5 and 7, the leaves go to 4 and 5 and the sum to 6.
            while (leavesLeft > 0) {
                const int q = nextLeaf(search + 1);
                if (q >= root_ || freq_[q] >= total) break;
                move(q, place);
                empty[place] = false;
                paired[place] = false;
                empty[q] = true;
                mark(place);
                mark(q);
                --leavesLeft;
                ++place;
                search = q;
            }
            k = place + 1;
        }
        freq_[place] = total;
        link_[place] = a;
        empty[place] = false;
        paired[place] = false;
        mark(place);
        parent_[a] = place;
        parent_[b] = place;
    }
    parent_[root_] = -1;
    if (lookup_) FillAll();
}

void LZSSTree::Fill(int node, int depth, uint32_t prefix, uint32_t place) {
    heap_[place] = static_cast<uint16_t>(node);
    // A node exactly kLookupBits deep gets no zone: its entry names the slot whatever it holds, so
    // an exchange there leaves the table right.
    if (depth < kLookupBits) {
        zone_[node] = static_cast<uint8_t>(depth + 1);
        prefix_[node] = static_cast<uint16_t>(prefix);
        place_[node] = static_cast<uint16_t>(place);
    }
    const int32_t v = link_[node];
    if (v >= nodes_ || depth == kLookupBits) {
        const Entry e{static_cast<uint16_t>(node), static_cast<uint16_t>(depth), static_cast<uint16_t>(place)};
        // The bits after a code can be anything, so a leaf 2 deep with prefix 1 fills entries 1,
        // 5, 9 and on to 253.
        for (uint32_t x = prefix; x < entry_.size(); x += 1u << depth) entry_[x] = e;
        return;
    }
    Fill(v, depth + 1, prefix, 2 * place);
    Fill(v + 1, depth + 1, prefix | (1u << depth), 2 * place + 1);
}

// The positions are read first because Unfill clears the zones, and Unfill runs before the swap
// because it follows the old links. A zone of 0 means that the node lies outside the table and
// needs no refill.
void LZSSTree::ExchangeInTable(int a, int b) {
    const int da = zone_[a];
    const int db = zone_[b];
    const uint32_t pa = prefix_[a];
    const uint32_t pb = prefix_[b];
    const uint32_t ha = place_[a];
    const uint32_t hb = place_[b];
    if (da) Unfill(a);
    if (db) Unfill(b);
    std::swap(freq_[a], freq_[b]);
    std::swap(link_[a], link_[b]);
    Attach(a);
    Attach(b);
    if (da) Fill(a, da - 1, pa, ha);
    if (db) Fill(b, db - 1, pb, hb);
}

// Only zones are cleared; the Fill that follows overwrites the entries under the same prefix.
void LZSSTree::Unfill(int node) {
    zone_[node] = 0;
    const int32_t v = link_[node];
    if (v >= nodes_) return;
    if (zone_[v]) Unfill(v);
    if (zone_[v + 1]) Unfill(v + 1);
}

void LZSSTree::FillAll() {
    // Nodes that now lie deeper than the table would otherwise keep their old zone.
    zone_.fill(0);
    Fill(root_, 0, 0, 1);
}

bool LZSSTree::Consistent() const {
    for (int i = 0; i + 1 < nodes_; ++i) {
        if (freq_[i] > freq_[i + 1]) return false;
    }
    if (parent_[root_] != -1) return false;
    for (int i = 0; i < nodes_; ++i) {
        int32_t v = link_[i];
        if (v >= nodes_) {
            if (v - nodes_ >= leaves_ || parent_[v] != i) return false;
        } else {
            if (v % 2 != 0 || v + 1 >= nodes_ || v >= i) return false;
            // Two nodes can't share a child unnoticed, since parent_ names only one of them.
            if (parent_[v] != i || parent_[v + 1] != i) return false;
            if (freq_[i] != freq_[v] + freq_[v + 1]) return false;
        }
    }
    return true;
}

} // namespace Vex
