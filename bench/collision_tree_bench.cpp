// Collision tree: building over a 100,000-triangle terrain-like mesh and answering segment
// queries, beside the brute-force segment test (every triangle) on a smaller mesh of the
// same shape. Per-query times give the speed-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "media/collision/axis_box_tree.h"
#include "media/collision/collision_geometry.h"
#include "media/collision/geometric_tests.h"

namespace {

// A height field of columns x rows quads (two triangles each) over a 1000 x 1000 square.
struct Terrain {
    // Neighbouring quads share their corners: 250 x 200 quads need 251 x 201 = 50,451 positions
    // but 300,000 indices.
    std::vector<Vector3> positions;
    std::vector<uint32_t> indices;
    Terrain(int columns, int rows) {
        // The fixed seed gives the same mesh on every run, so timings can be compared.
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> bump(-3.0f, 3.0f);
        // Both loops include the upper bound, because n quads in a line need n + 1 corners.
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c) {
                const float x = 1000.0f * static_cast<float>(c) / static_cast<float>(columns);
                const float y = 1000.0f * static_cast<float>(r) / static_cast<float>(rows);
                // The waves reach 20 and the bumps 3, so heights stay within about 23 of zero. The
                // query segments rely on this.
                positions.push_back({x, y, 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f) + bump(rng)});
            }
        }
        const uint32_t stride = static_cast<uint32_t>(columns + 1);
        for (uint32_t r = 0; r < static_cast<uint32_t>(rows); ++r) {
            for (uint32_t c = 0; c < static_cast<uint32_t>(columns); ++c) {
                // The corners a and b are neighbours in one row, d and e lie above them in the
                // next. With 250 columns the stride is 251, so the first quad of row 1 has 251,
                // 252, 502 and 503.
                const uint32_t a = r * stride + c, b = a + 1, d = a + stride, e = d + 1;
                // The two triangles share the diagonal from b to d and wind the same way, so their
                // normals both point upwards.
                indices.insert(indices.end(), {a, b, d, b, e, d});
            }
        }
    }
    // One chunk holds at most 65536 index positions; the rest go into further chunks.
    std::vector<CollisionMeshChunk> Chunks() const {
        // The chunks point into this object's vectors, so the terrain must outlive them and stay
        // unchanged.
        std::vector<CollisionMeshChunk> chunks;
        // Rounded down to a multiple of three, so no triangle is split between chunks; 65535
        // already is one, being 3 x 21845.
        const uint32_t perChunk = 65535 / 3 * 3;
        for (size_t at = 0; at < indices.size(); at += perChunk) {
            // The last chunk takes what is left: 300,000 indices give four full chunks and one of
            // 37,860.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(perChunk, indices.size() - at));
            // Every chunk gets the full position array, so the indices need no rebasing; only the
            // index pointer moves on.
            chunks.push_back({positions.data(), static_cast<uint32_t>(positions.size()), indices.data() + at, n});
        }
        return chunks;
    }
};

struct Segments {
    std::vector<Vector3> starts, ends;
    explicit Segments(int n) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> where(0.0f, 1000.0f), lean(-30.0f, 30.0f);
        for (int i = 0; i < n; ++i) {
            // Starts above the highest ground and ends below the lowest, so a segment misses only
            // by leaning out over the edge of the square.
            const Vector3 s{where(rng), where(rng), 60.0f};
            starts.push_back(s);
            ends.push_back({s.x + lean(rng), s.y + lean(rng), -60.0f});
        }
    }
};

const Terrain& Large() {
    // Built on first use and kept until the program ends, so the chunk pointers taken from it stay
    // valid and its construction is shared between benchmarks.
    static const Terrain t(250, 200);  // 100,000 triangles
    return t;
}
const Terrain& Small() {
    static const Terrain t(50, 20);  // 2,000 triangles
    return t;
}
const Segments& Queries() {
    static const Segments s(100000);
    return s;
}

// Tests every triangle and leaves in best the smallest fraction of the way from start to end at
// which one is hit. When the result is false, best is unchanged.
bool BruteForce(const Terrain& t, const Vector3& start, const Vector3& end, float& best) {
    bool hit = false;
    const Vector3 d = Vector3Subtract(end, start);
    for (size_t i = 0; i + 2 < t.indices.size(); i += 3) {
        const Vector3& k = t.positions[t.indices[i]];
        const Vector3& l = t.positions[t.indices[i + 1]];
        const Vector3& m = t.positions[t.indices[i + 2]];
        const Vector3 n = TriangleNormal(k, l, m);
        const float p = Vector3Dot(n, k), a = Vector3Dot(n, start), b = Vector3Dot(n, end);
        // Both ends strictly on one side of the plane means no crossing; an end exactly on the
        // plane goes on to the next test.
        if ((a > p && b > p) || (a < p && b < p)) continue;
        // With a = 80, b = -40 and p = 20 this is 60 / 120 = 0.5, halfway along. If a equals b
        // here, both lie on the plane, and the start point is taken instead of dividing by zero.
        const float s = a - b != 0.0f ? (a - p) / (a - b) : 0.0f;
        // Skips the point test for a crossing farther away than the best hit so far.
        if (hit && s > best) continue;
        if (!PointInTriangle(n, k, l, m, Vector3Add(start, Vector3Scale(d, s)))) continue;
        best = s;
        hit = true;
    }
    return hit;
}

void BM_CollisionTreeBuild100k(benchmark::State& state) {
    const Terrain& t = Large();
    CollisionGeometrySharingInterface geometry(t.Chunks());
    for (auto _ : state) {
        // A new tree each round, so every iteration pays for a full build; the geometry is
        // prepared once, outside the timing.
        QVAxisBoxTree tree;
        benchmark::DoNotOptimize(BuildCollisionTree(tree, geometry));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.indices.size() / 3));
}
BENCHMARK(BM_CollisionTreeBuild100k)->Unit(benchmark::kMillisecond);

void TreeQueries(benchmark::State& state, const Terrain& t) {
    CollisionGeometrySharingInterface geometry(t.Chunks());
    QVAxisBoxTree tree;
    if (!BuildCollisionTree(tree, geometry)) state.SkipWithError("no tree");
    const Segments& q = Queries();
    int64_t hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < q.starts.size(); ++i) {
            QVSegmentHit hit;
            hits += tree.QuerySegment(hit, q.starts[i], q.ends[i]);
        }
    }
    benchmark::DoNotOptimize(hits);
    // The items are segments, so the inverse of the reported rate is the time per query.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.starts.size()));
}

// 100,000 segment queries a round.
void BM_CollisionTreeQuery100k(benchmark::State& state) { TreeQueries(state, Large()); }
BENCHMARK(BM_CollisionTreeQuery100k)->Unit(benchmark::kMillisecond);
// Uses the same segments as the large mesh, so the two results show how query time grows from
// 2,000 to 100,000 triangles.
void BM_CollisionTreeQuery2k(benchmark::State& state) { TreeQueries(state, Small()); }
BENCHMARK(BM_CollisionTreeQuery2k)->Unit(benchmark::kMillisecond);

// The reference: every triangle of the 2,000-triangle mesh for each of 1,000 segments.
void BM_BruteForceQuery2k(benchmark::State& state) {
    const Terrain& t = Small();
    const Segments& q = Queries();
    int64_t hits = 0;
    for (auto _ : state) {
        // A round is 1,000 x 2,000 = 2 million triangle tests, against 100,000 segments in a tree
        // round, so compare items per second and not round times.
        for (size_t i = 0; i < 1000; ++i) {
            float best = 0;
            hits += BruteForce(t, q.starts[i], q.ends[i], best);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BruteForceQuery2k)->Unit(benchmark::kMillisecond);

} // namespace
