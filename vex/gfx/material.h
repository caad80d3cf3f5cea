#pragma once
// A material of the render kernel: a named instance of a material kind with its texture
// slots, flags, float member, display colours and properties. Materials are counted; the
// creator holds the first reference. The virtual operations are the ones the program's own
// kinds replace; the versions here are the engine's plain behaviour.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vex/base/memory.h"
#include "vex/gfx/chunk_hint.h"
#include "vex/gfx/display.h"
#include "vex/gfx/display_light.h"

namespace Vex {

class GeometryChunk;
class GpuProgram;
class PluginBase;
class MaterialManager;
class ResourceDatabase;
class Texture;
class Viewport;

// The display's part of a material: four RGBA colours and the power.
struct DisplayMaterial {
    enum : int { kAmbient = 0, kDiffuse = 1, kSpecular = 2, kEmissive = 3 };
    float colours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    float power = 0.0f;
};

class Material : public ReferenceCount {
public:
    // Result codes of the texture and loading operations.
    enum : int32_t { kResultOk = 0, kResultMissing = 3, kResultNotLoaded = 4 };

    Material(std::string_view name, std::string_view kind, MaterialManager* manager = nullptr)
        : name_(name), kind_(kind), manager_(manager) {}
    ~Material() override;

    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name) { name_ = name; }
    const std::string& GetTypeName() const { return kind_; }
    MaterialManager* GetManager() const { return manager_; }
    // The factory that made the material (null for the engine's own kinds).
    void AssignPlugin(const PluginBase* plugin) { plugin_ = plugin; }
    const PluginBase* GetPlugin() const { return plugin_; }

    // A new material of the same kind through the manager with this one's settings; null
    // without a manager or when the manager cannot make the kind.
    virtual Material* Clone() const;
    virtual bool IsEquivalent(const Material& other) const;
    virtual void SetResourcePriority(float priority);
    float GetResourcePriority() const { return priority_; }
    virtual void Activate(int32_t n);

    // A new chunk for this material; the caller holds its one reference.
    virtual GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                               int32_t type, StandardChunkHint& hint);

    // Puts the texture (a new reference is taken) in the slot with its weight, replacing what
    // the slot held; a null texture empties the slot. 0.
    virtual int32_t SetTexture(uint32_t slot, Texture* texture, float weight);
    // Looks the texture up by name through the manager and puts it into the slot: 0, or 3
    // when it cannot be found (the slot is then left as it was).
    virtual int32_t SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name, float weight);
    // The slot's texture (not a new reference), or null.
    virtual Texture* GetTexture(uint32_t slot) const;
    float GetTextureWeight(uint32_t slot) const;
    std::vector<uint32_t> GetTextureSlots() const;
    virtual int32_t DuplicateTexture(uint32_t slot);

    virtual void Bind(Display* display, Viewport* viewport, int32_t pass);
    virtual void Unbind(Display* display, Viewport* viewport, int32_t pass);
    virtual void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                             const DisplayMatrix& transform);
    // Hands the chunk to the render caches for this frame; the null display records
    // "CacheChunk <material> <chunk material>".
    virtual void CacheChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                            const DisplayMatrix& transform);
    // Draws the primitives of a chunk given by the caller's own index list.
    virtual void RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                  const DisplayLightList* lights, const DisplayMatrix& transform, uint32_t indexCount,
                                  const uint16_t* indices, uint32_t primitiveCount, int32_t primitiveType);
    // Draws several chunks, each with its own lights and transform (null lists allowed).
    virtual void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                 const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                 uint32_t count);
    // 0 when every texture is present and loaded, else 4.
    virtual int32_t IsLoaded() const;
    virtual void CacheAlphaHint();
    int32_t GetAlphaHint() const { return alphaHint_; }
    void SetAlphaHint(int32_t hint) { alphaHint_ = hint; }
    virtual void SetDisplayState(Display* display);
    virtual void ClearDisplayState(Display* display);

    // The engine's lighting set-up for one chunk (recorded by the display).
    void SetLightingState(Display* display, const DisplayMatrix* view, GeometryChunk* chunk, GpuProgram* program,
                          const DisplayLightList* lights, const DisplayMatrix& transform, float opacity, bool flag);

    // Flag bit 0 is the double-sided flag, bit 3 accepts a missing optional texture.
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    float GetValue() const { return value_; }
    void SetValue(float value) { value_ = value; }
    DisplayMaterial& GetDisplayMaterial() { return display_; }
    const DisplayMaterial& GetDisplayMaterial() const { return display_; }
    void SetDisplayMaterialProperties(const DisplayMaterial& display) { display_ = display; }
    void AddProperty(std::string_view key, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& GetProperties() const { return properties_; }
    void SetRequestName(std::string_view name) { requestName_ = name; }
    const std::string& GetRequestName() const { return requestName_; }
    void SetCreationType(std::string_view type) { creationType_ = type; }
    const std::string& GetCreationType() const { return creationType_; }

    // The texture definitions recorded by the name setter: (slot, name, weight).
    struct TextureDefinition {
        uint32_t slot;
        std::string name;
        float weight;
    };
    const std::vector<TextureDefinition>& GetTextureDefinitions() const { return definitions_; }
    void RecordTextureDefinition(uint32_t slot, std::string_view name, float weight);

    // The decorated-name token, and completing a name that lacks a kind with the engine's
    // default: "<name>.m.onetex" (texture count and list do not change the kind here).
    static const char* DecoratedTypeToken() { return ".m."; }
    static void VerifyDecoratedName(std::string& name, uint32_t textureCount, const void* textures);
    // Chunk flags from a geometry type and a hint: the type in the low 5 bits.
    static uint32_t MakeGeometryChunkFlags(int32_t type, const StandardChunkHint* hint);

protected:
    // The slot store behind SetTexture (not replaced by the kinds).
    void PutTexture(uint32_t slot, Texture* texture, float weight);
    // Copies the engine material settings (flags, value, colours, properties, priority).
    void InitInstance(const Material& from);

private:
    struct Slot {
        Texture* texture = nullptr;
        float weight = 0.0f;
    };
    std::string name_;
    std::string kind_;
    MaterialManager* manager_;
    const PluginBase* plugin_ = nullptr;
    std::map<uint32_t, Slot> slots_;
    uint32_t flags_ = 0;
    float value_ = 1.0f;
    float priority_ = 0.0f;
    int32_t alphaHint_ = 0;
    DisplayMaterial display_;
    std::vector<std::pair<std::string, std::string>> properties_;
    std::vector<TextureDefinition> definitions_;
    std::string requestName_;
    std::string creationType_;
};

} // namespace Vex
