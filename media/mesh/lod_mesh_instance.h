#pragma once
// One placed copy of a level-of-detail mesh. It is an indexed mesh instance whose current
// chunk set is one of the definition's levels, chosen with SelectLevel, and it carries the
// engine's level object, which picks the level that a view draws when the instance is culled.
// The instance keeps its own copy of the level records; they share the definition's chunk
// and material arrays until an edit gives a level arrays of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/lod_mesh_definition.h"
#include "vex/scene/lod.h"

namespace Vex {

class KorvalIndexedMeshLODInstance : public KorvalIndexedMeshInstance {
public:
    static constexpr int32_t kTypeId = 21;
    using LODLevel = KorvalIndexedMeshLODDefinition::LODLevel;
    using LODEntry = KorvalIndexedMeshLODDefinition::LODEntry;

    explicit KorvalIndexedMeshLODInstance(RenderKernel* kernel);
    ~KorvalIndexedMeshLODInstance() override;

    // Holds the resource, takes the LOD definition (anything else is refused), binds every
    // level's chunks to the skeleton's bones, adds the attachment points and collects the
    // attachments culled by distance.
    void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) override;
    // Fills a newly constructed instance from another.
    void CopyFrom(const KorvalIndexedMeshLODInstance& source);

    // Particle side.
    void Cull(ViewPoint& viewPoint, const DisplayMatrix& matrix) override;
    void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }
    void SetOpacity(float opacity) override;

    // The base's edits keep the current level's record holding the base's arrays.
    void UnshareChunks() override;
    void UnshareMaterials() override;
    // Levels are fixed by the definition: no chunk is added or extended.
    bool AddChunk(GeometryChunk* chunk, Material* material) override;
    bool AppendToChunk(GeometryChunk* other, uint32_t index) override;
    // Stores the scale; the bounding volume stays the unscaled box.
    void SetScale(const Vector3& scale) override;

    // Recalculates one level's lighting when its flag is set or when forced.
    virtual void UpdateLevelLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix, uint32_t level,
                                     bool force);
    // UpdateLevelLighting for the level object's levels, or for every level record.
    virtual void UpdateAllLevelLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                        bool useLevelObjectCount, bool force);
    // Takes the definition's levels, entries, distances and cut-offs, then the base's
    // definition; the entry "collision", else the last distance level, becomes current.
    virtual void SetLODDefinition(KorvalIndexedMeshLODDefinition* definition);

    // Triangle geometry and light target sides: they work on the render level and on the
    // per-level lighting flags.
    void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) override;
    void UpdateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool force) override;
    // Sets every level's lighting flag and the light target's update flag.
    void SetUpdateLighting(bool flag);

    // Level n's chunk count, chunks and materials become the current set; nothing happens
    // without a level table or when n is not below its count.
    void SelectLevel(uint32_t n);
    // The number of level records, 0 without a table.
    uint32_t GetLevelCount() const { return levels_ ? static_cast<uint32_t>(levels_->size()) : 0; }
    // The level of the entry with that name, or -1.
    int32_t FindEntryLevel(const std::string& name) const;

    const ObjectLOD& GetLevelObject() const { return lod_; }
    ObjectLOD& GetLevelObject() { return lod_; }
    uint32_t GetCurrentLevel() const { return currentLevel_; }
    const std::shared_ptr<std::vector<LODLevel>>& GetLevelTable() const { return levels_; }
    const LODLevel* GetLevel(uint32_t n) const { return n < GetLevelCount() ? &(*levels_)[n] : nullptr; }
    const std::shared_ptr<const std::vector<LODEntry>>& GetEntryBlock() const { return entries_; }
    // The level Render draws, or null before the first cull of a copy.
    const LODLevel* GetRenderLevel() const { return renderLevel_ < 0 ? nullptr : GetLevel(static_cast<uint32_t>(renderLevel_)); }
    const std::vector<uint8_t>& GetLightingFlags() const { return lightingFlags_; }
    uint32_t GetFlaggedLevelCount() const { return flaggedLevelCount_; }
    float GetRenderCutOff() const { return renderCutOff_; }
    float GetAttachmentCutOff() const { return attachmentCutOff_; }
    const std::vector<Particle*>& GetCullAttachments() const { return cullAttachments_; }

protected:
    LODLevel* MutableLevel(uint32_t n) { return n < GetLevelCount() ? &(*levels_)[n] : nullptr; }
    // Selects every level in turn, duplicating its private chunks, and leaves level n current.
    void MakeLevelChunksPrivate(uint32_t n);
    // The level of the entry "collision", else the level object's last level.
    uint32_t SetUpLevel() const;
    void SetRenderLevel(int32_t level) { renderLevel_ = level; }
    // Draws the render level's chunks.
    void DrawRenderLevel(Display* display, Viewport* viewport, const DisplayMatrix& matrix);
    // Whether the level's lighting flag is set.
    bool LevelFlagged(uint32_t level) const { return level < lightingFlags_.size() && lightingFlags_[level] != 0; }
    void ClearLevelFlag(uint32_t level);

    ObjectLOD lod_;
    uint32_t currentLevel_ = 0;
    std::shared_ptr<const std::vector<LODEntry>> entries_;
    std::shared_ptr<std::vector<LODLevel>> levels_;
    int32_t renderLevel_ = -1;
    std::vector<uint8_t> lightingFlags_;
    uint32_t flaggedLevelCount_ = 0;
    float renderCutOff_ = 0.0f;
    float attachmentCutOff_ = 0.0f;
    std::vector<Particle*> cullAttachments_;

private:
    // True while the base takes the definition: its own chunk set is not a level's then.
    bool takingDefinition_ = false;
};

} // namespace Vex
