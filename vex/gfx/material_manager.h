#pragma once
// The render kernel's material manager: loads a material by its decorated name
// "<base>.m.<kind>" (the kind is the text after the last ".m."; a name without ".m." is of
// the undecorated one-texture kind "onetex"). The kind is one of the engine's own kinds or
// one that a material plug-in registered; a plug-in that says the display does not support
// its kind names a fallback kind, which is loaded instead. The engine's own kinds here are
// plain one-texture materials: "notex", "onetex", "gloss", "reflect", "tbumpcoltex",
// "tbumpglosscol", "tgroundonetex" and "tgroundonetexvs".
// VEX_FAIL=material:<kind> makes the loads of that kind fail (a test seam).
#include <cstdint>
#include <string>
#include <string_view>

namespace Vex {

class Display;
class Material;
class RenderKernel;
class ResourceDatabase;
class Texture;

class MaterialManager {
public:
    // kLoadFailed is the "cannot create" answer (3) that mesh loading reports as an
    // unsupported material; a kind nobody provides is kLoadUnknownKind.
    enum : int32_t { kLoadOk = 0, kLoadBadName = 1, kLoadUnknownKind = 2, kLoadFailed = 3 };

    // The kernel whose display and caches the plug-ins use (set by the render kernel).
    void Attach(RenderKernel* kernel, Display* display) {
        kernel_ = kernel;
        display_ = display;
    }
    RenderKernel* GetRenderKernel() const { return kernel_; }
    Display* GetDisplay() const { return display_; }

    // Loads the material; kLoadOk with a new counted reference in `out` (the caller releases
    // it), else a non-zero code and `out` null: kLoadUnknownKind for a kind nobody provides,
    // kLoadFailed when the kind's factory made nothing.
    int32_t Load(std::string_view name, Material*& out);
    // Loads "<base>.m.<kind>" of the given kind directly.
    int32_t LoadKind(std::string_view name, std::string_view kind, Material*& out, uint32_t depth = 0);

    // Looks a texture up in the resource database: 0 with a new reference in `out`, or 3 when
    // neither "<name>" nor its ".texture.txt" description is in the database (no image is
    // decoded; a texture found there counts as loaded).
    int32_t FindTexture(ResourceDatabase* database, std::string_view name, Texture*& out);

    // Splits "<base>.m.<kind>" at its last ".m."; false when the name has no kind.
    static bool SplitDecoratedMaterialName(std::string_view name, std::string& base, std::string& kind);
    // True for an engine kind or a kind that a material plug-in provides (ASCII case ignored).
    static bool IsKnownKind(std::string_view kind);
    static bool IsEngineKind(std::string_view kind);

private:
    RenderKernel* kernel_ = nullptr;
    Display* display_ = nullptr;
};

} // namespace Vex
