/*
 * Builds constant tables of texture-stage arguments, each entry pairing a stage number with one
 * colour set and one alpha set. The constexpr helpers only shorten the nested initialisers, and
 * entries that need the same stage-0 sets share the two named constants.
 */
#include "media/material/stage_state_sets.h"

namespace Vex {

namespace {

constexpr TexArg A(int32_t flag, int32_t a, int32_t b) { return TexArg{static_cast<uint8_t>(flag), a, b}; }

// Pads a set to the four arguments that Set requires.
constexpr TexArg kNone = TexArg{0, 3, 3};

constexpr TextureArgs Set(int32_t first, int32_t second, int32_t mode, int32_t function, TexArg a0, TexArg a1,
                          TexArg a2, TexArg a3) {
    return TextureArgs{first, second, mode, function, {a0, a1, a2, a3}};
}

constexpr TextureArgs kStage0Colour = Set(0, 2, 0, 1, A(0, 0, 0), A(0, 0, 2), kNone, kNone);
constexpr TextureArgs kStage0Alpha = Set(0, 1, 1, 0, A(0, 1, 0), kNone, kNone, kNone);

} // namespace

// Entries 0 and 2 are for stage 0, entries 1 and 3 for stage 1, so the array index is not the
// stage number.
const StageStateSets kGlossRustStageSets[4] = {
    {0, kStage0Colour, kStage0Alpha},
    {1, Set(1, 1, 0, 7, A(0, 0, 2), A(0, 0, 0), A(0, 0, 3), kNone), Set(1, 1, 1, 0, A(0, 1, 1), kNone, kNone, kNone)},
    {0, kStage0Colour, Set(0, 1, 1, 1, A(1, 1, 2), A(0, 1, 3), kNone, kNone)},
    {1, Set(1, 1, 0, 7, A(0, 0, 3), A(0, 0, 0), A(0, 1, 0), kNone), Set(1, 1, 1, 0, A(0, 1, 1), kNone, kNone, kNone)},
};

const StageStateSets kMultiPFXStageSets[2] = {
    {0, Set(0, 2, 0, 1, A(0, 0, 2), A(0, 0, 0), kNone, kNone), Set(0, 1, 1, 1, A(0, 1, 2), A(0, 1, 0), kNone, kNone)},
    {1, Set(1, 1, 0, 0, A(0, 0, 0), kNone, kNone, kNone), Set(1, 1, 1, 1, A(0, 1, 0), A(0, 1, 2), kNone, kNone)},
};

const StageStateSets& OneTexNoAlphaStageSets() {
    // Built on first use and kept.
    static const StageStateSets sets{0, kStage0Colour, kStage0Alpha};
    return sets;
}

} // namespace Vex
