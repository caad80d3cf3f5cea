#pragma once
// The program's two alpha-blend render caches.
//
// KorvalAlphaBlendCache sorts translucent draws back to front: by view distance into 200
// depth buckets (5 units each up to 1000), within a bucket by an ordered key in a red-black
// tree (equal keys after the ones already there, so the later-filed one is drawn first), and
// for near chunks (bucket below 70) it also reorders the chunk's primitives farthest first.
// Levels nest: Enter opens a fresh set of 200 buckets, Leave draws and closes it.
//
// AlphaBlendCacheUnsorted draws what it is given in submission order with one blend setting.
#include <cstdint>
#include <vector>

#include "vex/gfx/rendering_cache.h"

namespace Vex {

// One filed draw.
struct AlphaBlendEntry {
    GeometryChunk* chunk = nullptr;
    Material* material = nullptr;
    const DisplayLightList* lights = nullptr;
    DisplayMatrix transform{};  // object to view
    uint16_t* sortedIndices = nullptr;  // owned when flag bit 1 is set
    int32_t sortedIndexCount = 0;
    int32_t primitiveCount = 0;
    int32_t primitiveType = 0;
    float key = 0.0f;
    AlphaBlendEntry* left = nullptr;
    AlphaBlendEntry* right = nullptr;
    uint8_t flags = 0;  // bit 0 red, bit 1 owns the sorted index list

    bool IsRed() const { return flags & 1u; }
    void SetRed(bool red) { flags = static_cast<uint8_t>(red ? (flags | 1u) : (flags & ~1u)); }
};

// One depth bucket: a red-black tree whose header's right link is the root, with a leaf
// sentinel linked to itself.
struct AlphaBlendBucket {
    int32_t count = 0;
    AlphaBlendEntry* header = nullptr;
    AlphaBlendEntry* sentinel = nullptr;
    const void* owner = nullptr;  // the cache, once the bucket was first emptied
};

class KorvalAlphaBlendCache : public AlphaBlendCache {
public:
    static constexpr int32_t kBucketsPerLevel = 200;

    KorvalAlphaBlendCache();
    ~KorvalAlphaBlendCache() override;

    void Reset() override;
    void Render(Display* display, Viewport* viewport) override;
    void Enter(Display* display, Viewport* viewport, bool flag) override;
    void Leave(Display* display, Viewport* viewport, bool flag) override;
    bool IsEmpty() const override;
    void AddChunk(Display* display, Viewport* viewport, Material* material, GeometryChunk* chunk,
                  const DisplayLightList* lights, const DisplayMatrix& transform) override;
    void SetViewDistance(float distance);
    // The primitive order: descending key, equal keys compare equal.
    using CompareFunction = int (*)(const void*, const void*);
    CompareFunction GetCompareFunction() const;
    void BeginBlend(Display* display);
    void EndBlend(Display* display);

    // The length of the transform's translation row, by the fast inverse square root.
    static float FastLength(const DisplayMatrix& transform);
    // The bucket a view distance falls into (0 to 199).
    static int32_t BucketIndex(float distance);
    // Reorders the entry's primitives farthest first into its own index list.
    void SortChunkPrimitives(AlphaBlendEntry& entry);

    // For tests: the buckets held, the first bucket of the current level, a bucket's count.
    size_t GetBucketCount() const { return buckets_.size(); }
    size_t GetBucketCapacity() const { return buckets_.capacity(); }
    int32_t GetLevelStart() const { return levelStart_; }
    int32_t GetEntryCount(int32_t bucket) const;
    // The longest path from a bucket's root to a leaf (0 for an empty bucket).
    int32_t GetTreeHeight(int32_t bucket) const;
    int32_t GetDerivedBucketCount() const { return derivedBuckets_; }

private:
    struct SortPair {
        int32_t primitive;
        float key;
    };
    struct PoolRecord {
        int32_t remaining;
        int32_t capacity;
        uint16_t* block;
        uint16_t* cursor;
        PoolRecord* next;
    };

    AlphaBlendEntry* TakeNode();
    void FreeNode(AlphaBlendEntry* node);
    void EmptyBucket(AlphaBlendBucket& bucket);
    void Insert(AlphaBlendBucket& bucket, AlphaBlendEntry* entry);
    void AppendLevel();
    void RewindPool();
    template <class Visit>
    void VisitDescending(const AlphaBlendBucket& bucket, Visit visit);

    std::vector<AlphaBlendBucket> buckets_;
    int32_t levelStart_ = 0;
    float farLimit_ = 1000.0f;
    float bucketShare_ = 0.2f;
    float viewDistance_ = 250.0f;
    int32_t derivedBuckets_ = 50;
    float secondDistance_ = 350.00003f;
    uint8_t secondFlag_ = 1;
    int32_t sortedBucketLimit_ = 70;
    AlphaBlendEntry* freeList_ = nullptr;
    std::vector<SortPair> sortWork_;
    int32_t bucketsPerLevel_ = kBucketsPerLevel;
    PoolRecord* pool_ = nullptr;
    PoolRecord* firstPool_ = nullptr;
    std::vector<AlphaBlendEntry*> visitStack_;
};

class AlphaBlendCacheUnsorted : public RenderingCache {
public:
    AlphaBlendCacheUnsorted();

    void Reset() override;
    void Render(Display* display, Viewport* viewport) override;
    bool IsEmpty() const override { return chunks_.empty(); }
    void AddChunk(Display* display, Viewport* viewport, Material* material, GeometryChunk* chunk,
                  const DisplayLightList* lights, const DisplayMatrix& transform) override;
    void BeginBlend(Display* display);
    void EndBlend(Display* display);
    size_t GetCount() const { return chunks_.size(); }

private:
    std::vector<GeometryChunk*> chunks_;
    std::vector<Material*> materials_;
    std::vector<DisplayMatrix> transforms_;
    std::vector<const DisplayLightList*> lights_;
    int32_t source_ = 4;
    int32_t destination_ = 5;
    int32_t savedSource_ = 0;
    int32_t savedDestination_ = 0;
};

} // namespace Vex
