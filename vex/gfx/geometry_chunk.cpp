#include "vex/gfx/geometry_chunk.h"

#include <algorithm>

#include "vex/gfx/programs.h"
#include "vex/gfx/vertex_type.h"

namespace Vex {

GeometryChunk::GeometryChunk(std::string material, const std::array<uint32_t, 4>& counts, int32_t type,
                             const StandardChunkHint& hint)
    : material_(std::move(material)), counts_(counts), type_(type), hint_(hint), flags_(static_cast<uint32_t>(type)),
      vertexCapacity_(counts[0]) {
    const size_t n = counts[0];
    auto add = [&](uint32_t item, uint32_t stride) { streams_[item] = Stream{stride, std::vector<uint8_t>(n * stride)}; };
    add(1, 12);
    add(2, 4);
    add(3, 4);
    add(4, 12);
    add(27, 12);
    const uint32_t sets = std::min<uint32_t>(hint.words[2], 8);
    for (uint32_t s = 0; s < sets; ++s) add(15 + s, 8);
    const bool hardwareSkinned = (hint.flags & StandardChunkHint::kSkinned) && !(hint.flags & StandardChunkHint::kSoftwareSkinning);
    if (hardwareSkinned) {
        add(10, 4);
        const uint32_t weights = hint.words[0];
        if (!(hint.flags & StandardChunkHint::kFloatWeights)) add(9, 4);
        else if (weights >= 1 && weights <= 4) add(4 + weights, 4 * weights);
    }
    indices_.resize(counts[2]);
    faceNormals_.resize(counts[3]);
}

GeometryChunk::GeometryChunk(const std::array<uint32_t, 4>& counts, uint32_t flags)
    : counts_(counts), type_(static_cast<int32_t>(flags & 0x1F)), flags_(flags), vertexCapacity_(counts[0]) {
    indices_.resize(counts[2]);
    faceNormals_.resize(counts[3]);
}

GeometryChunk::~GeometryChunk() {
    SetStaticVertexBuffer(nullptr);
    SetStaticIndexBuffer(nullptr);
    if (vertexType_) vertexType_->Release();
    if (vertexProgram_) vertexProgram_->Release();
}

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

void GeometryChunk::SetVertexProgram(uint32_t stream, GpuProgram* program) {
    if (stream != 0) return;
    if (program) program->AddReference();
    if (vertexProgram_) vertexProgram_->Release();
    vertexProgram_ = program;
}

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
}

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
    if (it == streams_.end() || it->second.bytes.empty()) return {};
    return {it->second.stride, it->second.bytes.data()};
}

uint32_t GeometryChunk::GetVertexBytes() const {
    uint32_t bytes = 0;
    for (const auto& [item, stream] : streams_) bytes += stream.stride;
    return bytes;
}

uint32_t GeometryChunk::AddInfluenceMatrix(uint32_t bone) {
    auto it = std::find(influenceBones_.begin(), influenceBones_.end(), bone);
    if (it != influenceBones_.end()) return static_cast<uint32_t>(it - influenceBones_.begin());
    influenceBones_.push_back(bone);
    return static_cast<uint32_t>(influenceBones_.size() - 1);
}

} // namespace Vex
