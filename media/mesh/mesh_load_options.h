#pragma once
// The five (value, set) option pairs a mesh resource hands to its definition.
#include <cstdint>

namespace Vex {

struct MeshLoadOption {
    uint8_t value = 0;
    uint8_t set = 0;
    bool IsTrue() const { return set && value; }
};

struct MeshLoadOptions {
    MeshLoadOption softwareLighting;
    MeshLoadOption softwareAnimation;
    MeshLoadOption dynamicVertex;
    MeshLoadOption dynamicIndex;
    MeshLoadOption hardwareAnimationFloatPrecision;
};
static_assert(sizeof(MeshLoadOptions) == 10);

} // namespace Vex
