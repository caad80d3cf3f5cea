#pragma once
// How a material is asked to lay out a new geometry chunk: a flag byte and three words.
#include <cstdint>

namespace Vex {

struct StandardChunkHint {
    uint8_t flags = 0;
    uint32_t words[3] = {0, 0, 0};
};

} // namespace Vex
