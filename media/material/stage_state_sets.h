#pragma once
// The texture-stage sets (colour, alpha) that the gloss-rust, multi-texture and
// one-texture-no-alpha factories make their stage states from.
#include "vex/gfx/display.h"

namespace Vex {

struct StageStateSets {
    int32_t stage;
    TextureArgs colour;
    TextureArgs alpha;
};

// States 1 to 4 of the gloss-rust factory.
extern const StageStateSets kGlossRustStageSets[4];
// Stage 0 and stage 1 of the multi-texture factory.
extern const StageStateSets kMultiPFXStageSets[2];
// The one-texture-no-alpha stage-0 state (the same sets as gloss-rust state 1).
const StageStateSets& OneTexNoAlphaStageSets();

} // namespace Vex
