/*
 * Collects blended chunks and draws them later with depth writes off, one cache sorting them by
 * distance and the other keeping the order they were added. The sorted cache files each chunk in a
 * distance bucket holding a red-black tree, and also sorts the primitives of chunks in the near
 * buckets; Render goes from the farthest bucket to the nearest and empties each. Enter and Leave
 * stack whole levels of buckets, so a nested pass leaves the outer entries alone. Entries hold
 * plain pointers to chunk, material and lights, which must stay valid until drawn.
 */
#include "media/alpha_blend_caches.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"

namespace Vex {

namespace {

// Blend factor codes: each draw of a cache uses source 4 and destination 5; the sorted cache
// leaves the display at 1 and 0.
constexpr int32_t kSource = 4;
constexpr int32_t kDestination = 5;
constexpr int32_t kPoolEntries = 10000;

// Orders SortPair records for qsort with the largest key first, so the farthest primitive is drawn
// first. Index 1 relies on the float key being the second four-byte field, right after the
// primitive number.
int ComparePrimitives(const void* a, const void* b) {
    const float ka = static_cast<const float*>(a)[1];
    const float kb = static_cast<const float*>(b)[1];
    if (ka > kb) return -1;
    if (ka < kb) return 1;
    return 0;
}

// How a chunk's indices make primitives.
struct PrimitiveLayout {
    int32_t vertices = 0;
    int32_t step = 1;
    int32_t listType = 0;
    int64_t count = 0;
    bool fan = false;
    bool strip = false;
};

// Primitive i starts at index i * step, apart from a fan's shared first corner. Six indices make 4
// triangles for kind 8. Kinds 8 and 16 get the list type of kind 4 because sorting writes them out
// as separate triangles; an unknown kind counts 0.
PrimitiveLayout LayoutOf(uint32_t kind, const GeometryChunk& chunk) {
    const int64_t indices = chunk.GetIndexCount();
    PrimitiveLayout l;
    switch (kind) {
    case 0: l = {1, 1, 0, indices}; break;
    case 1: l = {2, 2, 1, indices / 2}; break;
    case 2: l = {2, 1, 1, indices - 1}; break;
    case 4: l = {3, 3, 3, chunk.GetFaceCount()}; break;
    case 8: l = {3, 1, 3, indices - 2}; l.strip = true; break;
    case 16: l = {3, 1, 3, indices - 2}; l.fan = true; break;
    default: l.count = 0; break;
    }
    // Strips and fans of fewer than two indices make no primitives (not a negative count).
    if (l.count < 0) l.count = 0;
    return l;
}

} // namespace

KorvalAlphaBlendCache::KorvalAlphaBlendCache() : AlphaBlendCache() {
    firstPool_ = pool_ = new PoolRecord{kPoolEntries, kPoolEntries, new uint16_t[kPoolEntries], nullptr, nullptr};
    pool_->cursor = pool_->block;
    // AppendLevel must run before Reset, which indexes the buckets of level 0 and sets their owner
    // through EmptyBucket.
    AppendLevel();
    Reset();
}

KorvalAlphaBlendCache::~KorvalAlphaBlendCache() {
    for (AlphaBlendBucket& bucket : buckets_) {
        // EmptyBucket leaves a fresh header behind, so that one is freed separately. Sentinels
        // never pass through the free list and are deleted directly. The list is walked last, once
        // the buckets have given their nodes back.
        EmptyBucket(bucket);
        FreeNode(bucket.header);
        delete bucket.sentinel;
    }
    while (freeList_) {
        AlphaBlendEntry* next = freeList_->right;
        if (freeList_->flags & 2u) delete[] freeList_->sortedIndices;
        delete freeList_;
        freeList_ = next;
    }
    for (PoolRecord* record = firstPool_; record;) {
        PoolRecord* next = record->next;
        delete[] record->block;
        delete record;
        record = next;
    }
}

AlphaBlendEntry* KorvalAlphaBlendCache::TakeNode() {
    if (!freeList_) return new AlphaBlendEntry;
    AlphaBlendEntry* node = freeList_;
    freeList_ = node->right;
    *node = AlphaBlendEntry{};
    return node;
}

// Flag bit 2 means the node owns sortedIndices, so the array is released here while the node
// itself is kept for reuse. Callers must read the node's links first, because right becomes the
// free-list link.
void KorvalAlphaBlendCache::FreeNode(AlphaBlendEntry* node) {
    if (!node) return;
    if (node->flags & 2u) delete[] node->sortedIndices;
    node->sortedIndices = nullptr;
    node->flags = 0;
    node->right = freeList_;
    freeList_ = node;
}

void KorvalAlphaBlendCache::AppendLevel() {
    const size_t wanted = buckets_.size() + static_cast<size_t>(bucketsPerLevel_);
    // Capacity grows in multiples of 128: 150 wanted buckets reserve 277 / 128 * 128 = 256. Growth
    // moves the buckets, so no reference to one may be held across this call.
    if (wanted > buckets_.capacity()) buckets_.reserve((wanted + 127) / 128 * 128);
    for (int32_t i = 0; i < bucketsPerLevel_; ++i) {
        AlphaBlendBucket bucket;
        bucket.sentinel = new AlphaBlendEntry;
        // The sentinel stands for every missing child, so Insert can read a child's colour without
        // a null test. The header's key of minus infinity sends each key to its right, which makes
        // header->right the root.
        bucket.sentinel->left = bucket.sentinel->right = bucket.sentinel;
        bucket.header = TakeNode();
        bucket.header->key = -std::numeric_limits<float>::infinity();
        bucket.header->left = bucket.header->right = bucket.sentinel;
        buckets_.push_back(bucket);
    }
}

void KorvalAlphaBlendCache::EmptyBucket(AlphaBlendBucket& bucket) {
    // Every node goes back to the free list, the old header included; a fresh header follows.
    std::vector<AlphaBlendEntry*>& stack = visitStack_;
    stack.clear();
    if (bucket.header->right != bucket.sentinel) stack.push_back(bucket.header->right);
    while (!stack.empty()) {
        AlphaBlendEntry* node = stack.back();
        stack.pop_back();
        // Both children are pushed before FreeNode overwrites the right link.
        if (node->left != bucket.sentinel) stack.push_back(node->left);
        if (node->right != bucket.sentinel) stack.push_back(node->right);
        FreeNode(node);
    }
    FreeNode(bucket.header);
    bucket.header = TakeNode();
    bucket.header->key = -std::numeric_limits<float>::infinity();
    bucket.header->left = bucket.header->right = bucket.sentinel;
    bucket.count = 0;
    bucket.owner = this;
}

void KorvalAlphaBlendCache::RewindPool() {
    for (PoolRecord* record = firstPool_; record; record = record->next) {
        record->remaining = record->capacity;
        record->cursor = record->block;
    }
    pool_ = firstPool_;
}

void KorvalAlphaBlendCache::Reset() {
    // Only the current level is emptied; entries filed on outer levels stay for their own Render.
    for (int32_t i = 0; i < bucketsPerLevel_; ++i) EmptyBucket(buckets_[static_cast<size_t>(levelStart_ + i)]);
    RewindPool();
}

bool KorvalAlphaBlendCache::IsEmpty() const {
    for (int32_t i = 0; i < bucketsPerLevel_; ++i) {
        if (buckets_[static_cast<size_t>(levelStart_ + i)].count != 0) return false;
    }
    return true;
}

int32_t KorvalAlphaBlendCache::GetEntryCount(int32_t bucket) const {
    const size_t at = static_cast<size_t>(levelStart_ + bucket);
    return bucket >= 0 && at < buckets_.size() ? buckets_[at].count : 0;
}

int32_t KorvalAlphaBlendCache::GetTreeHeight(int32_t bucket) const {
    const size_t at = static_cast<size_t>(levelStart_ + bucket);
    if (bucket < 0 || at >= buckets_.size()) return 0;
    const AlphaBlendBucket& b = buckets_[at];
    int32_t height = 0;
    std::vector<std::pair<const AlphaBlendEntry*, int32_t>> stack;
    if (b.header->right != b.sentinel) stack.emplace_back(b.header->right, 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        height = std::max(height, depth);
        if (node->left != b.sentinel) stack.emplace_back(node->left, depth + 1);
        if (node->right != b.sentinel) stack.emplace_back(node->right, depth + 1);
    }
    return height;
}

void KorvalAlphaBlendCache::SetViewDistance(float distance) {
    viewDistance_ = distance;
    derivedBuckets_ = static_cast<int32_t>(distance * bucketShare_);
}

KorvalAlphaBlendCache::CompareFunction KorvalAlphaBlendCache::GetCompareFunction() const { return ComparePrimitives; }

void KorvalAlphaBlendCache::BeginBlend(Display* display) {
    display->SetAlphaTest(false);
    display->SetBlendEnable(true);
    display->SetDepthWrite(false);
}

void KorvalAlphaBlendCache::EndBlend(Display* display) {
    display->SetBlendFactors(1, 0);
    display->SetBlendEnable(false);
    display->SetAlphaTest(false);
    display->SetDepthWrite(true);
}

// Approximates the length of the translation: the bit trick estimates 1 / sqrt(s), one Newton step
// refines it, and multiplying by s gives sqrt(s). For (3, 4, 0), s is 25 and the result is just
// under 5, within about 0.2 percent. A zero translation gives 0, because r stays finite.
float KorvalAlphaBlendCache::FastLength(const DisplayMatrix& transform) {
    const float x = transform[12], y = transform[13], z = transform[14];
    const float s = x * x + y * y + z * z;
    uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    bits = 0x5F3759DFu - (bits >> 1);
    float r = 0.0f;
    std::memcpy(&r, &bits, sizeof r);
    r = r * (1.5f - 0.5f * s * r * r);
    return s * r;
}

// Spreads distances 0 to 1000 evenly over the level, so 250 lands a quarter of the way up and 1000
// or more in the last bucket. The limit is tested before the cast because converting a float too
// large for int32 is undefined; a NaN fails the test and also lands last.
int32_t KorvalAlphaBlendCache::BucketIndex(float distance) {
    const float product = (static_cast<float>(kBucketsPerLevel) / 1000.0f) * distance;
    return product < static_cast<float>(kBucketsPerLevel - 1) ? static_cast<int32_t>(product) : kBucketsPerLevel - 1;
}

void KorvalAlphaBlendCache::AddChunk(Display* display, Viewport* viewport, Material* material, GeometryChunk* chunk,
                                     const DisplayLightList* lights, const DisplayMatrix& transform) {
    (void)display;
    (void)viewport;
    if (!chunk || !material) return;
    const float d = FastLength(transform);
    const int32_t b = BucketIndex(d);
    AlphaBlendEntry* entry = TakeNode();
    entry->key = d;
    entry->chunk = chunk;
    entry->material = material;
    entry->lights = lights;
    entry->transform = transform;
    entry->primitiveCount = static_cast<int32_t>(chunk->GetFaceCount());
    entry->primitiveType = GeometryChunk::primitiveLookup[chunk->GetFlags() & 0x1Fu];
    // Sorting may replace entry->key, which orders the tree, so it has to precede Insert. The
    // bucket stays the one chosen from the origin's distance.
    if (b < sortedBucketLimit_) SortChunkPrimitives(*entry);
    Insert(buckets_[static_cast<size_t>(levelStart_ + b)], entry);
}

// Gives the entry its own index list with the primitives ordered farthest first, and a key taken
// from them. If no whole primitive is held it returns without setting flag 2, and Render draws the
// chunk as it is.
void KorvalAlphaBlendCache::SortChunkPrimitives(AlphaBlendEntry& entry) {
    GeometryChunk& chunk = *entry.chunk;
    const PrimitiveLayout layout = LayoutOf(chunk.GetFlags() & 0x1Fu, chunk);
    entry.primitiveType = layout.listType;
    const std::vector<uint16_t>& indices = *chunk.GetIndexArray();
    // Only primitives whose indices the chunk holds are taken.
    int64_t count = layout.count;
    const int64_t held = static_cast<int64_t>(std::min<size_t>(indices.size(), chunk.GetIndexCount()));
    if (count > 0) {
        const int64_t span = layout.fan || layout.strip ? 2 : layout.vertices - 1;
        // span is how far a primitive reaches past its first index. A triangle list holding 8
        // indices gives (8 - 2 - 1) / 3 + 1 = 2.
        count = std::min<int64_t>(count, (held - span - 1) / layout.step + 1);
        // Division truncates towards zero, so 2 held indices would give -1 / 3 + 1 = 1 triangle
        // without this test.
        if (held <= span) count = 0;
    }
    if (count <= 0) return;

    // The viewer in the object's frame.
    const DisplayMatrix& m = entry.transform;
    // The transposed 3x3 part undoes a rotation, so the result is exact only for a transform
    // without scale. With no rotation and a translation of (0, 0, 10), the viewer sits at (0, 0,
    // -10).
    const float t[3] = {-m[12], -m[13], -m[14]};
    const Vector3 viewer{m[0] * t[0] + m[1] * t[1] + m[2] * t[2], m[4] * t[0] + m[5] * t[1] + m[6] * t[2],
                         m[8] * t[0] + m[9] * t[1] + m[10] * t[2]};
    const GeometryChunk::ItemArray positions = chunk.GetItemArray(1);
    auto position = [&](uint16_t index) -> Vector3 {
        if (!positions || index >= chunk.GetVertexCount()) return {};
        float p[3];
        std::memcpy(p, positions.data + size_t{index} * positions.stride, sizeof p);
        return {p[0], p[1], p[2]};
    };
    auto vertexOf = [&](int64_t primitive, int32_t corner) -> uint16_t {
        const size_t j = static_cast<size_t>(primitive * layout.step);
        // All triangles of a fan share the first index: triangle 2 uses indices 0, 3 and 4.
        if (layout.fan && corner == 0) return indices[0];
        return indices[j + static_cast<size_t>(corner)];
    };

    // The work array only grows and may keep old pairs past count, so the code below goes by
    // count, not by its size.
    if (sortWork_.size() < static_cast<size_t>(count)) sortWork_.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        Vector3 c;
        for (int32_t k = 0; k < layout.vertices; ++k) c = c + position(vertexOf(i, k));
        c = c * (1.0f / static_cast<float>(layout.vertices));
        const Vector3 d = c - viewer;
        sortWork_[static_cast<size_t>(i)] = {static_cast<int32_t>(i), d.x * d.x + d.y * d.y + d.z * d.z};
    }
    std::qsort(sortWork_.data(), static_cast<size_t>(count), sizeof(SortPair), GetCompareFunction());
    // The key becomes the mean of the farthest and nearest squared distances: 9 and 1 give 5.
    entry.key = (sortWork_[0].key + sortWork_[static_cast<size_t>(count - 1)].key) * 0.5f;

    const size_t total = static_cast<size_t>(count) * static_cast<size_t>(layout.vertices);
    entry.sortedIndices = new uint16_t[total];
    entry.flags |= 2u;
    size_t written = 0;
    for (int64_t s = 0; s < count; ++s) {
        const int64_t i = sortWork_[static_cast<size_t>(s)].primitive;
        const size_t j = static_cast<size_t>(i * layout.step);
        if (layout.fan) {
            entry.sortedIndices[written++] = indices[0];
            entry.sortedIndices[written++] = indices[j + 1];
            entry.sortedIndices[written++] = indices[j + 2];
        } else if (layout.strip) {
            // Strip triangles alternate their winding; odd ones swap their first two corners
            // so that every triangle keeps the facing it had in the strip.
            const bool odd = i & 1;
            // For indices a b c d, triangle 0 is a b c and triangle 1 is c b d.
            entry.sortedIndices[written++] = indices[j + (odd ? 1 : 0)];
            entry.sortedIndices[written++] = indices[j + (odd ? 0 : 1)];
            entry.sortedIndices[written++] = indices[j + 2];
        } else {
            for (int32_t k = 0; k < layout.vertices; ++k) entry.sortedIndices[written++] = indices[j + static_cast<size_t>(k)];
        }
    }
    entry.sortedIndexCount = static_cast<int32_t>(written);
    entry.primitiveCount = static_cast<int32_t>(count);
}

void KorvalAlphaBlendCache::Insert(AlphaBlendBucket& bucket, AlphaBlendEntry* entry) {
    // Top-down red-black insertion: going down, any node with two red children is split
    // (recoloured, and rotated when its parent is red). Equal keys go right.
    AlphaBlendEntry* const nil = bucket.sentinel;
    AlphaBlendEntry* const header = bucket.header;
    const float key = entry->key;
    auto goesLeft = [key](const AlphaBlendEntry* node) { return key < node->key; };
    auto rotateWithLeft = [](AlphaBlendEntry* k2) {
        AlphaBlendEntry* k1 = k2->left;
        k2->left = k1->right;
        k1->right = k2;
        return k1;
    };
    auto rotateWithRight = [](AlphaBlendEntry* k1) {
        AlphaBlendEntry* k2 = k1->right;
        k1->right = k2->left;
        k2->left = k1;
        return k2;
    };
    // Rotates the child of `parent` on the key's side with that child's child on the key's side.
    auto rotate = [&](AlphaBlendEntry* parent) {
        if (parent != header && goesLeft(parent)) {
            AlphaBlendEntry* child = parent->left;
            return parent->left = goesLeft(child) ? rotateWithLeft(child) : rotateWithRight(child);
        }
        AlphaBlendEntry* child = parent->right;
        return parent->right = goesLeft(child) ? rotateWithLeft(child) : rotateWithRight(child);
    };
    AlphaBlendEntry* current = header;
    AlphaBlendEntry* parent = header;
    AlphaBlendEntry* grand = header;
    AlphaBlendEntry* great = header;
    auto reorient = [&]() {
        current->SetRed(true);
        current->left->SetRed(false);
        current->right->SetRed(false);
        nil->SetRed(false);
        // A red parent now has a red child. When the path bends between grand and parent, the
        // first rotation straightens it and the second lifts the middle node. Keys 10, 20 and 30
        // filed in turn need only the second, leaving 20 black over red 10 and 30.
        if (parent->IsRed()) {
            grand->SetRed(true);
            const bool viaGrand = grand != header && goesLeft(grand);
            const bool viaParent = parent != header && goesLeft(parent);
            if (viaGrand != viaParent) parent = rotate(grand);
            current = rotate(great);
            current->SetRed(false);
        }
        header->right->SetRed(false);
        header->SetRed(false);
    };

    // The walk starts at the header so that the root is split too when it has two red children.
    while (current != nil) {
        great = grand;
        grand = parent;
        parent = current;
        current = goesLeft(current) ? current->left : current->right;
        if (current != nil && current->left->IsRed() && current->right->IsRed()) reorient();
    }
    entry->left = entry->right = nil;
    current = entry;
    if (parent != header && goesLeft(parent)) parent->left = entry;
    else parent->right = entry;
    reorient();
    ++bucket.count;
}

// EmptyBucket uses the same visitStack_, so visit must not empty a bucket or start another walk.
// It must also leave the node's left link intact, which is read afterwards.
template <class Visit>
void KorvalAlphaBlendCache::VisitDescending(const AlphaBlendBucket& bucket, Visit visit) {
    // Reverse in-order walk: largest key first; among equal keys, the later-filed first.
    std::vector<AlphaBlendEntry*>& stack = visitStack_;
    stack.clear();
    AlphaBlendEntry* node = bucket.header->right;
    while (node != bucket.sentinel || !stack.empty()) {
        while (node != bucket.sentinel) {
            stack.push_back(node);
            node = node->right;
        }
        node = stack.back();
        stack.pop_back();
        visit(*node);
        node = node->left;
    }
}

void KorvalAlphaBlendCache::Render(Display* display, Viewport* viewport) {
    if (!display) return;
    BeginBlend(display);
    // Buckets go from far to near and each tree from its largest key down, so drawing runs back to
    // front. Each bucket is emptied once drawn, so a second Render draws nothing until chunks are
    // added.
    for (int32_t b = bucketsPerLevel_ - 1; b >= 0; --b) {
        AlphaBlendBucket& bucket = buckets_[static_cast<size_t>(levelStart_ + b)];
        if (bucket.count == 0) continue;
        VisitDescending(bucket, [&](AlphaBlendEntry& entry) {
            display->SetBlendFactors(kSource, kDestination);
            if (entry.flags & 2u) {
                entry.material->RenderPrimitives(display, viewport, entry.chunk, entry.lights, entry.transform,
                                                 static_cast<uint32_t>(entry.sortedIndexCount), entry.sortedIndices,
                                                 static_cast<uint32_t>(entry.primitiveCount), entry.primitiveType);
            } else {
                entry.material->RenderChunk(display, viewport, entry.chunk, entry.lights, entry.transform);
            }
        });
        EmptyBucket(bucket);
    }
    RewindPool();
    EndBlend(display);
}

// Moves to the next level, so chunks added from here on get their own buckets. One AppendLevel is
// enough because the level rises one step at a time. The matching Leave needs the same flag to
// draw the level and step back.
void KorvalAlphaBlendCache::Enter(Display* display, Viewport* viewport, bool flag) {
    (void)display;
    (void)viewport;
    if (!flag) return;
    levelStart_ += bucketsPerLevel_;
    if (static_cast<size_t>(levelStart_) >= buckets_.size()) AppendLevel();
    Reset();
}

void KorvalAlphaBlendCache::Leave(Display* display, Viewport* viewport, bool flag) {
    if (!flag) return;
    Render(display, viewport);
    // An unbalanced Leave stays on level 0.
    levelStart_ = std::max(0, levelStart_ - bucketsPerLevel_);
}

AlphaBlendCacheUnsorted::AlphaBlendCacheUnsorted() : RenderingCache("AlphaBlendCacheUnsorted", 55.0f) {}

// The four arrays are parallel: index i in each describes one added chunk, so they must be filled
// and cleared together.
void AlphaBlendCacheUnsorted::Reset() {
    chunks_.clear();
    materials_.clear();
    transforms_.clear();
    lights_.clear();
}

void AlphaBlendCacheUnsorted::AddChunk(Display* display, Viewport* viewport, Material* material, GeometryChunk* chunk,
                                       const DisplayLightList* lights, const DisplayMatrix& transform) {
    (void)display;
    (void)viewport;
    if (!material) return;
    chunks_.push_back(chunk);
    materials_.push_back(material);
    transforms_.push_back(transform);
    lights_.push_back(lights);
}

// Saves the display's factors for EndBlend, so the two must be called as a pair. The other states
// are not saved; EndBlend sets them to fixed values.
void AlphaBlendCacheUnsorted::BeginBlend(Display* display) {
    display->GetBlendFactors(savedSource_, savedDestination_);
    display->SetBlendFactors(source_, destination_);
    display->SetAlphaTest(false);
    display->SetBlendEnable(true);
    display->SetDepthWrite(false);
}

void AlphaBlendCacheUnsorted::EndBlend(Display* display) {
    display->SetBlendFactors(savedSource_, savedDestination_);
    display->SetBlendEnable(false);
    display->SetAlphaTest(false);
    display->SetDepthWrite(true);
}

// Chunks are drawn in the order added and stay in the arrays, so each Render repeats them until
// Reset is called.
void AlphaBlendCacheUnsorted::Render(Display* display, Viewport* viewport) {
    if (!display) return;
    BeginBlend(display);
    for (size_t i = 0; i < chunks_.size(); ++i) {
        materials_[i]->RenderChunk(display, viewport, chunks_[i], lights_[i], transforms_[i]);
    }
    EndBlend(display);
}

} // namespace Vex
