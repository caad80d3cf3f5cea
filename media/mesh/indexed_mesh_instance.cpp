/*
 * Places a loaded mesh definition in the scene and draws, picks and edits it. InitFromResource
 * takes the chunks, materials and bounds from the definition, then binds chunks to a private copy
 * of the skeleton and attaches points. For each frame Cull activates materials and queues the
 * instance, and Render later passes each chunk to its material. The chunk and material arrays may
 * be shared between instances, so they must be unshared before an entry is replaced. Face queries
 * and picking read the same chunks through their index arrays.
 */
#include "media/mesh/indexed_mesh_instance.h"

#include <cmath>
#include <cstring>

#include "media/collision/axis_box_tree.h"
#include "media/collision/geometric_tests.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_matrix_helpers.h"
#include "vex/assets/resource.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {

namespace {

// The picking segment's length along the ray when the collision tree answers.
constexpr float kTreeSegmentLength = 5000.0f;

// Copies the 12 bytes of a position out of the interleaved vertex data, stepping by the array's
// stride. With no position array or a vertex past the end it returns a default-constructed vector,
// so callers that need to know must check the index first.
Vector3 ReadPosition(GeometryChunk& chunk, uint32_t vertex) {
    Vector3 p;
    GeometryChunk::ItemArray a = chunk.GetItemArray(1);
    if (a && vertex < chunk.GetVertexCount()) std::memcpy(&p, a.data + size_t{vertex} * a.stride, 12);
    return p;
}

::Vector3 ToCore(const Vector3& v) { return {v.x, v.y, v.z}; }

// Argument order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them flips the
// sign.
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

KorvalIndexedMeshInstance::KorvalIndexedMeshInstance(RenderKernel* kernel) : kernel_(kernel) {}

KorvalIndexedMeshInstance::~KorvalIndexedMeshInstance() {
    if (resource_) {
        // Undoes SetResource in reverse: the lock goes while the reference is still held, since
        // Release may drop the last one.
        resource_->Unlock();
        resource_->Release();
        resource_ = nullptr;
    }
    chunkBones_.Free();
    materials_.Reset();
    chunks_.Reset();
}

Display* KorvalIndexedMeshInstance::GetDisplay() const { return kernel_ ? kernel_->GetDisplay() : nullptr; }

// The order is fixed. SetDefinition sets the chunk count that BindChunksToBones loops over, and
// the skeleton has to be in place before AttachPoints, which hangs points below it when there is
// one. With a null definition only the resource is taken.
void KorvalIndexedMeshInstance::InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) {
    if (resource) SetResource(resource);
    if (!definition) return;
    SetDefinition(definition);
    if (definition->GetSkeletonRoot()) BindChunksToBones(*definition);
    definition->AttachPoints(*this);
}

void KorvalIndexedMeshInstance::BindChunksToBones(const KorvalIndexedMeshDefinition& definition) {
    std::unique_ptr<Particle> copy = definition.GetSkeletonRoot()->CreateInstance();
    // The raw pointer is taken before the move, which empties the unique_ptr. AddChild keeps the
    // copy from then on.
    Particle* skeleton = copy.get();
    AddChild(std::move(copy));
    ParticleStructure::SetSkeleton(skeleton);
    // Pushes one entry per chunk, null included, so entry i always belongs to chunk i. With a root
    // called "root", the names "", "root" and "arm" give null, the root itself and the result of
    // the search for "arm".
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        const std::string name = definition.GetChunkBoneName(i);
        if (name.empty()) chunkBones_.PushBack(nullptr);
        else if (name == skeleton->GetName()) chunkBones_.PushBack(skeleton);
        else chunkBones_.PushBack(skeleton->FindByName(name));
    }
}

void KorvalIndexedMeshInstance::SetResource(Resource* resource) {
    // The new resource is referenced and locked before the old one is let go. Setting the same
    // resource again therefore cannot drop its count to zero in between. Null just releases the
    // current one.
    if (resource) {
        resource->AddReference();
        resource->Lock();
    }
    if (resource_) {
        resource_->Unlock();
        resource_->Release();
    }
    resource_ = resource;
}

// Expects a non-null definition, which InitFromResource has checked. The volume and the private
// copies come last because they use the box and the arrays filled in above.
void KorvalIndexedMeshInstance::SetDefinition(KorvalIndexedMeshDefinition* definition) {
    definition_ = definition;
    chunkCount_ = definition->GetChunkCount();
    std::vector<GeometryChunk*> chunks(chunkCount_);
    std::vector<Material*> materials(chunkCount_);
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        chunks[i] = definition->GetChunk(i);
        materials[i] = definition->GetMaterial(i);
    }
    chunks_ = ChunkArray::Sharing(chunks.data(), chunkCount_);
    materials_ = MaterialArray::Sharing(materials.data(), chunkCount_);

    mipFactor_ = definition->GetTextureStretch();
    boundsMax_ = definition->GetBoundsMax();
    boundsMin_ = definition->GetBoundsMin();
    box_ = definition->GetOrientedBox();

    for (const KorvalIndexedMeshDefinition::PointRecord& point : definition->GetPoints()) {
        // Only names starting with p or P become reference points here, and an empty name is
        // rejected before its first character is read.
        if (point.name.empty() || (point.name[0] != 'p' && point.name[0] != 'P')) continue;
        std::string first, second;
        // Splits the name in two, of which only the first part names the reference point.
        ReferencePoint::GetSubNames(point.name, first, second);
        Quaternion q;
        q.Set(point.orientation);
        AddReferencePoint(ReferencePoint(first, point.position, q));
    }

    SetName(definition->GetPath());
    UpdateBoundingVolume();
    MakePrivateChunks();
}

// Gives this instance its own copy of every chunk flagged as having private arrays, and leaves the
// rest shared. The array is unshared once, before the first replacement, so other instances keep
// their entries. With two flagged chunks out of five there is one UnshareChunks and two
// duplicates.
void KorvalIndexedMeshInstance::MakePrivateChunks() {
    bool unshared = false;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* chunk = GetChunk(i);
        if (!chunk || !(chunk->GetFlags() & kChunkPrivateArrays)) continue;
        if (!unshared) {
            UnshareChunks();
            unshared = true;
        }
        DuplicateChunk(i);
        // Fetched again because DuplicateChunk has put a new object in the slot and the earlier
        // pointer refers to the shared one.
        if (GeometryChunk* own = GetChunk(i)) own->DuplicateUnsharedArrays(GetDisplay());
    }
}

void KorvalIndexedMeshInstance::Cull(ViewPoint& viewPoint, const DisplayMatrix& matrix) {
    Particle::Cull(viewPoint, matrix);
    // Written as a negation so that a NaN opacity is rejected too. The base Cull has already run,
    // so an invisible mesh still goes through it.
    if (!(opacity_ > 0.0f)) return;
    const int32_t mip = ViewPoint::CalcWantedMipLevelsForCull(viewPoint, this, mipFactor_);
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        // Materials are activated with the wanted mip level before the instance is queued for
        // drawing.
        if (Material* material = GetMaterial(i)) material->Activate(mip);
    }
    viewPoint.Add(this, matrix);
    StoreMatrix(viewPoint.GetViewport(), matrix);
}

void KorvalIndexedMeshInstance::Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) {
    // Scales the caller's matrix in place. This comes first so that lighting, plain chunks and
    // bone matrices all work from the scaled axes.
    if (scaled_) ScaleMatrixAxes(matrix.data(), scale_);
    UpdateLighting(display, viewport, matrix, false);
    // Without a display the frame counts as 0, the same convention as in IsStale.
    const uint32_t frame = display ? display->GetFrameNumber() : 0;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* chunk = GetChunk(i);
        Material* material = GetMaterial(i);
        if (!chunk || !material || chunk->GetFaceCount() == 0) continue;
        if (!chunkBones_.IsEmpty()) {
            Particle* bone = static_cast<int32_t>(i) < chunkBones_.Size() ? chunkBones_[static_cast<int32_t>(i)] : nullptr;
            // A chunk follows its bone's visibility: it is drawn only if the bone was culled in
            // this very frame. Once a bone table exists, a chunk with no bone is skipped.
            if (!bone || bone->GetLastCulledFrame() != frame) continue;
            // The bone's frame within the instance, placed by the instance matrix.
            const DisplayMatrix boneMatrix = BoneWorldMatrix(matrix, *bone, this);
            material->CacheChunk(display, viewport, chunk, GetLights(), boneMatrix);
            continue;
        }
        material->CacheChunk(display, viewport, chunk, GetLights(), matrix);
    }
}

// Recalculates the lights when the update flag is set or the caller forces it. The flag is cleared
// either way, so an unforced call does nothing more until it is set again.
void KorvalIndexedMeshInstance::UpdateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                               bool force) {
    if (GetUpdateLighting() || force) {
        CalculateLighting(display, viewport, matrix, chunkCount_, chunks_ ? chunks_->Data() : nullptr,
                          materials_ ? materials_->Data() : nullptr);
    }
    SetUpdateLighting(false);
}

// Draws the chunks at once with the given matrix, unlike Render, which hands them to their
// materials. When lit is false no lighting state is set, and bones play no part here.
void KorvalIndexedMeshInstance::RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) {
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* chunk = GetChunk(i);
        if (!chunk || chunk->GetFaceCount() == 0) continue;
        if (display) display->SetWorldMatrix(matrix);
        GpuProgram* program = chunk->GetVertexProgram(0);
        if (lit) {
            if (Material* material = GetMaterial(i)) {
                // Kept in a local variable because SetLightingState takes the view matrix by
                // address. Identity stands in when there is no viewport.
                const DisplayMatrix view = viewport ? viewport->GetViewTransform() : kIdentityMatrix;
                material->SetLightingState(display, &view, chunk, program, GetLights(), matrix, opacity_, true);
            }
        }
        chunk->RenderGeometry(display, viewport, program, true, 0);
    }
}

bool KorvalIndexedMeshInstance::IsStale(const Display* display) const {
    return GetLastCulledFrame() != (display ? display->GetFrameNumber() : 0);
}

// The value goes to three places: the member that Cull tests, the chunks, and the base class.
void KorvalIndexedMeshInstance::SetOpacity(float opacity) {
    opacity_ = opacity;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (GeometryChunk* chunk = GetChunk(i)) chunk->SetOpacity(GetDisplay(), opacity);
    }
    Particle::SetOpacity(opacity);
}

void KorvalIndexedMeshInstance::SetScale(const Vector3& scale) {
    scale_ = scale;
    // Compared exactly, so that a scale of (1, 1, 1) switches off the scaling work in Render, in
    // the volume and in picking.
    scaled_ = !(scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f);
    UpdateBoundingVolume();
}

void KorvalIndexedMeshInstance::UpdateBoundingVolume() {
    if (!scaled_) {
        SetLocalVolume(box_);
        return;
    }
    // Starts from the unscaled box each time, so scales do not build up. With a half extent of 4,
    // a scale of 2 followed by 3 gives 12, not 24.
    OrientedBox scaled = box_;
    scaled.halfExtent = {box_.halfExtent.x * scale_.x, box_.halfExtent.y * scale_.y, box_.halfExtent.z * scale_.z};
    SetLocalVolume(scaled);
}

uint32_t KorvalIndexedMeshInstance::GetFaceCount() const {
    uint32_t total = 0;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (GeometryChunk* chunk = GetChunk(i)) total += chunk->GetFaceCount();
    }
    return total;
}

// Makes a new array that holds the same chunks. Replacing an entry afterwards no longer shows up
// in instances that shared the old array, but the chunks themselves are still common.
void KorvalIndexedMeshInstance::UnshareChunks() {
    if (!chunks_) return;
    chunks_ = ChunkArray::Sharing(chunks_->Data(), chunks_->Size());
}

void KorvalIndexedMeshInstance::UnshareMaterials() {
    if (!materials_) return;
    materials_ = MaterialArray::Sharing(materials_->Data(), materials_->Size());
}

// Call UnshareChunks first, otherwise the replacement reaches every instance that shares the
// array. A missing chunk is ignored.
void KorvalIndexedMeshInstance::DuplicateChunk(uint32_t i) {
    GeometryChunk* chunk = GetChunk(i);
    if (!chunk) return;
    chunks_->Replace(i, chunk->CreateInstance());
}

// As with chunks, UnshareMaterials has to come first if the change is meant for this instance
// alone.
void KorvalIndexedMeshInstance::DuplicateMaterial(uint32_t i) {
    Material* material = GetMaterial(i);
    if (!material) return;
    Material* copy = material->Clone();
    if (!copy) return;  // a kind the manager cannot make again keeps the shared one
    materials_->Replace(i, copy);
}

// Builds longer copies of both arrays and swaps them in, so instances sharing the old ones keep
// their length. The old count is the index of the new slot: with 3 chunks the pair lands in slot 3
// and the count becomes 4. The caller hands over one reference to each object.
void KorvalIndexedMeshInstance::AppendPair(GeometryChunk* chunk, Material* material) {
    RefPtr<ChunkArray> chunks = ChunkArray::Sharing(chunks_ ? chunks_->Data() : nullptr, chunkCount_);
    RefPtr<MaterialArray> materials = MaterialArray::Sharing(materials_ ? materials_->Data() : nullptr, chunkCount_);
    chunks->Append(nullptr);
    chunks->Replace(chunkCount_, chunk);
    materials->Append(nullptr);
    materials->Replace(chunkCount_, material);
    chunks_ = std::move(chunks);
    materials_ = std::move(materials);
    ++chunkCount_;
}

bool KorvalIndexedMeshInstance::AddChunk(GeometryChunk* chunk, Material* material) {
    // Skinned chunks are refused because they depend on influence matrices. An instance that was
    // never given a definition has no array to extend.
    if (!chunk || !chunks_ || (chunk->GetFlags() & kChunkSoftwareSkinned) || chunk->GetInfluenceMatrixCount() != 0)
        return false;
    GeometryChunk* added = nullptr;
    if (chunk->GetFlags() & kChunkPrivateArrays) {
        // A chunk with private arrays is copied, and any other is shared with one more reference.
        // Either way the caller keeps its own reference.
        added = chunk->CreateInstance();
        added->DuplicateUnsharedArrays(GetDisplay());
    } else {
        chunk->AddReference();
        added = chunk;
    }
    if (material) material->AddReference();
    AppendPair(added, material);
    return true;
}

// Merges the triangles of another chunk into one of this instance's chunks. Both must be triangle
// lists, because joining the indices of strips would create extra triangles at the seam. They must
// also be single-pass and agree on the vertex type. These checks come before the unsharing, so a
// call they reject changes nothing.
bool KorvalIndexedMeshInstance::AppendToChunk(GeometryChunk* other, uint32_t index) {
    if (!other || (other->GetFlags() & kChunkSoftwareSkinned) || other->GetInfluenceMatrixCount() != 0 ||
        !(other->GetFlags() & kPrimitiveTriangleList))
        return false;
    GeometryChunk* chunk = GetChunk(index);
    if (!chunk || !(chunk->GetFlags() & kPrimitiveTriangleList)) return false;
    if (chunk->GetNumPasses() != 1 || other->GetNumPasses() != 1) return false;
    if (!chunk->AcceptsVertexType(*other)) return false;
    UnshareChunks();
    DuplicateChunk(index);
    // Looked up again so that the private copy is extended and not the shared chunk.
    return GetChunk(index)->AppendChunk(GetDisplay(), *other);
}

bool KorvalIndexedMeshInstance::SetTextureFromFile(int32_t a, int32_t b, uint32_t chunk, uint32_t texture,
                                                   const std::string& file) {
    Bitmap bitmap;
    if (!bitmap.Load(file)) return false;
    return SetTextureFromBitmap(a, b, chunk, texture, bitmap);
}

bool KorvalIndexedMeshInstance::SetTextureFromBitmap(int32_t a, int32_t b, uint32_t chunk, uint32_t texture,
                                                     const Bitmap& bitmap) {
    Material* material = GetMaterial(chunk);
    Texture* target = material ? material->GetTexture(texture) : nullptr;
    if (!target) return false;
    int32_t format = 0;
    // Translates the bitmap's format number into the one the texture expects. A format outside the
    // list is refused before the texture is touched.
    switch (bitmap.GetFormat()) {
        case 1: format = 5; break;
        case 2: format = 1; break;
        case 3: format = 3; break;
        case 4: format = 8; break;
        default: return false;
    }
    return target->TakeBitmapPixels(a, b, bitmap, format);
}

// Appends the projected vertices of all chunks, in chunk and vertex order, without clearing the
// list. The matrix is stored by columns, and elements 2, 5 and 8 are not read because depth is
// dropped. With an identity matrix and offset (10, 20), the vertex (1, 2, 3) becomes (11, 22).
void KorvalIndexedMeshInstance::ProjectVertices(BlockList<Vector2, 13>& points, const float* m,
                                                const Vector2& offset) const {
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* chunk = GetChunk(i);
        if (!chunk) continue;
        for (uint32_t v = 0; v < chunk->GetVertexCount(); ++v) {
            const Vector3 p = ReadPosition(*chunk, v);
            points.PushBack({offset.u + m[0] * p.x + m[3] * p.y + m[6] * p.z, offset.v + m[1] * p.x + m[4] * p.y + m[7] * p.z});
        }
    }
}

// Finds the three vertex numbers of a face by working out index positions for the primitive type
// and then reading the index array. On false the corners may be partly written, so they must not
// be used.
bool KorvalIndexedMeshInstance::GetFaceCorners(const ConstFaceDescriptor& face, uint32_t corners[3]) const {
    GeometryChunk* chunk = GetChunk(face.chunk);
    if (!chunk) return false;
    // Widened to 64 bits because 3 * n can overflow 32: face 0x55555556 would wrap round to
    // position 2 and pass the limit check.
    const uint64_t n = face.face;
    uint64_t c[3];
    switch (chunk->GetFlags() & kPrimitiveMask) {
        case kPrimitiveTriangleList: c[0] = 3 * n, c[1] = 3 * n + 1, c[2] = 3 * n + 2; break;
        case kPrimitiveTriangleStrip:
            c[0] = n;
            // Every second triangle of a strip runs the other way, so its last two corners are
            // swapped to keep the winding. Face 1 uses positions 1, 3, 2.
            if (n & 1) c[1] = n + 2, c[2] = n + 1;
            else c[1] = n + 1, c[2] = n + 2;
            break;
        case kPrimitiveTriangleFan: c[0] = 0, c[1] = n + 1, c[2] = n + 2; break;
        default: return false;
    }
    const std::vector<uint16_t>& indices = *chunk->GetIndexArray();
    const uint64_t limit = std::min<uint64_t>(indices.size(), chunk->GetIndexCount());
    for (int k = 0; k < 3; ++k) {
        if (c[k] >= limit || indices[c[k]] >= chunk->GetVertexCount()) return false;
        corners[k] = indices[c[k]];
    }
    return true;
}

// Yields a position in the index array, not a vertex number, by the same rules as GetFaceCorners.
// Corner 2 of list face 4 is 14, and corner 1 of strip face 1 is 3. Nothing is checked against the
// array's length, and out stays as it was for a missing chunk, a corner above 2 or another
// primitive type.
void KorvalIndexedMeshInstance::GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner, uint32_t& out) const {
    GeometryChunk* chunk = GetChunk(face.chunk);
    if (!chunk || corner > 2) return;
    const uint32_t n = face.face;
    switch (chunk->GetFlags() & kPrimitiveMask) {
        case kPrimitiveTriangleList: out = 3 * n + corner; break;
        case kPrimitiveTriangleStrip: out = corner == 0 ? n : (n & 1) ? n + (3 - corner) : n + corner; break;
        case kPrimitiveTriangleFan: out = corner == 0 ? 0 : n + corner; break;
        default: break;
    }
}

Vector3 KorvalIndexedMeshInstance::GetFaceCenter(const ConstFaceDescriptor& face) const {
    uint32_t c[3];
    // The corners are validated here, so the three reads below stay within the vertex count.
    if (!GetFaceCorners(face, c)) return {};
    GeometryChunk& chunk = *GetChunk(face.chunk);
    return (ReadPosition(chunk, c[0]) + ReadPosition(chunk, c[1]) + ReadPosition(chunk, c[2])) * 0.33333334f;
}

// Stored face normals take precedence and are returned as they are. Otherwise the normal is
// computed from the corners. Whenever no normal can be found the result is (1, 0, 0), so a caller
// cannot tell that fallback from a real normal along x.
Vector3 KorvalIndexedMeshInstance::GetFaceNormal(const ConstFaceDescriptor& face) const {
    GeometryChunk* chunk = GetChunk(face.chunk);
    if (!chunk) return {1.0f, 0.0f, 0.0f};
    const std::vector<Vector3>& stored = *chunk->GetFaceNormalArray();
    if (!stored.empty()) return face.face < stored.size() ? stored[face.face] : Vector3{1.0f, 0.0f, 0.0f};
    uint32_t c[3];
    if (!GetFaceCorners(face, c)) return {1.0f, 0.0f, 0.0f};
    const Vector3 p0 = ReadPosition(*chunk, c[0]), p1 = ReadPosition(*chunk, c[1]), p2 = ReadPosition(*chunk, c[2]);
    // For corners (0, 0, 0), (2, 0, 0), (2, 1, 0) this gives (0, 0, 2), which the last line scales
    // to (0, 0, 1).
    const Vector3 n = Cross(p0 - p1, p1 - p2);
    const float d = n.x * n.x + n.y * n.y + n.z * n.z;
    // The value tested is the squared length, so sliver triangles stop here before the division.
    if (d <= 1e-9f) return {1.0f, 0.0f, 0.0f};
    return n * (1.0f / std::sqrt(d));
}

bool KorvalIndexedMeshInstance::GetFaceNeighbor(const ConstFaceDescriptor& face, uint32_t edge,
                                                ConstFaceDescriptor& out) const {
    GeometryChunk* chunk = GetChunk(face.chunk);
    if (!chunk || edge > 2) return false;
    const std::vector<GeometryChunk::FaceNeighbors>& neighbours = chunk->GetFaceNeighborArray();
    if (face.face >= neighbours.size()) return false;
    const uint32_t value = neighbours[face.face].face[edge];
    // Has to be tested before unpacking, or the marker would read as face 65535 of chunk 65535.
    if (value == 0xFFFFFFFFu) return false;
    out.geometry = this;
    // The face is in the low 16 bits and the chunk in the high 16: 0x00020005 means face 5 of
    // chunk 2.
    out.face = value & 0xFFFFu;
    out.chunk = value >> 16;
    return true;
}

Material* KorvalIndexedMeshInstance::GetFaceMaterial(const ConstFaceDescriptor& face) const {
    return GetMaterial(face.chunk);
}

// Looks for a hit nearer than the distance passed in, and changes distance and face only when it
// returns true. One value can thus be carried through several objects to find the nearest. The box
// is tried first as a cheap rejection, then the collision tree if there is one, and otherwise
// every triangle.
bool KorvalIndexedMeshInstance::TestCollisionGeometry(const Ray& ray, float& distance, ConstFaceDescriptor& face) {
    Ray local = ray;
    if (scaled_) {
        // A zero scale on any axis cannot be divided out, so such a mesh is never picked.
        if (scale_.x == 0.0f || scale_.y == 0.0f || scale_.z == 0.0f) return false;
        local.origin = {ray.origin.x / scale_.x, ray.origin.y / scale_.y, ray.origin.z / scale_.z};
        Vector3 d{ray.direction.x / scale_.x, ray.direction.y / scale_.y, ray.direction.z / scale_.z};
        const float length = d.Length();
        local.direction = length > 0.0f ? d * (1.0f / length) : d;
    }
    if (!box_.TestCollision(local)) return false;

    if (resource_ && definition_) {
        if (const QVAxisBoxTree* tree = definition_->GetCollisionTree()) {
            QVSegmentHit hit;
            const Vector3 end = ray.origin + ray.direction * kTreeSegmentLength;
            if (!tree->QuerySegment(hit, ToCore(ray.origin), ToCore(end))) return false;
            // The hit is a fraction of the segment: 0.002 becomes a distance of 10. This counts as
            // a distance along the ray only if the direction has unit length.
            const float d = hit.t * kTreeSegmentLength;
            if (!(d < distance)) return false;
            distance = d;
            // The tree's answer is not traced back to a triangle, so face 0 of chunk 0 is
            // reported.
            face = {this, 0, 0};
            return true;
        }
    }

    float best = distance;
    uint32_t bestFace = 0, bestChunk = 0;
    bool lowered = false;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* chunk = GetChunk(i);
        if (!chunk) continue;
        Material* material = GetMaterial(i);
        const bool twoSided = material && (material->GetFlags() & 1u);
        const std::vector<uint16_t>& indices = *chunk->GetIndexArray();
        const uint64_t limit = std::min<uint64_t>(indices.size(), chunk->GetIndexCount());
        for (uint32_t f = 0; f < chunk->GetFaceCount(); ++f) {
            const uint64_t first = uint64_t{3} * f;
            // Later faces start even further along, so the loop ends here, while a face with a bad
            // vertex number below is merely skipped.
            if (first + 2 >= limit) break;
            const uint16_t a = indices[first], b = indices[first + 1], c = indices[first + 2];
            if (a >= chunk->GetVertexCount() || b >= chunk->GetVertexCount() || c >= chunk->GetVertexCount()) continue;
            float t = INFINITY;
            if (!RayTriangleHit(twoSided, ToCore(ray.origin), ToCore(ray.direction), ToCore(ReadPosition(*chunk, a)),
                                ToCore(ReadPosition(*chunk, b)), ToCore(ReadPosition(*chunk, c)), t))
                continue;
            // A triangle behind the ray's origin is not picked.
            if (t >= 0.0f && t < best) {
                best = t;
                bestFace = f;
                bestChunk = i;
                lowered = true;
            }
        }
    }
    if (!lowered) return false;
    distance = best;
    face = {this, bestFace, bestChunk};
    return true;
}

std::unique_ptr<Particle> KorvalIndexedMeshInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalIndexedMeshInstance>(kernel_);
    clone->CopyFrom(*this);
    return clone;
}

// Shares the source's arrays instead of copying them. SetResource gives the copy its own reference
// and lock, which its destructor will release. MakePrivateChunks has to run after the arrays and
// the count are set, and it splits off just those chunks that may not be shared.
void KorvalIndexedMeshInstance::CopyFrom(const KorvalIndexedMeshInstance& source) {
    ParticleStructure::InitInstance(source);
    Geometry::InitInstance(source);
    LightTarget::InitInstance(source);
    chunks_ = source.chunks_;
    materials_ = source.materials_;
    chunkCount_ = source.chunkCount_;
    boundsMax_ = source.boundsMax_;
    boundsMin_ = source.boundsMin_;
    definition_ = source.definition_;
    SetResource(source.resource_);
    opacity_ = source.opacity_;
    kernel_ = source.kernel_;
    scale_ = source.scale_;
    scaled_ = source.scaled_;
    MakePrivateChunks();
}

} // namespace Vex
