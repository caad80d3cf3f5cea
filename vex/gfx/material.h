#pragma once
// A material of the render kernel: a named instance of a material kind with its texture
// slots. Materials are counted; the creator holds the first reference.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vex/base/memory.h"
#include "vex/gfx/chunk_hint.h"

namespace Vex {

class GeometryChunk;
class Texture;

class Material : public ReferenceCount {
public:
    Material(std::string_view name, std::string_view kind) : name_(name), kind_(kind) {}
    ~Material() override;

    const std::string& GetName() const { return name_; }
    const std::string& GetTypeName() const { return kind_; }

    // Puts the texture (a new reference is taken) in the slot with its weight, replacing what
    // the slot held; a null texture empties the slot. True.
    bool SetTexture(uint32_t slot, Texture* texture, float weight);
    // The slot's texture (not a new reference), or null.
    Texture* GetTexture(uint32_t slot) const;
    float GetTextureWeight(uint32_t slot) const;

    // A new chunk for this material; the caller holds its one reference.
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, const StandardChunkHint& hint);

private:
    struct Slot {
        Texture* texture = nullptr;
        float weight = 0.0f;
    };
    std::string name_;
    std::string kind_;
    std::map<uint32_t, Slot> slots_;
};

} // namespace Vex
