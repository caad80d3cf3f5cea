// Reads arbitrary bytes as an indexed mesh file through every chunk reader, with and
// without hardware skinning.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Vex::MaterialManager materials;
    static Vex::Resource resource("meshes\\fuzz\\body.im", nullptr, "kuid:1:2");
    for (bool skinning : {true, false}) {
        Vex::Display display;
        display.SetCapability(26, skinning);
        Vex::KorvalIndexedMeshDefinition def;
        def.GetFileData().Assign(std::vector<uint8_t>(data, data + size));
        const int32_t result = def.ReadIndexedMesh(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu);
        if (result < 0 || result > 9) __builtin_trap();
    }
    return 0;
}
