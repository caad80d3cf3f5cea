/*
 * Holds a chunk's vertex data as separate byte streams keyed by item number, and the operations
 * that fill, share, merge and draw it. Copies made by CreateInstance share those streams through
 * shared pointers, so code that writes vertices first calls DuplicateVertexArray to detach them,
 * as AppendChunk does itself. Programs, vertex type and static buffers are counted by hand: the
 * setters swap references and the destructor gives them back. Drawing only adds lines to the
 * display's call record.
 */
#include "vex/gfx/geometry_chunk.h"

#include <algorithm>

#include "vex/gfx/programs.h"
#include "vex/gfx/vertex_type.h"

namespace Vex {

GeometryChunk::GeometryChunk(std::string material, const std::array<uint32_t, 4>& counts, int32_t type,
                             const StandardChunkHint& hint)
    : material_(std::move(material)), counts_(counts), type_(type), hint_(hint), flags_(static_cast<uint32_t>(type)),
      vertexCapacity_(counts[0]) {
    // Streams are sized from the vertex count at creation, so 10 vertices with a 12-byte item take
    // 120 zeroed bytes. With no vertices the streams exist but are empty, and GetItemArray reports
    // them as absent.
    const size_t n = counts[0];
    auto add = [&](uint32_t item, uint32_t stride) {
        streams_[item] = std::make_shared<Stream>(Stream{stride, std::vector<uint8_t>(n * stride)});
    };
    add(1, 12);
    add(2, 4);
    add(3, 4);
    add(4, 12);
    add(27, 12);
    // The clamp to 8 keeps texture sets within items 15 to 22; two sets give items 15 and 16.
    const uint32_t sets = std::min<uint32_t>(hint.words[2], 8);
    for (uint32_t s = 0; s < sets; ++s) add(15 + s, 8);
    const bool hardwareSkinned = (hint.flags & StandardChunkHint::kSkinned) && !(hint.flags & StandardChunkHint::kSoftwareSkinning);
    if (hardwareSkinned) {
        add(10, 4);
        const uint32_t weights = hint.words[0];
        // Float weights pick the item by their number: 3 weights give item 7 with a stride of 12.
        // Any number outside 1 to 4 adds no weight item, though item 10 is still there.
        if (!(hint.flags & StandardChunkHint::kFloatWeights)) add(9, 4);
        else if (weights >= 1 && weights <= 4) add(4 + weights, 4 * weights);
    }
    indices_.resize(counts[2]);
    faceNormals_.resize(counts[3]);
}

// The primitive kind is the low five bits of the flags, so 0x24 gives 4, a triangle list, while
// the whole value stays in flags_.
GeometryChunk::GeometryChunk(const std::array<uint32_t, 4>& counts, uint32_t flags)
    : counts_(counts), type_(static_cast<int32_t>(flags & 0x1F)), flags_(flags), vertexCapacity_(counts[0]) {
    indices_.resize(counts[2]);
    faceNormals_.resize(counts[3]);
}

// Passing null to the buffer setters releases whatever they hold. Influence matrices are left
// alone because the chunk doesn't own them.
GeometryChunk::~GeometryChunk() {
    SetStaticVertexBuffer(nullptr);
    SetStaticIndexBuffer(nullptr);
    if (vertexType_) vertexType_->Release();
    for (GpuProgram* program : programs_) {
        if (program) program->Release();
    }
}

// Kinds without an entry here map to 0. The 32 slots cover each value that five bits can hold.
const std::array<int32_t, 32> GeometryChunk::primitiveLookup = [] {
    std::array<int32_t, 32> codes{};
    codes[0] = 1;   // points
    codes[1] = 2;   // line list
    codes[2] = 3;   // line strip
    codes[4] = 4;   // triangle list
    codes[8] = 5;   // triangle strip
    codes[16] = 6;  // triangle fan
    return codes;
}();

void GeometryChunk::RenderGeometry(Display* display, Viewport* viewport, GpuProgram* program, bool setState,
                                   int32_t pass) {
    (void)viewport;
    if (!display) return;
    display->Record("RenderGeometry " + (program ? program->GetName() : std::string("none")) + " " +
                    std::to_string(setState ? 1 : 0) + " " + std::to_string(pass));
}

void GeometryChunk::RenderPrimitives(Display* display, Viewport* viewport, GpuProgram* program,
                                     uint32_t primitiveCount, const uint16_t* indices, uint32_t indexCount,
                                     int32_t primitiveType, bool setState, int32_t pass) {
    (void)viewport;
    if (!display) return;
    std::string line = "RenderPrimitives " + (program ? program->GetName() : std::string("none")) + " " +
                       std::to_string(primitiveCount) + " " + std::to_string(primitiveType) + " " +
                       std::to_string(setState ? 1 : 0) + " " + std::to_string(pass) + " [";
    // Null indices give an empty list in brackets, whatever indexCount says.
    for (uint32_t i = 0; indices && i < indexCount; ++i) line += (i ? "," : "") + std::to_string(indices[i]);
    display->Record(line + "]");
}

void GeometryChunk::SetVertexDataDynamic(uint32_t stream, int32_t use, bool keep) {
    dataUses_.push_back("dynamic " + std::to_string(stream) + " " + std::to_string(use) + " " + (keep ? "1" : "0"));
}

void GeometryChunk::SetVertexDataShared(uint32_t stream, int32_t use, bool keep) {
    dataUses_.push_back("shared " + std::to_string(stream) + " " + std::to_string(use) + " " + (keep ? "1" : "0"));
}

void GeometryChunk::SetIndexDataDynamic() { dataUses_.push_back("index-dynamic"); }

// Only stream 0 is kept; other streams are ignored. The new type gains its reference before the
// old one loses its own, so setting the same type again can't destroy it.
void GeometryChunk::SetVertexType(uint32_t stream, VertexType* type) {
    if (stream != 0) return;
    if (type) type->AddReference();
    if (vertexType_) vertexType_->Release();
    vertexType_ = type;
}

void GeometryChunk::InitInstance(const GeometryChunk& other) {
    material_ = other.material_;
    counts_ = other.counts_;
    type_ = other.type_;
    hint_ = other.hint_;
    flags_ = other.flags_;
    indices_ = other.indices_;
    faceNormals_ = other.faceNormals_;
    neighbours_ = other.neighbours_;
    vertexCapacity_ = other.vertexCapacity_;
    // This copies pointers, not bytes: until one side duplicates, a vertex written through either
    // chunk shows in both.
    streams_ = other.streams_;
    influenceBones_ = other.influenceBones_;
    influenceMatrices_.clear();
    passes_ = other.passes_;
    // Going through the setter gives this chunk its own reference to each program, which its
    // destructor later releases.
    for (uint32_t pass = 0; pass < other.programs_.size(); ++pass) SetVertexProgram(pass, other.programs_[pass]);
    opacity_ = other.opacity_;
    properties_ = other.properties_;
    SetVertexType(0, other.vertexType_);
}

GeometryChunk* GeometryChunk::CreateInstance() const {
    auto* copy = new GeometryChunk(counts_, flags_);
    copy->InitInstance(*this);
    return copy;
}

// A use count above 1 means another chunk holds the stream too. Replacing the pointer leaves the
// old bytes to the other holder, so an ItemArray fetched before this call no longer points at this
// chunk's data.
bool GeometryChunk::DuplicateVertexArray(Display*) {
    for (auto& [item, stream] : streams_) {
        if (stream.use_count() > 1) stream = std::make_shared<Stream>(*stream);
    }
    return true;
}

bool GeometryChunk::DuplicateUnsharedArrays(Display* display) { return DuplicateVertexArray(display); }

bool GeometryChunk::AppendChunk(Display* display, GeometryChunk& other) {
    // Appending a chunk to itself would grow the very arrays being read, so it is refused.
    if (&other == this) return false;
    DuplicateVertexArray(display);
    const uint32_t base = counts_[0];
    const uint32_t added = other.GetVertexCount();
    const uint64_t total = uint64_t{base} + added;
    if (total > 0xFFFFFFFFu) return false;
    for (auto& [item, stream] : streams_) {
        stream->bytes.resize(static_cast<size_t>(total) * stream->stride);
        ItemArray src = other.GetItemArray(item);
        // An item the other chunk lacks, or holds with a smaller stride, is not copied. A larger
        // source stride is fine: the first bytes of each source vertex are taken.
        if (!src || src.stride < stream->stride) continue;
        for (uint32_t v = 0; v < added; ++v) {
            std::copy_n(src.data + size_t{v} * src.stride, stream->stride,
                        stream->bytes.data() + (size_t{base} + v) * stream->stride);
        }
    }
    const std::vector<uint16_t>& theirs = *other.GetIndexArray();
    // Cuts the array to the indices in use, so the new ones follow directly. With 4 vertices
    // already here, the other chunk's index 2 becomes 6.
    indices_.resize(counts_[2]);
    for (size_t i = 0; i < std::min<size_t>(theirs.size(), other.GetIndexCount()); ++i)
        indices_.push_back(static_cast<uint16_t>(theirs[i] + base));
    counts_[0] = static_cast<uint32_t>(total);
    counts_[1] += other.GetFaceCount();
    counts_[2] = static_cast<uint32_t>(indices_.size());
    vertexCapacity_ = std::max(vertexCapacity_, counts_[0]);
    vertexDirty_ = true;
    return true;
}

// A registered type on either side decides alone, so a chunk with one never matches a chunk
// without. Otherwise the summed strides must agree and each item from 0 to 27 must be present in
// both or in neither.
bool GeometryChunk::AcceptsVertexType(GeometryChunk& other) {
    if (vertexType_ || other.vertexType_) return vertexType_ == other.vertexType_;
    if (GetVertexBytes() != other.GetVertexBytes()) return false;
    for (uint32_t item = 0; item < 28; ++item) {
        const ItemArray mine = GetItemArray(item), theirs = other.GetItemArray(item);
        if (static_cast<bool>(mine) != static_cast<bool>(theirs)) return false;
    }
    return true;
}

void GeometryChunk::AssignInfluenceMatrix(uint32_t bone, const Matrix4* matrix) {
    auto it = std::find(influenceBones_.begin(), influenceBones_.end(), bone);
    if (it == influenceBones_.end()) return;
    const size_t slot = static_cast<size_t>(it - influenceBones_.begin());
    // The matrix list stays empty until the first assignment, then has one entry per bone slot.
    // With bones 7, 3, 9, a matrix for bone 3 lands in slot 1 and the other slots stay null.
    if (influenceMatrices_.size() < influenceBones_.size()) influenceMatrices_.resize(influenceBones_.size(), nullptr);
    influenceMatrices_[slot] = matrix;
}

GpuProgram* GeometryChunk::GetVertexProgram(uint32_t pass) const {
    return pass < programs_.size() ? programs_[pass] : nullptr;
}

// Passes from 64 up are ignored. A gap before the pass is filled with null programs, and the pass
// count itself doesn't change.
void GeometryChunk::SetVertexProgram(uint32_t pass, GpuProgram* program) {
    if (pass >= 64) return;
    if (programs_.size() <= pass) programs_.resize(pass + 1, nullptr);
    if (program) program->AddReference();
    if (programs_[pass]) programs_[pass]->Release();
    programs_[pass] = program;
}

void GeometryChunk::SetOpacity(Display* display, float opacity) {
    opacity_ = opacity;
    (void)display;
}

// No reference is added here, since the caller's own passes to the chunk.
void GeometryChunk::SetStaticVertexBuffer(DisplayBuffer* buffer) {
    if (staticVertexBuffer_) staticVertexBuffer_->Release();
    staticVertexBuffer_ = buffer;
}

void GeometryChunk::SetStaticIndexBuffer(DisplayBuffer* buffer) {
    if (staticIndexBuffer_) staticIndexBuffer_->Release();
    staticIndexBuffer_ = buffer;
}

GeometryChunk::ItemArray GeometryChunk::GetItemArray(uint32_t item) {
    auto it = streams_.find(item);
    if (it == streams_.end() || it->second->bytes.empty()) return {};
    return {it->second->stride, it->second->bytes.data()};
}

// A chunk with one texture set and no skinning gives 12 + 4 + 4 + 12 + 12 + 8 = 52.
uint32_t GeometryChunk::GetVertexBytes() const {
    uint32_t bytes = 0;
    for (const auto& [item, stream] : streams_) bytes += stream->stride;
    return bytes;
}

uint32_t GeometryChunk::AddInfluenceMatrix(uint32_t bone) {
    auto it = std::find(influenceBones_.begin(), influenceBones_.end(), bone);
    if (it != influenceBones_.end()) return static_cast<uint32_t>(it - influenceBones_.begin());
    influenceBones_.push_back(bone);
    // Once matrices have been assigned, their list must grow with the bones to keep slots aligned;
    // the new slot starts without a matrix.
    if (!influenceMatrices_.empty()) influenceMatrices_.push_back(nullptr);
    return static_cast<uint32_t>(influenceBones_.size() - 1);
}

} // namespace Vex
