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

// The display's part of a material: four RGBA colours and the power.
struct DisplayMaterial {
    float colours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    float power = 0.0f;
};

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

    // Flag bit 0 is the double-sided flag.
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    float GetValue() const { return value_; }
    void SetValue(float value) { value_ = value; }
    DisplayMaterial& GetDisplayMaterial() { return display_; }
    const DisplayMaterial& GetDisplayMaterial() const { return display_; }

private:
    struct Slot {
        Texture* texture = nullptr;
        float weight = 0.0f;
    };
    std::string name_;
    std::string kind_;
    std::map<uint32_t, Slot> slots_;
    uint32_t flags_ = 0;
    float value_ = 1.0f;
    DisplayMaterial display_;
};

} // namespace Vex
