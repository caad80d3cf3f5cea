/*
 * Gives material plug-ins their default behaviour and lets them share rendering caches. By default
 * a plug-in accepts the display and makes a one-texture material. The one-texture plug-in also
 * looks up three caches by id in the kernel's manager, adding those that are absent, so plug-ins
 * prepared from one kernel use the same objects; its destructor gives back the references it
 * holds.
 */
#include "vex/gfx/material_plugin.h"

#include "vex/gfx/one_texture_material.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/render_services.h"

namespace Vex {

bool MaterialPlugin::IsSupported(Display* display, std::string& fallback) {
    (void)display;
    (void)fallback;
    return true;
}

Material* MaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    (void)kernel;
    // No caches are passed, so the material's three cache pointers stay null.
    return new OneTextureMaterial(GetTypeName(), GetTypeName(), manager);
}

void MaterialPlugin::FindOrAddCache(RenderingCacheManager& caches, const char* id, RenderingCache*& field,
                                    RenderingCache* (*make)()) {
    if (field) return;
    if (RenderingCache* found = caches.FindCache(id)) {
        found->AddReference();
        field = found;
        return;
    }
    // The creation reference belongs to the field and AddCache takes another for the manager, so
    // either side may release first.
    field = make();
    caches.AddCache(field);
}

OneTextureMaterialPlugin::~OneTextureMaterialPlugin() {
    for (RenderingCache* cache : {chunkCache_, maskCache_, blendCache_}) {
        if (cache) cache->Release();
    }
    delete stage0_;
}

bool OneTextureMaterialPlugin::IsSupported(Display* display, std::string& fallback) {
    (void)display;
    (void)fallback;
    return true;
}

void OneTextureMaterialPlugin::CreatePluginResources(RenderServices* kernel) {
    if (!kernel) return;
    RenderingCacheManager& caches = kernel->GetRenderingCacheManager();
    FindOrAddCache<MaterialChunkCache>(caches, MaterialChunkCache::MaterialChunkCacheID, chunkCache_);
    FindOrAddCache<AlphaMaskCache>(caches, AlphaMaskCache::AlphaMaskCacheID, maskCache_);
    FindOrAddCache<AlphaBlendCache>(caches, AlphaBlendCache::AlphaBlendCacheID, blendCache_);
}

} // namespace Vex
