// Reads arbitrary bytes as a progressive mesh file, then lowers and raises an instance's
// detail over the steps that were accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/mesh/progressive_mesh_definition.h"
#include "media/mesh/progressive_mesh_instance.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"
#include "vex/scene/render_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The material manager and resource are built once and serve every input, while the display
    // and definition are new each time, so mesh data read from one input does not carry into the
    // next.
    static Vex::MaterialManager materials;
    static Vex::Resource resource("meshes\\fuzz\\body.pm", nullptr, "kuid:1:2");
    Vex::Display display;
    Vex::KorvalProgressiveMeshDefinition def;
    def.GetFileData().Assign(std::vector<uint8_t>(data, data + size));
    const int32_t result = def.ReadProgressiveMeshData(&display, &materials, &resource, resource.GetName(), 0xFFFFFFFFu);
    if (result < 0 || result > 9) __builtin_trap();
    if (result == Vex::RES_OK) {
        Vex::RenderKernel kernel{nullptr, 8.0f};
        Vex::KorvalProgressiveMeshInstance instance{&kernel};
        instance.InitFromResource(nullptr, &def);
        // The arguments are the two ends of the uint32 range, so nothing here clamps the walk to
        // the steps the file holds.
        instance.LowerDetail(0);
        instance.RaiseDetail(0xFFFFFFFFu);
    }
    return 0;
}
