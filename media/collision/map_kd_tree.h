#pragma once
// Point map over a 3-D k-d tree: values are stored at points and found again by exact point.
// The tree is rebuilt lazily (by default when a query runs after enough inserts); points
// inserted since the last rebuild are scanned linearly. Nodes come from a chained block pool.
#include <cstdint>
#include <utility>

#include "media/collision/grow_array.h"
#include "media/collision/memory_chain.h"

template <typename Value, typename Coord, int Dims, int BlockNodes>
class QVMapKDTree {
    static_assert(Dims == 3, "the map is three-dimensional");

public:
    struct Node {
        Coord point[Dims];
        uint8_t axis;     // 255 until a rebuild places the node
        uint8_t deleted;  // queries skip flagged nodes
        Value value;
    };

    // Rebuild policies: -1 never, -2 always, -3 automatic, n > 0 when the count exceeds n.
    static constexpr int32_t kNever = -1;
    static constexpr int32_t kAlways = -2;
    static constexpr int32_t kAutomatic = -3;

    // Called every 1024 build steps with (user data, step, the larger of count and step); a
    // false answer stops the rebuild.
    using Progress = bool (*)(void*, int32_t, int32_t);

    QVMapKDTree() : nodes_(BlockNodes), pool_(sizeof(Node) * BlockNodes, sizeof(Node)) {}
    virtual ~QVMapKDTree() = default;
    QVMapKDTree(const QVMapKDTree&) = delete;
    QVMapKDTree& operator=(const QVMapKDTree&) = delete;

    void SetPolicies(int32_t insertPolicy, int32_t deletePolicy, bool deferred) {
        insertPolicy_ = insertPolicy;
        deletePolicy_ = deletePolicy;
        deferred_ = deferred ? 1 : 0;
    }
    void SetProgress(Progress progress, void* user) {
        progress_ = progress;
        progressUser_ = user;
    }

    void Insert(Value value, const Coord* point) {
        Node* node = freeList_;
        if (node) {
            freeList_ = *reinterpret_cast<Node**>(node);
        } else {
            node = static_cast<Node*>(pool_.Take());
        }
        for (int i = 0; i < Dims; ++i) node->point[i] = point[i];
        node->value = value;
        node->axis = 255;
        node->deleted = 0;
        nodes_.Push(node);
        ++inserted_;
        if (!deferred_ && WantsRebuild(insertPolicy_, inserted_, true)) Rebuild();
    }

    // Fills out with the values stored at exactly this point; answers their number.
    int32_t QueryExact(const Coord* point, GrowArray<Value>& out) {
        if (deferred_) {
            if (WantsRebuild(insertPolicy_, inserted_, true)) {
                Rebuild();
            } else if (WantsRebuild(deletePolicy_, deleted_, false)) {
                Rebuild();
            }
        }
        out.Clear();
        for (int i = 0; i < Dims; ++i) query_[i] = point[i];
        if (built_ > 0) SearchExact(0, built_ - 1, out);
        for (int32_t i = built_; i < nodes_.Size(); ++i) {
            const Node* node = nodes_[i];
            if (!node->deleted && Equal(*node)) out.Push(node->value);
        }
        return out.Size();
    }

    int32_t Size() const { return nodes_.Size(); }
    int32_t BuiltCount() const { return built_; }
    int32_t InsertedCount() const { return inserted_; }

    void Rebuild() {
        built_ = nodes_.Size();
        inserted_ = 0;
        deleted_ = 0;
        counter_ = 1;
        stopped_ = false;
        if (built_ > 0) Build(0, built_ - 1);
        // A stopped rebuild leaves nodes unplaced: scan them all linearly until the next one.
        if (stopped_) built_ = 0;
    }

private:
    bool WantsRebuild(int32_t policy, int32_t changed, bool inserts) const {
        if (policy == kAlways) return true;
        if (policy == kNever) return false;
        if (policy > 0) return changed > policy;
        if (inserts) return changed > 1000 || (changed > 10 && int64_t{changed} * 8 > built_);
        return changed > 10 && int64_t{changed} * 4 > built_;
    }

    bool Equal(const Node& node) const {
        for (int i = 0; i < Dims; ++i) {
            if (node.point[i] != query_[i]) return false;
        }
        return true;
    }

    void Build(int32_t lo, int32_t hi) {
        while (lo < hi && !stopped_) {
            if (progress_ && (counter_ & 0x3FF) == 0x3FF) {
                const int32_t total = nodes_.Size() > counter_ ? nodes_.Size() : counter_;
                if (!progress_(progressUser_, counter_, total)) {
                    stopped_ = true;
                    return;
                }
            }
            Coord low[Dims], high[Dims];
            for (int a = 0; a < Dims; ++a) low[a] = high[a] = nodes_[lo]->point[a];
            for (int32_t i = lo + 1; i <= hi; ++i) {
                for (int a = 0; a < Dims; ++a) {
                    const Coord c = nodes_[i]->point[a];
                    if (c < low[a]) low[a] = c;
                    if (c > high[a]) high[a] = c;
                }
            }
            int axis = 0;
            if (high[1] - low[1] > high[0] - low[0]) axis = 1;
            if (high[2] - low[2] > high[axis] - low[axis]) axis = 2;
            const int32_t mid = lo + (hi - lo) / 2;
            Select(lo, hi, mid, axis);
            nodes_[mid]->axis = static_cast<uint8_t>(axis);
            ++counter_;
            Build(lo, mid - 1);
            ++counter_;
            lo = mid + 1;
        }
        if (lo == hi && !stopped_) nodes_[lo]->axis = 0;
    }

    // Quickselect with a median-of-three pivot: afterwards nothing before k has a larger
    // coordinate on the axis and nothing after it a smaller one.
    void Select(int32_t lo, int32_t hi, int32_t k, int axis) {
        Node** a = nodes_.Data();
        auto key = [axis](const Node* n) { return n->point[axis]; };
        while (hi > lo) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (key(a[mid]) < key(a[lo])) std::swap(a[mid], a[lo]);
            if (key(a[hi]) < key(a[lo])) std::swap(a[hi], a[lo]);
            if (key(a[hi]) < key(a[mid])) std::swap(a[hi], a[mid]);
            const Coord pivot = key(a[mid]);
            int32_t i = lo, j = hi;
            while (i <= j) {
                while (i < hi && key(a[i]) < pivot) ++i;
                while (j > lo && pivot < key(a[j])) --j;
                if (i <= j) {
                    std::swap(a[i], a[j]);
                    ++i;
                    --j;
                }
            }
            if (k <= j) {
                hi = j;
            } else if (k >= i) {
                lo = i;
            } else {
                return;
            }
        }
    }

    void SearchExact(int32_t lo, int32_t hi, GrowArray<Value>& out) const {
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const Node* node = nodes_[mid];
            const Coord diff = query_[node->axis] - node->point[node->axis];
            if (diff < 0) {
                hi = mid - 1;
            } else if (diff > 0) {
                lo = mid + 1;
            } else {
                if (!node->deleted && Equal(*node)) out.Push(node->value);
                SearchExact(lo, mid - 1, out);
                lo = mid + 1;
            }
        }
    }

    GrowArray<Node*> nodes_;
    Node* freeList_ = nullptr;
    QVMemoryChain pool_;
    int32_t built_ = 0;
    int32_t inserted_ = 0;
    int32_t deleted_ = 0;
    int32_t insertPolicy_ = kAutomatic;
    int32_t deletePolicy_ = kAutomatic;
    int32_t deferred_ = 1;
    Coord query_[Dims] = {};
    Progress progress_ = nullptr;
    void* progressUser_ = nullptr;
    int32_t counter_ = 1;
    bool stopped_ = false;
};
