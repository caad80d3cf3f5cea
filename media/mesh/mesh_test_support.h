#pragma once
// What the mesh tests share: a display, a material manager and a mesh resource named
// "meshes\loco\body.im" of the package "kuid:7:8", and readers of chunk stream elements.
#include <cstring>
#include <memory>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"

namespace Vex::mesh_test {

struct MeshEnvironment {
    Display display;
    MaterialManager materials;
    Resource resource{"meshes\\loco\\body.im", nullptr, "kuid:7:8"};

    // A definition loaded from the bytes; result in `result`.
    std::unique_ptr<KorvalIndexedMeshDefinition> Load(const std::vector<uint8_t>& bytes, int32_t& result,
                                                      const MeshLoadOptions& options = {}) {
        auto def = std::make_unique<KorvalIndexedMeshDefinition>(options);
        def->GetFileData().Assign(bytes);
        result = def->ReadIndexedMesh(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu);
        return def;
    }
};

inline Vector3 Vec(GeometryChunk* chunk, uint32_t item, uint32_t v) {
    Vector3 out;
    GeometryChunk::ItemArray a = chunk->GetItemArray(item);
    if (a) std::memcpy(&out, a.data + size_t{v} * a.stride, 12);
    return out;
}

inline Vector2 Uv(GeometryChunk* chunk, uint32_t item, uint32_t v) {
    Vector2 out;
    GeometryChunk::ItemArray a = chunk->GetItemArray(item);
    if (a) std::memcpy(&out, a.data + size_t{v} * a.stride, 8);
    return out;
}

inline uint32_t U32At(GeometryChunk* chunk, uint32_t item, uint32_t v) {
    uint32_t out = 0;
    GeometryChunk::ItemArray a = chunk->GetItemArray(item);
    if (a) std::memcpy(&out, a.data + size_t{v} * a.stride, 4);
    return out;
}

} // namespace Vex::mesh_test
