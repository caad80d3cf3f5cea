/*
 * Checks both blend caches by filing chunks at chosen distances and reading back what they draw. A
 * recording material turns the callbacks a cache makes while rendering into lines of text, and the
 * fixture's list of those lines is compared, in order, with the expected one. The view distance
 * comes from the transform's translation, so a test picks a bucket by picking one number. Tests of
 * render state also read the display's own call record. Each cache is local to a test body, so it
 * is destroyed before the fixture releases the chunks and the material.
 */
#include "media/alpha_blend_caches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"

namespace Vex {
namespace {

using Lines = std::vector<std::string>;

// A material that notes every draw the caches call back: "chunk <name>" or
// "primitives <name> <type> <count> [indices]".
class NotingMaterial : public Material {
public:
    // The list belongs to the fixture and is only pointed at; TearDown releases the material
    // before the fixture's members are destroyed.
    explicit NotingMaterial(Lines* notes) : Material("noting", "noting"), notes_(notes) {}
    void RenderChunk(Display*, Viewport*, GeometryChunk* chunk, const DisplayLightList*, const DisplayMatrix&) override {
        notes_->push_back("chunk " + chunk->GetMaterialName());
    }
    void RenderPrimitives(Display*, Viewport*, GeometryChunk* chunk, const DisplayLightList*, const DisplayMatrix&,
                          uint32_t indexCount, const uint16_t* indices, uint32_t primitiveCount,
                          int32_t primitiveType) override {
        // The indices are written out during the call, so the note does not depend on how long the
        // cache keeps its list.
        std::string note = "primitives " + chunk->GetMaterialName() + " " + std::to_string(primitiveType) + " " +
                           std::to_string(primitiveCount) + " [";
        for (uint32_t i = 0; i < indexCount; ++i) note += (i ? "," : "") + std::to_string(indices[i]);
        notes_->push_back(note + "]");
    }

private:
    Lines* notes_;
};

// Element 12 is the x translation. With y and z left at 0 the view distance is x itself, up to the
// rounding of FastLength.
DisplayMatrix At(float x) {
    DisplayMatrix m = kIdentityMatrix;
    m[12] = x;
    return m;
}

class AlphaBlendCaches : public ::testing::Test {
protected:
    void TearDown() override {
        for (GeometryChunk* chunk : chunks_) chunk->Release();
        material_->Release();
    }
    // A chunk of a primitive kind with its indices and vertices placed along x.
    GeometryChunk* Chunk(const std::string& name, int32_t kind, std::vector<uint16_t> indices = {},
                         std::vector<float> xs = {}, uint32_t faces = 0) {
        StandardChunkHint hint;
        // A chunk made without indices has no primitives to reorder, so it is noted as a whole
        // chunk even in a near bucket.
        auto* chunk = new GeometryChunk(name, {static_cast<uint32_t>(xs.size()), faces,
                                               static_cast<uint32_t>(indices.size()), 0},
                                        kind, hint);
        *chunk->GetIndexArray() = indices;
        // Item array 1 takes the positions. Its elements lie stride bytes apart, so each one is
        // copied to its own offset.
        GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
        for (size_t v = 0; v < xs.size(); ++v) {
            const float p[3] = {xs[v], static_cast<float>(v % 2), 0.0f};
            std::memcpy(positions.data + v * positions.stride, p, sizeof p);
        }
        chunks_.push_back(chunk);
        return chunk;
    }
    // Hands over the notes and clears the list, so each comparison sees just the draws made since
    // the one before.
    Lines TakeNotes() {
        Lines taken = notes_;
        notes_.clear();
        return taken;
    }

    Display display_;
    Lines notes_;
    NotingMaterial* material_ = new NotingMaterial(&notes_);
    std::vector<GeometryChunk*> chunks_;
};

TEST_F(AlphaBlendCaches, DistancesFallIntoFiveUnitBuckets) {
    struct Case {
        float distance;
        int32_t bucket;
    };
    // 349 · 0.2 = 69.8 gives bucket 69 and 351 · 0.2 = 70.2 gives 70, the two sides of the limit
    // for reordering primitives. 5000 would give 1000 and is held at 199.
    for (const Case& c : {Case{0.0f, 0}, Case{4.9f, 0}, Case{5.0f, 1}, Case{349.0f, 69}, Case{351.0f, 70},
                          Case{994.0f, 198}, Case{995.0f, 199}, Case{5000.0f, 199}}) {
        EXPECT_EQ(KorvalAlphaBlendCache::BucketIndex(c.distance), c.bucket) << c.distance;
    }
    DisplayMatrix m = kIdentityMatrix;
    m[12] = 3.0f;
    m[13] = 4.0f;
    // A translation of (3, 4, 0) has length 5. The tolerance allows for the approximate root,
    // while a zero translation must give exactly 0.
    EXPECT_NEAR(KorvalAlphaBlendCache::FastLength(m), 5.0f, 0.01f);
    EXPECT_EQ(KorvalAlphaBlendCache::FastLength(kIdentityMatrix), 0.0f);

    KorvalAlphaBlendCache cache;
    EXPECT_TRUE(cache.IsEmpty());
    GeometryChunk* chunk = Chunk("c", 4);
    // The same chunk may be filed repeatedly, each filing being an entry of its own. The distances
    // lie well away from the bucket edges, so the approximate length cannot move them next door.
    for (float x : {2.5f, 7.5f, 502.0f, 3000.0f}) cache.AddChunk(&display_, nullptr, material_, chunk, nullptr, At(x));
    EXPECT_FALSE(cache.IsEmpty());
    EXPECT_EQ(cache.GetEntryCount(0), 1);
    EXPECT_EQ(cache.GetEntryCount(1), 1);
    EXPECT_EQ(cache.GetEntryCount(100), 1);
    EXPECT_EQ(cache.GetEntryCount(199), 1);
    cache.SetViewDistance(300.0f);
    // The count follows the distance at 5 units a bucket: 300 · 0.2 = 60.
    EXPECT_EQ(cache.GetDerivedBucketCount(), 60);
}

TEST_F(AlphaBlendCaches, DrawsFarToNearAndEqualKeysInReverseFilingOrder) {
    KorvalAlphaBlendCache cache;
    for (const char* name : {"first", "second", "third"}) {
        cache.AddChunk(&display_, nullptr, material_, Chunk(name, 4), nullptr, At(500.0f));
    }
    // The edge at 500 must not show in the result. Buckets are walked far to near and each tree
    // from its largest key, so 900, 502, 500, 498 comes out whether or not neighbours share a
    // bucket.
    cache.AddChunk(&display_, nullptr, material_, Chunk("farther", 4), nullptr, At(502.0f));
    cache.AddChunk(&display_, nullptr, material_, Chunk("far bucket", 4), nullptr, At(900.0f));
    cache.AddChunk(&display_, nullptr, material_, Chunk("nearer", 4), nullptr, At(498.0f));
    cache.Render(&display_, nullptr);
    EXPECT_EQ(TakeNotes(), (Lines{"chunk far bucket", "chunk farther", "chunk third", "chunk second", "chunk first",
                                  "chunk nearer"}));
    // Render leaves the cache empty, which lets the same one serve the next parts of this test.
    EXPECT_TRUE(cache.IsEmpty());

    // Many keys in one bucket, equal ones among them, come out largest first, later-filed
    // first among equals; the buckets keep working after they were emptied.
    std::mt19937 random(7);
    // Pairs of key and filing number. The expected order has to rest on FastLength's approximate
    // value, which may differ slightly from x.
    std::vector<std::pair<float, int>> filed;
    for (int i = 0; i < 300; ++i) {
        // Twenty possible distances, 812.0 to 813.9, lie inside bucket 162 (810 to 815). With 300
        // filings some keys must be equal, and the fixed seed repeats the same sequence on each
        // run.
        const float x = 812.0f + static_cast<float>(random() % 20) * 0.1f;
        filed.emplace_back(KorvalAlphaBlendCache::FastLength(At(x)), i);
        cache.AddChunk(&display_, nullptr, material_, Chunk(std::to_string(i), 4), nullptr, At(x));
    }
    EXPECT_EQ(cache.GetEntryCount(KorvalAlphaBlendCache::BucketIndex(KorvalAlphaBlendCache::FastLength(At(812.0f)))), 300);
    std::sort(filed.begin(), filed.end());  // by key, then by filing order
    Lines expected;
    // Read backwards, the ascending pairs give the largest key first and the higher filing number
    // first among equals: (k, 3), (k, 9) yields 9, then 3.
    for (auto it = filed.rbegin(); it != filed.rend(); ++it) expected.push_back("chunk " + std::to_string(it->second));
    cache.Render(&display_, nullptr);
    EXPECT_EQ(TakeNotes(), expected);

    // Filed in rising order, the tree stays balanced (a red-black tree of n entries is at
    // most 2·log2(n + 1) high; a plain list would be n).
    for (int i = 0; i < 255; ++i) {
        // The distances run from 902.5 to 902.754, inside bucket 180, and arrive in the order that
        // would turn an unbalanced tree into a list.
        cache.AddChunk(&display_, nullptr, material_, Chunk("rising", 4), nullptr, At(902.5f + 0.001f * static_cast<float>(i)));
    }
    const int32_t bucket = KorvalAlphaBlendCache::BucketIndex(KorvalAlphaBlendCache::FastLength(At(902.5f)));
    // The bound below is worked out for 255 entries, 2·log2(256) = 16, so another count ends the
    // test here.
    ASSERT_EQ(cache.GetEntryCount(bucket), 255);
    EXPECT_LE(cache.GetTreeHeight(bucket), 16);
    // Reset must empty the trees without a Render.
    cache.Reset();
    EXPECT_EQ(cache.GetTreeHeight(bucket), 0);
}

TEST_F(AlphaBlendCaches, NearChunksHaveTheirPrimitivesReorderedFarthestFirst) {
    struct Case {
        const char* name;
        float distance;
        int32_t kind;
        std::vector<uint16_t> indices;
        std::vector<float> xs;
        uint32_t faces;
        std::string drawn;
    };
    // Strips (8) and fans (16) come out as type 3, a plain triangle list with three indices each,
    // because reordered triangles can no longer share corners with their neighbours. In the first
    // case the triangle at x = 10 is farther than the one at x = 0, so 3,4,5 leads.
    const std::vector<Case> cases{
        {"triangle list, bucket 69", 349.0f, 4, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 10, 10, 10}, 2,
         "primitives c 3 2 [3,4,5,0,1,2]"},
        {"triangle list, bucket 70", 351.0f, 4, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 10, 10, 10}, 2, "chunk c"},
        // Three fan triangles, each led by the fan's first index.
        {"fan of five", 100.0f, 16, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 3, "primitives c 3 3 [0,3,4,0,2,3,0,1,2]"},
        // The second strip triangle keeps its facing: its first two corners swap.
        {"strip", 100.0f, 8, {0, 1, 2, 3}, {0, 0, 5, 5}, 2, "primitives c 3 2 [2,1,3,0,1,2]"},
        {"line list", 100.0f, 1, {0, 1, 2, 3}, {0, 0, 5, 5}, 0, "primitives c 1 2 [2,3,0,1]"},
        {"points", 100.0f, 0, {0, 1}, {1, 3}, 0, "primitives c 0 2 [1,0]"},
        // Too short to make a primitive, or of no known kind: drawn as a whole chunk.
        {"strip of one index", 100.0f, 8, {0}, {0}, 0, "chunk c"},
        {"fan without indices", 100.0f, 16, {}, {}, 0, "chunk c"},
        {"other kind", 100.0f, 3, {0, 1, 2}, {0, 1, 2}, 1, "chunk c"},
    };
    KorvalAlphaBlendCache cache;
    // One cache serves the cases in turn, since each Render leaves it empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer sits on the far side of x = 0 from the vertices: larger x is farther.
        cache.AddChunk(&display_, nullptr, material_, Chunk("c", c.kind, c.indices, c.xs, c.faces), nullptr,
                       At(c.distance));
        cache.Render(&display_, nullptr);
        // The comparison is with a list of one line, so an extra draw fails as well as a wrong
        // one.
        EXPECT_EQ(TakeNotes(), Lines{c.drawn});
    }
}

TEST_F(AlphaBlendCaches, LevelsNestAndLeaveDrawsTheInnerLevelFirst) {
    KorvalAlphaBlendCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 200u);
    // The three chunks of this test are filed at the same distance, so nothing but the level keeps
    // them apart.
    cache.AddChunk(&display_, nullptr, material_, Chunk("outer", 4), nullptr, At(10.0f));
    // With a false flag Enter opens no level.
    cache.Enter(&display_, nullptr, false);
    EXPECT_EQ(cache.GetLevelStart(), 0);
    cache.Enter(&display_, nullptr, true);
    EXPECT_EQ(cache.GetBucketCount(), 400u);
    // Storage grows to a multiple of 128 buckets: 400 buckets need at least 512.
    EXPECT_EQ(cache.GetBucketCapacity() % 128, 0u);
    // The outer chunk is still filed, yet the answer is true, because IsEmpty speaks for the
    // current level.
    EXPECT_TRUE(cache.IsEmpty());
    cache.AddChunk(&display_, nullptr, material_, Chunk("middle", 4), nullptr, At(10.0f));
    cache.Enter(&display_, nullptr, true);
    EXPECT_EQ(cache.GetBucketCount(), 600u);
    cache.AddChunk(&display_, nullptr, material_, Chunk("inner", 4), nullptr, At(10.0f));
    cache.Leave(&display_, nullptr, true);
    EXPECT_EQ(TakeNotes(), (Lines{"chunk inner"}));
    cache.Leave(&display_, nullptr, true);
    EXPECT_EQ(TakeNotes(), (Lines{"chunk middle"}));
    EXPECT_EQ(cache.GetLevelStart(), 0);
    // An unbalanced Leave draws level 0 and stays there.
    cache.Leave(&display_, nullptr, true);
    EXPECT_EQ(TakeNotes(), (Lines{"chunk outer"}));
    EXPECT_EQ(cache.GetLevelStart(), 0);
    // Entering again reuses the buckets already held.
    cache.Enter(&display_, nullptr, true);
    // Leave keeps the buckets it closes, so the 600 from two nested levels are enough here.
    EXPECT_EQ(cache.GetBucketCount(), 600u);
}

TEST_F(AlphaBlendCaches, RenderSetsAndRestoresTheBlendState) {
    KorvalAlphaBlendCache cache;
    display_.SetRecording(true);
    // An empty cache still runs the whole begin and end sequence, with no factors set for a draw
    // in between.
    cache.Render(&display_, nullptr);
    const Lines begin{"SetAlphaTest 0", "SetBlendEnable 1", "SetDepthWrite 0"};
    const Lines end{"SetBlendFactors 1 0", "SetBlendEnable 0", "SetAlphaTest 0", "SetDepthWrite 1"};
    Lines expected = begin;
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(display_.GetRecord(), expected);
    EXPECT_TRUE(notes_.empty());

    display_.ClearRecord();
    cache.AddChunk(&display_, nullptr, material_, Chunk("a", 4), nullptr, At(600.0f));
    cache.AddChunk(&display_, nullptr, material_, Chunk("b", 4), nullptr, At(10.0f));
    cache.Render(&display_, nullptr);
    expected = begin;
    // One call per chunk, though the factors repeat, both for the far chunk at 600 and for the
    // near one at 10.
    expected.push_back("SetBlendFactors 4 5");
    expected.push_back("SetBlendFactors 4 5");
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(display_.GetRecord(), expected);
}

TEST_F(AlphaBlendCaches, UnsortedCacheDrawsInSubmissionOrderAndGivesTheFactorsBack) {
    AlphaBlendCacheUnsorted cache;
    EXPECT_EQ(cache.GetName(), "AlphaBlendCacheUnsorted");
    EXPECT_EQ(cache.GetPriority(), 55.0f);
    for (const char* name : {"near", "far", "middle"}) {
        // The distances are 1, 900, 1 in submission order, so sorting by distance either way would
        // change the result.
        cache.AddChunk(&display_, nullptr, material_, Chunk(name, 4), nullptr, At(name[0] == 'f' ? 900.0f : 1.0f));
    }
    // Set before recording starts, so 2 3 appears in the record only where Render puts it back.
    display_.SetBlendFactors(2, 3);
    display_.SetRecording(true);
    cache.Render(&display_, nullptr);
    EXPECT_EQ(TakeNotes(), (Lines{"chunk near", "chunk far", "chunk middle"}));
    // The factors are set once for the three chunks, not once per draw.
    EXPECT_EQ(display_.GetRecord(), (Lines{"SetBlendFactors 4 5", "SetAlphaTest 0", "SetBlendEnable 1", "SetDepthWrite 0",
                                           "SetBlendFactors 2 3", "SetBlendEnable 0", "SetAlphaTest 0",
                                           "SetDepthWrite 1"}));
    cache.Reset();
    EXPECT_TRUE(cache.IsEmpty());
    cache.Render(&display_, nullptr);
    EXPECT_TRUE(TakeNotes().empty());
}

} // namespace
} // namespace Vex
