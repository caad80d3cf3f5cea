/*
 * Fills one file-wide record with reference-counted render objects and later empties it again.
 * Registration runs in a fixed order of caches, materials, shared texture and chunks, because the
 * texture is set on loaded materials and the chunks are created from them. A table drives the
 * loading and decides which failures end it. Since registration can stop halfway, the release
 * walks whole arrays and skips null entries instead of assuming a complete set.
 */
#include "content/dummy_materials.h"

#include "core/log/korval_log.h"
#include "media/alpha_blend_caches.h"
#include "vex/gfx/chunk_hint.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/texture.h"
#include "vex/scene/render_kernel.h"

namespace KexLib {

namespace {

// One table row: the name passed to the material manager, the name shown when that load fails, and
// whether the failure ends the registration.
struct DummyRow {
    const char* loadName;
    const char* logName;
    bool stopOnFailure;
};

// The logged name of the gloss row is "m.glose", as the log has always shown it.
constexpr DummyRow kRows[kDummyMaterialCount] = {
    {"KorvalDummyLoad.m.tbumptex", "m.tbumptex", false},
    {"KorvalDummyLoad.m.tbumpcoltex", "m.tbumpcoltex", false},
    {"KorvalDummyLoad.m.tbumpglosscol", "m.tbumpglosscol", false},
    {"KorvalDummyLoad.m.tbumpenv", "m.tbumpenv", false},
    {"KorvalDummyLoad.m.tgroundonetex", "m.tgroundonetex", false},
    {"KorvalDummyLoad.m.tgroundonetexvs", "m.tgroundonetexvs", false},
    {"KorvalDummyLoad.m.tonetexnoalpha", "m.tonetexnoalpha", false},
    {"KorvalDummyLoad.m.tbumpgloss", "m.tbumpgloss", false},
    {"KorvalDummyLoad.m.tglossrust", "m.tglossrust", false},
    {"KorvalDummyLoad.m.notex", "m.notex", true},
    {"KorvalDummyLoad.m.onetex", "m.onetex", true},
    {"KorvalDummyLoad.m.nofogtex", "m.nofogtex", true},
    {"KorvalDummyLoad.m.gloss", "m.glose", true},
    {"KorvalDummyLoad.m.reflect", "m.reflect", true},
};

// Indexes into kRows and the materials array, so they must move with the table. kNoTex also serves
// as the number of rows released by the plain loop in UnregisterDummyMaterials.
enum : size_t { kNoTex = 9, kOneTex = 10, kNoFogTex = 11, kGloss = 12, kReflect = 13 };

// Release order of the materials: the first nine rows, then these.
constexpr size_t kReleaseTail[] = {kNoTex, kNoFogTex, kOneTex, kGloss, kReflect};

// A texture slot on the material, unrelated to row 9 of the table.
constexpr uint32_t kSharedTextureSlot = 9;

DummyMaterialRegistration g_state;

// The reference from creation stays with g_state, next to the one the manager holds, and is given
// back in UnregisterDummyMaterials.
void AddCache(Vex::RenderKernel* kernel, Vex::RenderingCache* cache, size_t index) {
    kernel->GetRenderingCacheManager().AddCache(cache);
    g_state.caches[index] = cache;
}

} // namespace

// A row past the end gives an empty string, not null.
const char* DummyMaterialLoadName(size_t row) { return row < kDummyMaterialCount ? kRows[row].loadName : ""; }
const char* DummyMaterialLogName(size_t row) { return row < kDummyMaterialCount ? kRows[row].logName : ""; }

const DummyMaterialRegistration& GetDummyMaterialRegistration() { return g_state; }

void RegisterDummyMaterials(Vex::RenderKernel* kernel) {
    // While registered, a call with a different kernel is ignored too.
    if (g_state.registered || !kernel) return;
    AddCache(kernel, new Vex::KorvalAlphaBlendCache, 0);
    AddCache(kernel, new Vex::AlphaBlendCacheUnsorted, 1);
    AddCache(kernel, new Vex::UnsortedAlphaBlendCache, 2);
    g_state.chunks.fill(nullptr);
    g_state.chunkCount = 0;
    // Set before the loads, so that after an early return UnregisterDummyMaterials still releases
    // what was obtained up to then.
    g_state.registered = true;

    Vex::MaterialManager& materials = kernel->GetMaterialManager();
    for (size_t row = 0; row < kDummyMaterialCount; ++row) {
        if (materials.Load(kRows[row].loadName, g_state.materials[row]) == Vex::MaterialManager::kLoadOk) continue;
        LogMessage("DataManager::RegisterKorvalBumpVertexType> Unable to load '%s'", kRows[row].logName);
        // Leaving here also skips the texture and the chunks. The code below can therefore use the
        // last five materials without null checks: a failure at row 12 leaves 12 and 13 null and
        // never reaches it.
        if (kRows[row].stopOnFailure) return;
    }

    Vex::Texture* texture = nullptr;
    if (!Vex::SharedTextureCollection::GetTexture(0, &kernel->GetTextureManager(), texture)) {
        LogMessage("DataManager::RegisterKorvalBumpVertexType> SharedTextureCollection failed");
    } else {
        g_state.materials[kGloss]->SetTexture(kSharedTextureSlot, texture, 1.0f);
        g_state.materials[kReflect]->SetTexture(kSharedTextureSlot, texture, 1.0f);

        Vex::StandardChunkHint hint;
        // The mask 0xF2 clears bits 0, 2 and 3 and keeps the upper four; then bit 1 is set. Flags
        // of 0x0D, for example, become 0x02.
        hint.flags = static_cast<uint8_t>((hint.flags & 0xF2) | 0x02);
        hint.words[0] = 4;
        hint.words[1] = 24;
        hint.words[2] = 1;
        // kNoFogTex gets no chunk, so these four rows exactly fill the chunks array.
        for (size_t row : {kNoTex, kOneTex, kGloss, kReflect}) {
            g_state.chunks[g_state.chunkCount++] = g_state.materials[row]->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
        }
    }
    // Gives back the reference this function obtained.
    if (texture) texture->Release();
}

void UnregisterDummyMaterials() {
    if (!g_state.registered) return;
    g_state.registered = false;
    // Chunks go before the materials they were created from. The loop covers the whole array, as
    // unused entries are null.
    for (Vex::GeometryChunk*& chunk : g_state.chunks) {
        if (chunk) chunk->Release();
        chunk = nullptr;
    }
    g_state.chunkCount = 0;
    auto release = [](size_t row) {
        if (g_state.materials[row]) g_state.materials[row]->Release();
        // Registration does not reset the material slots itself, so they have to be null again
        // before the next one.
        g_state.materials[row] = nullptr;
    };
    for (size_t row = 0; row < kNoTex; ++row) release(row);
    // After rows 0 to 8 this gives 9, 11, 10, 12, 13, which is not table order.
    for (size_t row : kReleaseTail) release(row);
    // The rendering cache manager keeps its own references to the caches.
    for (Vex::RenderingCache*& cache : g_state.caches) {
        if (cache) cache->Release();
        cache = nullptr;
    }
}

} // namespace KexLib
