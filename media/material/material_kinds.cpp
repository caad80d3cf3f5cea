/*
 * Answers the kind word and the type id of a material kind, and creates the factories. Both
 * lookups use the enum value as an index into one table, so the rows must stand in the order of
 * KorvalMaterialKind.
 */
#include "media/material/material_kinds.h"

#include <mutex>

#include "media/material/bump_materials.h"
#include "media/material/gloss_rust_material.h"
#include "media/material/ground_base_material.h"
#include "media/material/multi_pfx_material.h"
#include "media/material/no_fog_material.h"

namespace Vex {

namespace {

struct KindEntry {
    const char* word;
    const char* id;
};

// OneTexNoAlpha has enum value 3 and so reads the fourth row; a row out of step would give its
// kind another kind's word and id.
constexpr KindEntry kKinds[] = {
    {"tbumpgloss", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A511}"},
    {"tbumptex", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A512}"},
    {"tbumpenv", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A513}"},
    {"tonetexnoalpha", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A514}"},
    {"tglossrust", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A515}"},
    {"tmpfx", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A516}"},
    {"nofogtex", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A517}"},
    {"groundbase", "{6B1E4D20-3A7C-4F58-9E02-7C41B8D3A518}"},
};

} // namespace

const char* KorvalMaterialKindWord(KorvalMaterialKind kind) { return kKinds[static_cast<size_t>(kind)].word; }

const UId& KorvalMaterialTypeId(KorvalMaterialKind kind) {
    // Built on the first call, once even with several threads. A kind added to the table needs its
    // entry here too, or its index runs past the end.
    static const UId ids[] = {UId(kKinds[0].id), UId(kKinds[1].id), UId(kKinds[2].id), UId(kKinds[3].id),
                              UId(kKinds[4].id), UId(kKinds[5].id), UId(kKinds[6].id), UId(kKinds[7].id)};
    return ids[static_cast<size_t>(kind)];
}

void CreateMaterialPlugins() {
    static std::once_flag once;
    // A concurrent caller waits here until the first has finished.
    std::call_once(once, [] {
        // Owned by the plug-in system from here on.
        new KorvalBumpGlossMaterialPlugin;
        new KorvalBumpMaterialPlugin;
        new KorvalBumpEnvMaterialPlugin;
        new KorvalOneTexNoAlphaMaterialPlugin;
        new KorvalGlossRustMaterialPlugin;
        new KorvalMultiPFXMaterialPlugin;
        new KorvalNoFogMaterialPlugin;
    });
}

} // namespace Vex
