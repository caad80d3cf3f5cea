#pragma once
// Counts the live slots of an array in which slots can be removed in place, so that the
// index-th live slot is found in logarithmic time (a binary indexed tree over the slots).
#include <cstdint>
#include <vector>

class LiveSlotCounter {
public:
    // n slots, all live.
    void Reset(uint32_t n) {
        tree_.assign(n + 1, 0);
        for (uint32_t k = 1; k <= n; ++k) tree_[k] = LowBit(k);
    }
    uint32_t SlotCount() const { return static_cast<uint32_t>(tree_.size()) - 1; }
    // Adds one live slot at the end; `noneRemoved` is a shortcut for when every slot is live.
    void Append(bool noneRemoved) {
        const uint32_t k = static_cast<uint32_t>(tree_.size());
        tree_.push_back(noneRemoved ? LowBit(k) : 1 + Prefix(k - 1) - Prefix(k - LowBit(k)));
    }
    // Drops the last slot, live or not.
    void PopBack() { tree_.pop_back(); }
    void Kill(uint32_t slot) {
        for (uint32_t k = slot + 1; k < tree_.size(); k += LowBit(k)) --tree_[k];
    }
    // Live slots among the first k.
    uint32_t Prefix(uint32_t k) const {
        uint32_t sum = 0;
        for (; k > 0; k -= LowBit(k)) sum += tree_[k];
        return sum;
    }
    // The slot of the index-th live slot; index must be below the live count.
    uint32_t FindLive(uint32_t index) const {
        const uint32_t n = SlotCount();
        uint32_t step = 1;
        while (step * 2 <= n) step *= 2;
        uint32_t pos = 0;
        uint32_t remaining = index + 1;
        for (; step > 0; step /= 2) {
            if (pos + step <= n && tree_[pos + step] < remaining) {
                pos += step;
                remaining -= tree_[pos];
            }
        }
        return pos;
    }

private:
    static uint32_t LowBit(uint32_t k) { return k & (~k + 1); }
    std::vector<uint32_t> tree_{0};
};
