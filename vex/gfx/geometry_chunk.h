#pragma once
// A geometry chunk made by a material: its four counts, geometry type and creation hint are
// kept as given (the null display draws nothing from them).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vex/base/memory.h"
#include "vex/gfx/chunk_hint.h"

namespace Vex {

class VertexType;

class GeometryChunk : public ReferenceCount {
public:
    GeometryChunk(std::string material, const std::array<uint32_t, 4>& counts, int32_t type,
                  const StandardChunkHint& hint)
        : material_(std::move(material)), counts_(counts), type_(type), hint_(hint) {}

    // The name of the material that made the chunk.
    const std::string& GetMaterialName() const { return material_; }
    const std::array<uint32_t, 4>& GetCounts() const { return counts_; }
    int32_t GetType() const { return type_; }
    const StandardChunkHint& GetHint() const { return hint_; }

    // The vertex type of a stream (the chunk holds a reference), null when none was set.
    void SetVertexType(uint32_t stream, VertexType* type);
    VertexType* GetVertexType(uint32_t stream) const { return stream == 0 ? vertexType_ : nullptr; }
    ~GeometryChunk() override;

    // Named per-chunk float properties (a later set replaces the value).
    void AddProperty(std::string_view name, float value) { properties_[std::string(name)] = value; }
    float GetFloatProperty(std::string_view name, float fallback) const {
        auto it = properties_.find(std::string(name));
        return it == properties_.end() ? fallback : it->second;
    }
    bool HasProperty(std::string_view name) const { return properties_.count(std::string(name)) != 0; }

private:
    std::string material_;
    std::array<uint32_t, 4> counts_;
    int32_t type_;
    StandardChunkHint hint_;
    VertexType* vertexType_ = nullptr;
    std::map<std::string, float> properties_;
};

} // namespace Vex
