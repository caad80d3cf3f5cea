/*
 * Answers which triangle a line segment meets first, using a binary tree of quantised boxes.
 * BeginBuild, AddTriangle and Build must run in that order; a temporary builder collects the
 * triangles and fills the node and id arrays, and is then deleted. A query walks the tree nearer
 * child first, sharing one best parameter t that lets it skip boxes lying beyond the closest hit
 * so far. Leaves hold just packed ids, and corners are fetched from the external geometry at query
 * time, so that object must outlive the queries.
 */
#include "media/collision/axis_box_tree.h"

#include <cmath>

#include "media/collision/box_tree_builder.h"
#include "media/collision/geometric_tests.h"

namespace {

// Marks "no hit yet" in t. Real hits have parameters from 0 to 1, so they cannot be mistaken for
// it.
constexpr float kFloatMax = 3.4028235e38f;

} // namespace

// The query's segment with the values every box and triangle test shares.
struct QVAxisBoxTree::Segment {
    Vector3 start;
    Vector3 end;
    Vector3 direction;
    // The midpoint and half vectors serve the box overlap test; the unit vector and the values
    // after it serve the ordering of children.
    Vector3 midpoint;
    Vector3 half;
    Vector3 absHalf;
    Vector3 unit;
    float length;
    float inverseLength;  // 0 for a segment of length 0
    float unitDotStart;
};

QVAxisBoxTree::QVAxisBoxTree() : nodes_(8), ids_(1) {}

// The builder is still held here only if a build was begun and not finished. The geometry is not
// owned.
QVAxisBoxTree::~QVAxisBoxTree() { delete builder_; }

void QVAxisBoxTree::BeginBuild(QVAxisBoxTreeExternalGeometry* geometry) {
    delete builder_;
    builder_ = new BoxTreeBuilder(64);
    geometry_ = geometry;
}

// Ignored unless a build is open.
void QVAxisBoxTree::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int32_t id) {
    if (builder_) builder_->AddTriangle(a, b, c, id);
}

// Without an open build this returns false and leaves the existing tree as it is. Otherwise the
// old tree is discarded first, and a failure leaves an empty one.
bool QVAxisBoxTree::Build() {
    if (!builder_) return false;
    nodes_.Clear();
    ids_.Clear();
    bool built = false;
    try {
        built = builder_->Build(*this);
    } catch (...) {
        // The builder may have written part of the tree, so both arrays are cleared before the
        // exception goes on.
        delete builder_;
        builder_ = nullptr;
        nodes_.Clear();
        ids_.Clear();
        throw;
    }
    delete builder_;
    builder_ = nullptr;
    if (!built) {
        nodes_.Clear();
        ids_.Clear();
    }
    nodes_.ShrinkToFit();
    ids_.ShrinkToFit();
    return built;
}

// Counts 20 bytes per node and 3 per id, in 64 bits so that large trees do not overflow the
// product.
int64_t QVAxisBoxTree::GetMemorySize() const {
    return int64_t{20} * nodes_.Size() + int64_t{3} * ids_.Size();
}

// These three counts come from the builder, so read them before Build; afterwards they are 0.
int32_t QVAxisBoxTree::WeldedVertexCount() const { return builder_ ? builder_->VertexCount() : 0; }
int32_t QVAxisBoxTree::TriangleCount() const { return builder_ ? builder_->TriangleCount() : 0; }
int32_t QVAxisBoxTree::RejectedCount() const { return builder_ ? builder_->RejectedCount() : 0; }

CollisionBox QVAxisBoxTree::DequantiseNode(int32_t index) const {
    const BoxTreeNode& node = nodes_[index];
    CollisionBox box;
    float* lo = &box.min.x;
    float* hi = &box.max.x;
    for (int a = 0; a < 3; ++a) {
        // One scale serves the three axes. With a centre step of 0.5 and a half-extent step of
        // 0.25, stored values 10 and 4 give 5 ± 1, so 4 to 6.
        const float centre = static_cast<float>(node.centre[a]) * centreDecode_;
        const float half = static_cast<float>(node.halfExtent[a]) * halfExtentDecode_;
        lo[a] = centre - half;
        hi[a] = centre + half;
    }
    return box;
}

int32_t QVAxisBoxTree::LeafTriangleId(int32_t index) const {
    const BoxTreeTriangleId& entry = ids_[index];
    const uint32_t v = uint32_t{entry.bytes[0]} | (uint32_t{entry.bytes[1]} << 8) |
                       (uint32_t{entry.bytes[2]} << 16);
    // The top 9 bits go to the upper half and the low 15 bits, times three, to the lower. 0x018005
    // splits into 3 and 5 and gives 0x0003000F. The low part must not exceed 21845, or its triple
    // spills into the upper half.
    return static_cast<int32_t>(((v >> 15) << 16) | ((v & 0x7FFF) * 3));
}

bool QVAxisBoxTree::QuerySegment(QVSegmentHit& result, const Vector3& start, const Vector3& end) const {
    result = QVSegmentHit();
    if (nodes_.IsEmpty()) return false;
    float t = kFloatMax;
    Segment s;
    s.start = start;
    s.end = end;
    s.direction = Vector3Subtract(end, start);
    s.half = Vector3Scale(s.direction, 0.5f);
    s.midpoint = Vector3Add(start, s.half);
    s.absHalf = {std::fabs(s.half.x), std::fabs(s.half.y), std::fabs(s.half.z)};
    s.length = std::sqrt(Vector3Dot(s.direction, s.direction));
    // A segment of length 0 gets a zero unit vector instead of a division by zero, and its
    // children's entry values become 0.
    s.inverseLength = s.length == 0.0f ? 0.0f : 1.0f / s.length;
    s.unit = Vector3Scale(s.direction, s.inverseLength);
    s.unitDotStart = Vector3Dot(s.unit, start);
    Visit(0, s, result, t);
    if (t == kFloatMax) return false;
    // Candidates keep the normal as computed; only the final hit is normalised.
    Vector3Normalize(result.normal);
    return true;
}

bool QVAxisBoxTree::SegmentOverlapsNode(int32_t node, const Segment& s, CollisionBox& box) const {
    box = DequantiseNode(node);
    const Vector3 c = Vector3Scale(Vector3Add(box.min, box.max), 0.5f);
    const Vector3 e = Vector3Scale(Vector3Subtract(box.max, box.min), 0.5f);
    const Vector3 d = Vector3Subtract(c, s.midpoint);
    const Vector3& h = s.half;
    const Vector3& ah = s.absHalf;
    // Separating-axis test on the box's own axes. The comparisons are strict, so touching counts
    // as overlap.
    if (std::fabs(d.x) > e.x + ah.x || std::fabs(d.y) > e.y + ah.y || std::fabs(d.z) > e.z + ah.z) {
        return false;
    }
    // The cross-product axes catch segments that pass a corner diagonally. For a box of ±1 at the
    // origin and a segment from (3, 0, 0) to (0, 3, 0), the last of these tests finds 4.5 > 3 and
    // rejects it.
    if (std::fabs(d.z * h.y - d.y * h.z) > e.y * ah.z + e.z * ah.y) return false;
    if (std::fabs(d.x * h.z - d.z * h.x) > e.x * ah.z + e.z * ah.x) return false;
    if (std::fabs(d.y * h.x - d.x * h.y) > e.x * ah.y + e.y * ah.x) return false;
    return true;
}

void QVAxisBoxTree::Visit(int32_t node, const Segment& s, QVSegmentHit& result, float& t) const {
    CollisionBox box;
    if (!SegmentOverlapsNode(node, s, box)) return;
    // Where the segment (as a parameter from 0 to 1) may first meet a child's box.
    auto entry = [this, &s](int32_t child) {
        const CollisionBox b = DequantiseNode(child);
        const Vector3 centre = Vector3Scale(Vector3Add(b.min, b.max), 0.5f);
        const Vector3 half = Vector3Scale(Vector3Subtract(b.max, b.min), 0.5f);
        const float reach = std::fabs(s.unit.x) * half.x + std::fabs(s.unit.y) * half.y +
                            std::fabs(s.unit.z) * half.z;
        // Distance along the segment to the box's near side, as a fraction of its length. From x =
        // 0 to 10, a box centred at 6 with half extent 1 gives (6 - 1) · 0.1 = 0.5. It can be
        // negative when the start is inside.
        return ((Vector3Dot(s.unit, centre) - s.unitDotStart) - reach) * s.inverseLength;
    };
    while (nodes_[node].first >= 0) {
        const int32_t a = nodes_[node].first;
        const int32_t b = nodes_[node].second;
        const float ea = entry(a);
        const float eb = entry(b);
        const bool firstNearer = ea < eb;
        const int32_t nearChild = firstNearer ? a : b;
        const int32_t farChild = firstNearer ? b : a;
        const float nearEntry = firstNearer ? ea : eb;
        const float farEntry = firstNearer ? eb : ea;
        // The near child is finished first, so t may shrink before the far one is considered.
        if (!(nearEntry > t)) Visit(nearChild, s, result, t);
        // The far child is the only work left in this call, so a hit before its box ends the call.
        if (t < farEntry) return;
        // Continuing in the loop saves a recursion, but the overlap test that a call would open
        // with must then be made here.
        node = farChild;
        if (!SegmentOverlapsNode(node, s, box)) return;
    }
    const BoxTreeNode& leaf = nodes_[node];
    // A negative first marks a leaf. The complement, unlike a minus sign, can encode index 0: -1
    // gives 0 and -6 gives 5.
    const int32_t first = ~leaf.first;
    for (int32_t i = 0; i < leaf.second; ++i) HitTriangle(LeafTriangleId(first + i), s, result, t);
}

void QVAxisBoxTree::HitTriangle(int32_t id, const Segment& s, QVSegmentHit& result, float& t) const {
    Vector3 corner[3];
    if (!geometry_ || !geometry_->GetTriangle(id, corner)) return;
    const Vector3 n = TriangleNormal(corner[0], corner[1], corner[2]);
    const float p = Vector3Dot(n, corner[0]);
    const float a = Vector3Dot(n, s.start);
    const float b = Vector3Dot(n, s.end);
    // Rejects only when both ends are strictly on one side, so an end lying on the plane still
    // counts, and hits from either side are accepted.
    if ((a > p && b > p) || (a < p && b < p)) return;
    float param = 0.0f;
    Vector3 point = s.start;
    // Equal values here mean the segment lies in the plane; its start point, with parameter 0,
    // then stands for it.
    if (a - b != 0.0f) {
        // With a = 3, p = 1 and b = -1 this is 2 / 4 = 0.5. Because the ends straddle the plane,
        // the result stays between 0 and 1.
        param = (a - p) / (a - b);
        point = Vector3Add(s.start, Vector3Scale(s.direction, param));
    }
    // The cheap comparison comes first. An equal parameter passes, so of two triangles met at the
    // same t the later one tested wins.
    if (param > t || !PointInTriangle(n, corner[0], corner[1], corner[2], point)) return;
    t = param;
    result.point = point;
    result.normal = n;
    result.t = param;
    result.triangleId = id;
    result.extra = -1;
}
