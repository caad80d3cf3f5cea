/*
 * Turns mesh material records into engine materials and applies their textures later. A text
 * description is first adjusted and named, then takes the same path as any record: the material is
 * stored under its chunk index and queued with its textures, and each of the two places holds its
 * own reference. ResolveTextures empties the queue and gives back the queue's references; the
 * destructor releases whatever either place still holds. The readiness checks are static and work
 * on any material array, null entries included.
 */
#include "media/material/mesh_materials.h"

#include <atomic>
#include <cstdio>

#include "vex/gfx/material_manager.h"
#include "vex/gfx/one_texture_material.h"
#include "vex/gfx/texture.h"

namespace Vex {

namespace {

// Numbers the generated names of text-description materials, so that two loads differ.
std::atomic<uint32_t> g_descriptionMaterials{0};

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// The file name of a path without folder and without extension.
std::string BareFileName(std::string_view path) {
    const size_t slash = LastSeparator(path);
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: "a.b.x" gives "a.b".
    const size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return std::string(file);
}

// The entry's file-name part placed in the folder of the resource's name.
std::string InResourceFolder(std::string_view resourceName, std::string_view textureName) {
    const size_t at = LastSeparator(textureName);
    const std::string_view file = at == std::string_view::npos ? textureName : textureName.substr(at + 1);
    const size_t folder = LastSeparator(resourceName);
    if (folder == std::string_view::npos) return std::string(file);
    // The separator is kept by the + 1. Resource "meshes/rock.x" and texture "art\stone.png" give
    // "meshes/stone.png"; the texture's own folder is dropped.
    return std::string(resourceName.substr(0, folder + 1)) + std::string(file);
}

} // namespace

MeshMaterials::~MeshMaterials() {
    for (PendingRequest& request : pending_) request.material->Release();
    for (Material* material : materials_) {
        if (material) material->Release();
    }
}

int32_t MeshMaterials::CreateChunkMaterial(MaterialManager* manager, MeshMaterialResource& resource, uint32_t index,
                                           const MeshMaterialRecord& record) {
    Material* material = nullptr;
    if (manager) {
        const int32_t result = manager->Load(record.name, material);
        if (result != MaterialManager::kLoadOk || !material) {
            // Listed even when a substitute is delivered afterwards, so the list tells what was
            // asked for and not found.
            resource.undeliveredMaterials.push_back(record.name);
            if (!resource.substituteMaterials) {
                return result == MaterialManager::kLoadFailed ? RES_UNSUPPORTED_MATERIAL : RES_UNKNOWN_MATERIAL;
            }
            std::string base, kind;
            if (!MaterialManager::SplitDecoratedMaterialName(record.name, base, kind)) base = record.name;
            // Keeps the base part of the name and swaps the kind for the engine's plain
            // one-texture kind.
            const std::string substitute = base + Material::DecoratedTypeToken() + OneTextureMaterial::UNDECORATED_TYPE;
            // Every failure returns before anything is stored or queued, so a material already
            // held for this index stays in place.
            if (manager->Load(substitute, material) != MaterialManager::kLoadOk || !material) return RES_UNKNOWN_MATERIAL;
            material->SetRequestName(record.name);
        }
        material->SetResourcePriority(resource.priority);
    } else {
        std::string base, kind;
        if (!MaterialManager::SplitDecoratedMaterialName(record.name, base, kind)) base = record.name;
        material = new NullMaterial(base);
        material->SetCreationType(base);
    }

    material->SetDisplayMaterialProperties(record.display);
    // Only the lowest bit comes from the record; the other flags keep what the material was
    // created with.
    material->SetFlags((material->GetFlags() & ~1u) | (record.flag ? 1u : 0u));
    material->SetValue(record.value);
    for (const auto& [key, value] : record.properties) material->AddProperty(key, value);

    // Chunks may arrive in any order: index 5 on an empty list makes six entries, with 0 to 4 null
    // until their records come.
    if (index >= materials_.size()) materials_.resize(static_cast<size_t>(index) + 1, nullptr);
    // A replaced material may still be queued; the queue's own reference keeps it valid until its
    // textures are resolved.
    if (materials_[index]) materials_[index]->Release();
    materials_[index] = material;

    // The reference from Load or new belongs to the list above; this second one belongs to the
    // queue.
    material->AddReference();
    pending_.push_back({record.textures, resource.name, resource.database, material, record.name, manager});
    return RES_OK;
}

int32_t MeshMaterials::CreateMaterialFromDescription(MaterialManager* manager, MeshMaterialResource& resource,
                                                     std::string_view definitionPath, uint32_t index,
                                                     MeshMaterialRecord record) {
    // The record is passed by value, so the caller's copy keeps its power. A power of 0.25 becomes
    // 32 here.
    record.display.power *= 128.0f;
    if (record.name.empty() || record.name.find(Material::DecoratedTypeToken()) == std::string::npos) {
        char number[16];
        // Numbers start at 1 and are written in hexadecimal, so the tenth is "a". Eight digits at
        // most fit the buffer.
        std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(g_descriptionMaterials.fetch_add(1) + 1));
        std::string name = "KorvalIndexedMeshDefinition::CreateMaterial> *" + BareFileName(definitionPath) + "*" +
                           number + "*" + record.name + "*";
        Material::VerifyDecoratedName(name, static_cast<uint32_t>(record.textures.size()), &record.textures);
        record.name = std::move(name);
    }
    return CreateChunkMaterial(manager, resource, index, record);
}

std::vector<MeshTextureEntry> MeshMaterials::GetPendingTextures() const {
    std::vector<MeshTextureEntry> entries;
    for (const PendingRequest& request : pending_) {
        entries.insert(entries.end(), request.textures.begin(), request.textures.end());
    }
    return entries;
}

void MeshMaterials::ResolveTextures() {
    for (PendingRequest& request : pending_) {
        for (const MeshTextureEntry& entry : request.textures) {
            const std::string name = InResourceFolder(request.resourceName, entry.name);
            const int32_t answer = request.material->SetTexture(entry.slot, request.database, name, entry.value);
            if (answer == 0) continue;
            // Answer 2 is accepted for a material with flag 8 set; any other non-zero answer puts
            // the entry in the failed list.
            if (answer == 2 && (request.material->GetFlags() & 8u)) continue;
            failed_.push_back(entry);
        }
        // Gives back the queue's reference. The material lives on if the list still holds it, and
        // is not touched again here.
        request.material->Release();
    }
    pending_.clear();
}

bool MeshMaterials::MaterialsLoadAll(const std::vector<Material*>& materials) {
    for (Material* material : materials) {
        if (!material || material->IsLoaded() == Material::kResultOk) continue;
        for (uint32_t slot : material->GetTextureSlots()) {
            Texture* texture = material->GetTexture(slot);
            // Load is called only for a texture not yet loaded, and the first failure ends the
            // whole check, so later textures are not asked.
            if (texture && !texture->IsLoaded() && !texture->Load()) return false;
        }
    }
    return true;
}

int32_t MeshMaterials::MaterialsAllLoaded(const std::vector<Material*>& materials) {
    constexpr int32_t kLoaded = 0, kFailed = 1, kLoading = 5;
    for (Material* material : materials) {
        if (!material) continue;
        const int32_t state = material->IsLoaded();
        if (state == Material::kResultOk) continue;
        const std::vector<uint32_t> slots = material->GetTextureSlots();
        // Only a not-loaded material with textures can still become ready; any other state, or no
        // texture to wait for, counts as failed.
        if (state != Material::kResultNotLoaded || slots.empty()) return kFailed;
        for (uint32_t slot : slots) {
            Texture* texture = material->GetTexture(slot);
            // The first texture not loaded decides: if slot 0 is loading and slot 1 has failed,
            // the answer is still 5.
            if (texture && !texture->IsLoaded()) return texture->HasFailed() ? kFailed : kLoading;
        }
        // All textures are there but the material does not yet report ready, so the caller is told
        // to keep waiting.
        return kLoading;
    }
    return kLoaded;
}

int32_t MeshMaterials::PrepareChunksForDisplay(const std::vector<GeometryChunk*>& chunks, Display* display,
                                               bool (*prepare)(GeometryChunk*, Display*, bool)) {
    if (!display || !prepare) return RES_OK;
    int32_t result = RES_OK;
    for (GeometryChunk* chunk : chunks) {
        // A refusal is remembered but does not stop the loop, so the remaining chunks are still
        // prepared.
        if (chunk && !prepare(chunk, display, true)) result = RES_FILE_DATA_ERROR;
    }
    return result;
}

} // namespace Vex
