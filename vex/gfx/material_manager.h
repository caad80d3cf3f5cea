#pragma once
// The render kernel's material manager: loads a material by its decorated name
// "<base>.m.<kind>", where the kind is one of the engine's own kinds or one that a material
// plug-in registered. The engine's own kinds here are plain one-texture or no-texture
// materials: "notex", "onetex", "gloss", "reflect", "tbumpcoltex", "tbumpglosscol",
// "tgroundonetex" and "tgroundonetexvs".
// VEX_FAIL=material:<kind> makes the loads of that kind fail (a test seam).
#include <cstdint>
#include <string>
#include <string_view>

namespace Vex {

class Material;

class MaterialManager {
public:
    enum : int32_t { kLoadOk = 0, kLoadBadName = 1, kLoadUnknownKind = 2 };

    // Loads the material; kLoadOk with a new counted reference in `out` (the caller releases
    // it), else a non-zero code and `out` null.
    int32_t Load(std::string_view name, Material*& out);

    // Splits "<base>.m.<kind>" at its last ".m."; false when the name has no kind.
    static bool SplitDecoratedMaterialName(std::string_view name, std::string& base, std::string& kind);
    // True for an engine kind or a kind that a material plug-in provides (ASCII case ignored).
    static bool IsKnownKind(std::string_view kind);
};

} // namespace Vex
