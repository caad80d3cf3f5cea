/*
 * Builds bump materials of three kinds through one shared base. A creation request first obtains
 * the three rendering caches, then the GPU programs, and then asks the derived factory's
 * MakeMaterial for the object. Derived classes supply a load table and that last step, while the
 * base holds the cache and program pointers and releases them in its destructor. Program slots
 * follow the load table by index, so the order of a table matters to whoever reads the vector.
 */
#include "media/material/bump_materials.h"

#include "media/material/material_kinds.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/programs.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

// programs_ gets one null slot per load. Its size comes from the member loads_ after the move,
// which works because loads_ is declared before programs_ in the class.
KorvalBumpMaterialPluginBase::KorvalBumpMaterialPluginBase(const char* kind, const UId& id, const char* fallback,
                                                           BumpProgramFamily family, std::vector<BumpProgramLoad> loads)
    : MaterialPlugin(kind, id), fallback_(fallback), family_(family), loads_(std::move(loads)),
      programs_(loads_.size(), nullptr) {}

KorvalBumpMaterialPluginBase::~KorvalBumpMaterialPluginBase() {
    // The cache pointers stay null until EnsureRenderingCaches has run, hence the test before each
    // release.
    for (RenderingCache* cache : {blendCache_, chunkCache_, maskCache_}) {
        if (cache) cache->Release();
    }
    ReleaseBumpPrograms();
}

// A null display counts as unsupported. The fallback string is written on failure alone, so on
// success the caller's value stays as it was.
bool KorvalBumpMaterialPluginBase::IsSupported(Display* display, std::string& fallback) {
    if (display && display->GetCapability(18) && display->GetCapability(14)) return true;
    fallback = fallback_;
    return false;
}

bool KorvalBumpMaterialPluginBase::EnsureRenderingCaches(RenderKernel* kernel) {
    if (!kernel) return false;
    RenderingCacheManager& caches = kernel->GetRenderingCacheManager();
    FindOrAddCache<AlphaBlendCache>(caches, AlphaBlendCache::AlphaBlendCacheID, blendCache_);
    FindOrAddCache<AlphaMaskCache>(caches, AlphaMaskCache::AlphaMaskCacheID, maskCache_);
    FindOrAddCache<MaterialChunkCache>(caches, MaterialChunkCache::MaterialChunkCacheID, chunkCache_);
    return true;
}

bool KorvalBumpMaterialPluginBase::EnsureBumpPrograms(RenderKernel* kernel) {
    // Four held programs are taken as a complete set, so a load table needs at least four entries;
    // the three factories pass four, four and eight. For eight entries this relies on
    // CreateMaterial dropping all programs after a failed load.
    if (programs_[0] && programs_[1] && programs_[2] && programs_[3]) return true;
    if (!kernel || !kernel->GetDisplay()) return false;
    RegisterBumpProgramTexts(family_);
    Display* display = kernel->GetDisplay();
    VertexProgramManager* vertex = display->GetVertexProgramManager();
    TextureCombinerManager* pixel = display->GetPixelProgramManager();
    if (!vertex || !pixel) return false;
    for (size_t i = 0; i < loads_.size(); ++i) {
        // LoadProgram fills this slot, so a program left from an earlier attempt gives up its
        // reference before the pointer is overwritten.
        if (programs_[i]) {
            programs_[i]->Release();
            programs_[i] = nullptr;
        }
        // Vertex programs are named within the shared set, pixel programs by their own name alone.
        // Zero means success.
        const int32_t result = loads_[i].vertex
                                   ? vertex->LoadProgram(programs_[i], kernel, 99, 0, loads_[i].name, kBumpVertexSetName)
                                   : pixel->LoadProgram(programs_[i], kernel, loads_[i].name);
        // Slots filled before the failure stay held until the caller clears them.
        if (result != 0) return false;
    }
    return true;
}

void KorvalBumpMaterialPluginBase::ReleaseBumpPrograms() {
    // Binding by reference lets the loop null the slot itself. The vector keeps its length, so the
    // index test in EnsureBumpPrograms stays valid and a repeated call releases nothing twice.
    for (GpuProgram*& program : programs_) {
        if (program) program->Release();
        program = nullptr;
    }
}

Material* KorvalBumpMaterialPluginBase::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    if (!EnsureRenderingCaches(kernel)) return nullptr;
    if (!EnsureBumpPrograms(kernel)) {
        // A partial set must not survive: if the gloss table failed at its sixth load, slots 0 to
        // 3 would be filled and the next call would pass the early test with null slots behind
        // them.
        ReleaseBumpPrograms();
        return nullptr;
    }
    Material* material = MakeMaterial(manager);
    if (material) material->AssignPlugin(this);
    return material;
}

// Both pixel slots name the same program, as this kind has one pixel text for its two vertex
// programs. Loading it twice fills slots 2 and 3, which the four-slot test needs.
KorvalBumpMaterialPlugin::KorvalBumpMaterialPlugin()
    : KorvalBumpMaterialPluginBase(KorvalMaterialKindWord(KorvalMaterialKind::Bump),
                                   KorvalMaterialTypeId(KorvalMaterialKind::Bump), OneTextureMaterial::UNDECORATED_TYPE,
                                   BumpProgramFamily::Bump,
                                   {{true, "KorvalBump_ParallelLight"},
                                    {true, "KorvalBump_SpotLight"},
                                    {false, "KorvalBumpMat_ParallelLight"},
                                    {false, "KorvalBumpMat_ParallelLight"}}) {}

Material* KorvalBumpMaterialPlugin::MakeMaterial(MaterialManager* manager) {
    // The order is chunk, mask, blend. All three are RenderingCache pointers, so a swapped pair
    // would still compile.
    return new KorvalBumpMaterial(GetTypeName(), manager, GetChunkCache(), GetMaskCache(), GetBlendCache(), GetPrograms());
}

KorvalBumpEnvMaterialPlugin::KorvalBumpEnvMaterialPlugin()
    : KorvalBumpMaterialPluginBase(KorvalMaterialKindWord(KorvalMaterialKind::BumpEnv),
                                   KorvalMaterialTypeId(KorvalMaterialKind::BumpEnv),
                                   KorvalMaterialKindWord(KorvalMaterialKind::OneTexNoAlpha), BumpProgramFamily::BumpEnv,
                                   {{true, "KorvalBumpEnv_ParallelLight"},
                                    {true, "KorvalBumpEnv_SpotLight"},
                                    {false, "KorvalBumpEnvMat_ParallelLight"},
                                    {false, "KorvalBumpEnvMat_SpotLight"}}) {}

Material* KorvalBumpEnvMaterialPlugin::MakeMaterial(MaterialManager* manager) {
    return new KorvalBumpEnvMaterial(GetTypeName(), manager, GetChunkCache(), GetMaskCache(), GetBlendCache(),
                                     GetPrograms());
}

// Slots 0 to 3 hold the gloss programs, slots 4 to 7 the rust ones. The rust half reuses the plain
// bump vertex programs and names one pixel program twice, so eight entries cover seven distinct
// names.
KorvalBumpGlossMaterialPlugin::KorvalBumpGlossMaterialPlugin()
    : KorvalBumpMaterialPluginBase(KorvalMaterialKindWord(KorvalMaterialKind::BumpGloss),
                                   KorvalMaterialTypeId(KorvalMaterialKind::BumpGloss),
                                   KorvalMaterialKindWord(KorvalMaterialKind::GlossRust), BumpProgramFamily::BumpGloss,
                                   {{true, "KorvalBumpGloss_ParallelLight"},
                                    {true, "KorvalBumpGloss_SpotLight"},
                                    {false, "KorvalBumpGlossMat_ParallelLight"},
                                    {false, "KorvalBumpGlossMat_SpotLight"},
                                    {true, "KorvalBump_ParallelLight"},
                                    {true, "KorvalBump_SpotLight"},
                                    {false, "KorvalBumpRustMat_ParallelLight"},
                                    {false, "KorvalBumpRustMat_ParallelLight"}}) {}

Material* KorvalBumpGlossMaterialPlugin::MakeMaterial(MaterialManager* manager) {
    return new KorvalBumpGlossMaterial(GetTypeName(), manager, GetChunkCache(), GetMaskCache(), GetBlendCache(),
                                       GetPrograms());
}

} // namespace Vex
