#pragma once
// A material as a mesh file describes it, before the material manager makes it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vex/gfx/material.h"

namespace Vex {

struct MeshTextureEntry {
    uint32_t slot = 0;
    std::string name;
    float value = 0.0f;
    bool operator==(const MeshTextureEntry&) const = default;
};

struct MeshMaterialRecord {
    std::string name;  // decorated: "<owner>*<mesh folder>*<stored name>"
    std::vector<std::pair<std::string, std::string>> properties;
    bool flag = false;
    float value = 1.0f;
    DisplayMaterial display;
    std::vector<MeshTextureEntry> textures;
};

} // namespace Vex
