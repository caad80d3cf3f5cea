/*
 * Builds the tree in two stages. AddTriangle checks a triangle, welds its corners and records
 * corners, id and box in parallel lists that share one numbering. Build then splits the triangle
 * numbers recursively at the median box centre, taking the cheapest of three axes for each inner
 * node, until the leaves are small enough. Pack comes last because its code scales depend on the
 * largest centre and half extent of all nodes; it rounds the boxes to 16-bit codes, widening them
 * to make up for the rounding. It also empties the node, leaf and box lists, so a builder serves
 * one successful Build.
 */
#include "media/collision/box_tree_builder.h"

#include <algorithm>
#include <cmath>

#include "media/collision/geometric_tests.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;
// Growth step of the build-time lists: large, so big meshes do not copy them often.
constexpr int32_t kListStep = 65536;

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

CollisionBox EmptyBox() { return {{kFloatMax, kFloatMax, kFloatMax}, {-kFloatMax, -kFloatMax, -kFloatMax}}; }

void ExpandBox(CollisionBox& box, const Vector3& p) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.min.z = std::min(box.min.z, p.z);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
    box.max.z = std::max(box.max.z, p.z);
}

// The other box must not be empty: the inverted limits of EmptyBox would stretch this box over the
// whole float range.
void ExpandBox(CollisionBox& box, const CollisionBox& other) {
    ExpandBox(box, other.min);
    ExpandBox(box, other.max);
}

} // namespace

BoxTreeBuilder::BoxTreeBuilder(int32_t leafSize)
    : vertices_(kListStep), triangles_(kListStep), ids_(kListStep), nodes_(kListStep),
      boxes_(kListStep), leafList_(kListStep), weldResult_(0) {
    if (leafSize & 1) --leafSize;
    leafSize_ = leafSize < 4 ? 4 : leafSize;
}

int32_t BoxTreeBuilder::Weld(const Vector3& corner) {
    const float point[3] = {corner.x, corner.y, corner.z};
    // Entry 0 may be read only after a match. The result list is a member reused by each call, so
    // its contents last only until the next weld.
    if (weld_.QueryExact(point, weldResult_) > 0) return weldResult_[0];
    const int32_t index = vertices_.Size();
    vertices_.Push(corner);
    weld_.Insert(index, point);
    return index;
}

// The id and area checks come before welding, so a rejected triangle adds no vertices. The cast to
// unsigned turns a negative id into a huge one, which is rejected as well.
bool BoxTreeBuilder::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int32_t id) {
    // Chunk numbers take 9 bits of a packed id. The low 16 bits of an id can never reach
    // 98302, so that half of the check always passes.
    if (static_cast<uint32_t>(id) >= 0x2000000u || (id & 0xFFFF) >= 98302) {
        ++rejected_;
        return false;
    }
    if (triangles_.Size() >= kMaxTriangles || vertices_.Size() >= kMaxVertices) return false;
    const Vector3 unit = TriangleUnitNormal(a, b, c);
    if (Vector3Dot(unit, unit) < 0.1f) {
        ++rejected_;
        return false;
    }
    Triangle triangle;
    const Vector3* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        triangle.v[i] = Weld(*corners[i]);
        if (triangle.v[i] >= kMaxVertices) return false;
    }
    const int32_t number = triangles_.Size();
    triangles_.Push(triangle);
    ids_.Push(id);
    CollisionBox box = EmptyBox();
    for (int i = 0; i < 3; ++i) ExpandBox(box, vertices_[triangle.v[i]]);
    // Box, id and triangle must share this number: the split looks up boxes_ by it, and Pack looks
    // up ids_ by it.
    boxes_.Resize(-1, number + 1);
    boxes_[number] = box;
    return true;
}

bool BoxTreeBuilder::Build(QVAxisBoxTree& tree) {
    const int32_t count = triangles_.Size();
    if (count < 1 || count >= kMaxTriangles || vertices_.Size() >= kMaxVertices) return false;
    CollisionBox all = EmptyBox();
    for (const Vector3& v : vertices_) ExpandBox(all, v);
    leafList_.Clear();
    nodes_.Push(BuildNode{0, 0, all});
    std::vector<int32_t> list(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = i;
    BuildNodeRecursive(0, list, all, 0);
    Pack(tree);
    return true;
}

void BoxTreeBuilder::BuildNodeRecursive(int32_t node, std::vector<int32_t>& list,
                                        const CollisionBox& box, int32_t depth) {
    deepest_ = std::max(deepest_, depth);
    if (static_cast<int64_t>(list.size()) <= leafSize_) {
        // Taken before the triangles are pushed, so it is the leaf's first position. The
        // complement is negative even for position 0: 0 becomes -1 and 64 becomes -65.
        nodes_[node].first = ~leafList_.Size();
        nodes_[node].second = static_cast<int32_t>(list.size());
        for (int32_t t : list) leafList_.Push(t);
        list.clear();
        return;
    }
    Split split;
    ChooseSplitAxis(list, box, split);
    const int32_t left = nodes_.Size();
    nodes_.Push(BuildNode{0, 0, split.firstBox});
    const int32_t right = nodes_.Size();
    nodes_.Push(BuildNode{0, 0, split.secondBox});
    nodes_[node].first = left;
    nodes_[node].second = right;
    // Swapping with an empty vector releases the parent's storage before descending, which clear()
    // would not do. The caller's list is empty afterwards.
    std::vector<int32_t>().swap(list);
    BuildNodeRecursive(left, split.first, split.firstBox, depth + 1);
    BuildNodeRecursive(right, split.second, split.secondBox, depth + 1);
}

void BoxTreeBuilder::ChooseSplitAxis(const std::vector<int32_t>& list, const CollisionBox& box,
                                     Split& best) {
    const float ax = std::fabs(box.max.x - box.min.x);
    const float ay = std::fabs(box.max.y - box.min.y);
    const float az = std::fabs(box.max.z - box.min.z);
    int order[3];
    // Axes go from the longest extent to the shortest: extents 4, 9 and 2 give y, x, z. All three
    // are tried, so the order decides ties.
    auto set = [&order](int a, int b, int c) { order[0] = a; order[1] = b; order[2] = c; };
    if (ax < ay) {
        if (ay < az) {
            set(2, 1, 0);
        } else if (ax < az) {
            set(1, 2, 0);
        } else {
            set(1, 0, 2);
        }
    } else if (ax < az) {
        set(2, 0, 1);
    } else if (ay > az) {
        set(0, 1, 2);
    } else {
        set(0, 2, 1);
    }
    // Keep the cheapest axis; a later axis must be strictly cheaper. The first axis stands
    // when no cost compares (it is never kept over a cheaper one).
    float bestCost = kFloatMax;
    for (int i = 0; i < 3; ++i) {
        Split candidate;
        SplitAtMedian(order[i], list, box, candidate);
        if (i == 0 || candidate.cost < bestCost) {
            if (candidate.cost < bestCost) bestCost = candidate.cost;
            best = std::move(candidate);
        }
    }
}

void BoxTreeBuilder::SplitAtMedian(int axis, const std::vector<int32_t>& list,
                                   const CollisionBox& box, Split& out) {
    std::vector<int32_t> sorted(list);
    const CollisionBox* boxes = boxes_.Data();
    std::sort(sorted.begin(), sorted.end(), [boxes, axis](int32_t a, int32_t b) {
        const float ca = (Axis(boxes[a].min, axis) + Axis(boxes[a].max, axis)) * 0.5f;
        const float cb = (Axis(boxes[b].min, axis) + Axis(boxes[b].max, axis)) * 0.5f;
        return ca < cb;
    });
    // 66 triangles give 33 and 33, changed below to 32 and 34; 67 give 33 and 34 and stay so,
    // since an odd total cannot make two even counts.
    size_t half = sorted.size() / 2;
    const size_t rest = sorted.size() - half;
    // Two odd halves give the second one more, so both children hold an even count.
    if ((half & 1) && (rest & 1)) --half;
    out.first.assign(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(half));
    out.second.assign(sorted.begin() + static_cast<std::ptrdiff_t>(half), sorted.end());
    out.firstBox = EmptyBox();
    out.secondBox = EmptyBox();
    for (int32_t t : out.first) ExpandBox(out.firstBox, boxes[t]);
    for (int32_t t : out.second) ExpandBox(out.secondBox, boxes[t]);
    const float extent = Axis(box.max, axis) - Axis(box.min, axis);
    if (!(extent > 0.0f)) {
        out.cost = 0.0f;
    } else {
        // In a box from 0 to 10, a first half ending at 6 and a second starting at 5 overlap by 1
        // and cost 0.1. If the first ended at 4, the cost would be -0.1, so a gap beats halves
        // that merely touch.
        out.cost = (Axis(out.firstBox.max, axis) - Axis(out.secondBox.min, axis)) / extent;
    }
}

void BoxTreeBuilder::Pack(QVAxisBoxTree& tree) {
    float c = 0.0f, h = 0.0f;
    for (const BuildNode& node : nodes_) {
        for (int a = 0; a < 3; ++a) {
            const float centre = (Axis(node.box.min, a) + Axis(node.box.max, a)) * 0.5f;
            const float half = (Axis(node.box.max, a) - Axis(node.box.min, a)) * 0.5f;
            c = std::max(c, std::fabs(centre));
            h = std::max(h, std::fabs(half));
        }
    }
    const float centreEncode = c == 0.0f ? 0.0f : 32767.0f / c;
    // The largest half extent maps to 32767, about half of what the unsigned code can hold, which
    // leaves room for the widening below.
    const float halfEncode = h == 0.0f ? 0.0f : 32767.0f / h;
    tree.centreDecode_ = centreEncode == 0.0f ? 0.0f : 1.0f / centreEncode;
    tree.halfExtentDecode_ = halfEncode == 0.0f ? 0.0f : 1.0f / halfEncode;

    tree.nodes_.Resize(-1, nodes_.Size());
    for (int32_t i = 0; i < nodes_.Size(); ++i) {
        const BuildNode& node = nodes_[i];
        BoxTreeNode& packed = tree.nodes_[i];
        packed.first = node.first;
        packed.second = node.second;
        for (int a = 0; a < 3; ++a) {
            const float lo = Axis(node.box.min, a);
            const float hi = Axis(node.box.max, a);
            const float centre = (lo + hi) * 0.5f;
            const float half = (hi - lo) * 0.5f;
            // Products may round a hair past the code range; keep them inside it.
            const float cc = std::clamp(std::trunc(centre * centreEncode), -32767.0f, 32767.0f);
            const float hc = std::clamp(std::trunc(half * halfEncode), 0.0f, 65535.0f);
            int16_t centreCode = static_cast<int16_t>(cc);
            uint32_t halfCode = static_cast<uint32_t>(hc);
            // Truncation can leave the decoded box too small, so the half code grows to cover lo
            // and hi. With both scales 1, a box from 10.5 to 13 starts with centre code 11 and
            // half code 1, which decode to 10 and 12; half code 2 gives 9 and 13 and ends the
            // loop.
            for (;;) {
                const float decodedCentre = static_cast<float>(centreCode) * tree.centreDecode_;
                const float decodedHalf = static_cast<float>(halfCode) * tree.halfExtentDecode_;
                if ((decodedCentre - decodedHalf <= lo && decodedCentre + decodedHalf >= hi) ||
                    halfCode >= 0xFFFF) {
                    break;
                }
                ++halfCode;
            }
            packed.centre[a] = centreCode;
            packed.halfExtent[a] = static_cast<uint16_t>(halfCode);
        }
    }

    tree.ids_.Resize(-1, leafList_.Size());
    for (int32_t i = 0; i < leafList_.Size(); ++i) {
        const uint32_t id = static_cast<uint32_t>(ids_[leafList_[i]]);
        // Dividing loses nothing for a position that is a multiple of 3, and 65535 / 3 = 21845
        // fits 15 bits. Chunk 2 at position 9 gives 65536 + 3, stored as the bytes 3, 0, 1.
        const uint32_t v = ((id >> 16) << 15) | ((id & 0xFFFF) / 3);
        BoxTreeTriangleId& entry = tree.ids_[i];
        entry.bytes[0] = static_cast<uint8_t>(v);
        entry.bytes[1] = static_cast<uint8_t>(v >> 8);
        entry.bytes[2] = static_cast<uint8_t>(v >> 16);
    }

    nodes_.Clear();
    leafList_.Clear();
    boxes_.Clear();
}
