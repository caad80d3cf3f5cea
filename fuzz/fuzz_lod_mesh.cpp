// Reads arbitrary bytes as a LODM file, with and without hardware skinning; a file that reads
// is written again and the written file must read too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/mesh/lod_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Vex::MaterialManager materials;
    static Vex::Resource resource("meshes\\fuzz\\body.lm", nullptr, "kuid:1:2");
    for (bool skinning : {true, false}) {
        Vex::Display display;
        display.SetCapability(26, skinning);
        Vex::KorvalIndexedMeshLODDefinition def;
        def.GetFileData().Assign(std::vector<uint8_t>(data, data + size));
        const int32_t result = def.ReadLODMeshData(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu);
        if (result < 0 || result > 9) __builtin_trap();
        if (result != Vex::RES_OK) continue;
        Vex::DynamicBuffer out;
        if (def.WriteLODMesh(out) != Vex::RES_OK) __builtin_trap();
        Vex::KorvalIndexedMeshLODDefinition again;
        again.GetFileData().Assign(std::vector<uint8_t>(out.Data(), out.Data() + out.Length()));
        if (again.ReadLODMeshData(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu) != Vex::RES_OK)
            __builtin_trap();
    }
    return 0;
}
