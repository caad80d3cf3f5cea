// The bone hierarchy built from the influence definitions, and the per-vertex blend indices
// and weights of hardware skinning.
#include <algorithm>
#include <cstring>

#include "media/mesh/indexed_mesh_definition.h"

namespace Vex {

namespace {

// Marks the index byte that the vertex's next influence will take. Real index bytes are multiples
// of 3 up to 84 * 3 = 252, so none can equal this value, 254.
constexpr uint8_t kNextFree = 0xFE;
// Index bytes hold slot * 3; slots above this would not fit a byte.
constexpr uint32_t kMaxInfluenceSlots = 85;

} // namespace

// Takes the first influence without a parent name as the root, makes one bone per influence and
// links them into a single tree. Parent names in influences_ are rewritten where needed, so they
// agree with the tree.
void KorvalIndexedMeshDefinition::BuildSkeleton() {
    const size_t n = influences_.size();
    if (n == 0) return;
    size_t root = n;
    for (size_t j = 0; j < n; ++j) {
        if (influences_[j].parentName.empty()) {
            root = j;
            break;
        }
    }
    if (root == n) return;  // no root: the skeleton read from the file stays

    std::vector<std::unique_ptr<ParticleBone>> bones(n);
    for (size_t j = 0; j < n; ++j) {
        InfluenceDefinition& def = influences_[j];
        Quaternion q;
        q.Set(def.orientation);
        auto bone = std::make_unique<ParticleBone>(def.name);
        bone->SetPosition(def.position);
        bone->SetOrientation(q);
        bone->SetFrame(def.position, q);
        bone->SetLocalVolume(AxisAlignedBox{{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}});
        bones[j] = std::move(bone);
        if (j != root && def.parentName.empty()) def.parentName = influences_[root].name;
    }

    // Parent of each bone by the first definition of that name; unknown names go to the root.
    std::vector<size_t> parent(n, root);
    for (size_t j = 0; j < n; ++j) {
        if (j == root) continue;
        size_t k = 0;
        while (k < n && influences_[k].name != influences_[j].parentName) ++k;
        if (k == n) influences_[j].parentName = influences_[root].name;
        else parent[j] = k;
    }
    // A bone whose parent chain comes back to itself is re-parented to the root, so every
    // chain ends there.
    for (size_t j = 0; j < n; ++j) {
        if (j == root) continue;
        size_t at = parent[j];
        // The step limit is for a chain that runs into a loop not containing j. With c under a,
        // and a and b under each other, the walk from c would never end; c is left alone, and a is
        // moved to the root in its own turn, which frees all three.
        for (size_t steps = 0; steps < n && at != root && at != j; ++steps) at = parent[at];
        if (at == j) {
            parent[j] = root;
            influences_[j].parentName = influences_[root].name;
        }
    }

    // Moving a bone to its parent empties its entry in bones, but its own children may still have
    // to be attached, so plain pointers are taken first.
    std::vector<ParticleBone*> raw(n);
    for (size_t j = 0; j < n; ++j) raw[j] = bones[j].get();
    for (size_t j = 0; j < n; ++j) {
        if (j != root) raw[parent[j]]->AddChild(std::move(bones[j]));
    }
    skeletonRoot_ = std::move(bones[root]);
}

// Maps a bone number to its influence: by name through the shared bone list when there is one,
// otherwise, or when the name is not found, by position. The number must then be below the
// influence count.
const InfluenceDefinition& KorvalIndexedMeshDefinition::BoneDefinition(uint32_t bone) const {
    if (sharedBones_ && bone < sharedBones_->size()) {
        const std::string& want = (*sharedBones_)[bone];
        for (const InfluenceDefinition& def : influences_) {
            if (def.name == want) return def;
        }
    }
    return influences_[bone];
}

// Writes the influences into the chunks' vertex arrays, bone by bone. Chunks without index bytes
// or weights are passed over. An error returns at once and leaves earlier chunks written.
int32_t KorvalIndexedMeshDefinition::PrepareSkinning() {
    if (influences_.empty()) return RES_OK;
    const uint32_t bones = static_cast<uint32_t>(influences_.size());
    for (uint32_t b = 0; b < bones; ++b) {
        for (const InfluenceGroup& group : BoneDefinition(b).groups) {
            if (group.records.empty() || group.chunk >= chunkCount_) continue;
            GeometryChunk* chunk = chunks_[group.chunk];
            if (!chunk || (chunk->GetFlags() & 0x40) || chunk->GetVertexCount() < group.records.size()) continue;
            GeometryChunk::ItemArray index = chunk->GetItemArray(10);
            uint32_t slots = 0;  // float weights per vertex; 0 for packed bytes
            GeometryChunk::ItemArray weights = chunk->GetItemArray(9);
            // Packed byte weights are preferred; failing them, items 5 to 8 are tried, for 1 to 4
            // floats per vertex.
            for (uint32_t f = 1; !weights && f <= 4; ++f) {
                weights = chunk->GetItemArray(4 + f);
                slots = f;
            }
            if (!index || !weights) continue;

            const uint32_t m = chunk->AddInfluenceMatrix(b);
            if (m >= kMaxInfluenceSlots) return RES_FILE_DATA_ERROR;
            const uint8_t mark = static_cast<uint8_t>(m * 3);
            for (const InfluenceRecord& record : group.records) {
                if (record.vertex >= chunk->GetVertexCount()) continue;
                const float w = std::clamp(record.weight, 0.0f, 1.0f);
                uint8_t* idx = index.data + size_t{record.vertex} * index.stride;
                uint8_t* wt = weights.data + size_t{record.vertex} * weights.stride;
                // Packed weights fill from byte 0 upwards while the marker moves ahead: after the
                // first influence it is in idx[1], after the third in idx[3], and the fourth
                // overwrites it. A weight of 0.5 is stored as 127, since 127.5 is cut.
                if (slots == 0) {
                    const uint8_t wb = static_cast<uint8_t>(w * 255.0f);
                    if (idx[3] == kNextFree) {
                        wt[3] = wb;
                        idx[3] = mark;
                    } else if (idx[2] == kNextFree) {
                        wt[2] = wb;
                        idx[2] = mark;
                        idx[3] = kNextFree;
                    } else if (idx[1] == kNextFree) {
                        wt[1] = wb;
                        idx[1] = mark;
                        idx[2] = kNextFree;
                    } else {
                        const uint8_t first[4] = {wb, 0, 0, 0}, marks[4] = {mark, kNextFree, 0, 0};
                        std::memcpy(wt, first, 4);
                        std::memcpy(idx, marks, 4);
                    }
                } else if (slots == 1) {
                    // With room for a single weight, a later influence replaces an earlier one.
                    std::memcpy(wt, &w, 4);
                    const uint8_t marks[4] = {mark, 0, 0, 0};
                    std::memcpy(idx, marks, 4);
                } else {
                    int slot = -1;
                    for (int k = static_cast<int>(slots) - 1; k >= 1; --k) {
                        if (idx[k] == kNextFree) {
                            slot = k;
                            break;
                        }
                    }
                    // No marker means a fresh start: the weight goes to slot 0, the other weights
                    // become 0 and slot 1 is marked next.
                    if (slot < 0) {
                        std::vector<float> first(slots, 0.0f);
                        first[0] = w;
                        std::memcpy(wt, first.data(), 4 * slots);
                        const uint8_t marks[4] = {mark, kNextFree, 0, 0};
                        std::memcpy(idx, marks, 4);
                    } else {
                        std::memcpy(wt + 4 * slot, &w, 4);
                        idx[slot] = mark;
                        // Slot 3 is the last index byte, so no marker can follow it.
                        if (slot + 1 < 4) idx[slot + 1] = kNextFree;
                    }
                }
            }
        }
    }
    return RES_OK;
}

// Counts the influence records per vertex over the bones and returns the highest count: a vertex
// named by two bones gives 2, whatever the weights. It is 0 without influences or without the
// chunk.
uint32_t KorvalIndexedMeshDefinition::GetChunkMaxInfluences(uint32_t chunkIndex) const {
    GeometryChunk* chunk = GetChunk(chunkIndex);
    if (influences_.empty() || !chunk) return 0;
    std::vector<uint32_t> counts(chunk->GetVertexCount(), 0);
    uint32_t best = 0;
    for (const InfluenceDefinition& def : influences_) {
        for (const InfluenceGroup& group : def.groups) {
            if (group.chunk != chunkIndex) continue;
            for (const InfluenceRecord& record : group.records) {
                // Records beyond the chunk's vertices are ignored, as in PrepareSkinning.
                if (record.vertex < counts.size()) best = std::max(best, ++counts[record.vertex]);
            }
        }
    }
    return best;
}

} // namespace Vex
