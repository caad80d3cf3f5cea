/*
 * Turns a material name into a material object: Load takes the kind from the name, and LoadKind
 * makes an engine material or asks the plug-in registered for that kind. A plug-in that does not
 * support the display can name a fallback kind, which is tried in the same way. FindTexture
 * creates textures for names that the resource database can resolve to an existing file.
 */
#include "vex/gfx/material_manager.h"

#include <string>

#include "vex/assets/resource_database.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/options.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"
#include "vex/gfx/texture.h"

namespace Vex {

namespace {

// Checked before the plug-ins, so a plug-in registered under one of these names is not reached by
// LoadKind.
const char* const kEngineKinds[] = {
    "notex", "onetex", "gloss", "reflect", "tbumpcoltex", "tbumpglosscol", "tgroundonetex", "tgroundonetexvs",
};

// Fallback chains are short; this bounds a cycle of plug-ins naming each other.
constexpr uint32_t kFallbackDepth = 8;

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    // The length test comes first, since the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && SameNoCase(text.substr(text.size() - end.size()), end);
}

bool InDatabase(ResourceDatabase* database, const std::string& name) {
    const std::string path = database->GetFileName(name);
    return !path.empty() && FileOps::Exists(path);
}

} // namespace

const UId& MaterialPluginKind() {
    static const UId kind("{3F7C1E92-5B08-4A6D-9C23-E14B7A0D5F86}");
    return kind;
}

bool MaterialManager::SplitDecoratedMaterialName(std::string_view name, std::string& base, std::string& kind) {
    // The last token counts: "a.m.b.m.gloss" splits into "a.m.b" and "gloss". A name ending in the
    // token has no kind and fails, with both outputs untouched.
    const size_t at = name.rfind(".m.");
    if (at == std::string_view::npos || at + 3 >= name.size()) return false;
    base.assign(name.substr(0, at));
    kind.assign(name.substr(at + 3));
    return true;
}

bool MaterialManager::IsEngineKind(std::string_view kind) {
    for (const char* engineKind : kEngineKinds) {
        if (SameNoCase(kind, engineKind)) return true;
    }
    return false;
}

bool MaterialManager::IsKnownKind(std::string_view kind) {
    if (IsEngineKind(kind)) return true;
    const std::string text(kind);
    return PluginSystem::Find(MaterialPluginKind(), text.c_str()) != nullptr;
}

int32_t MaterialManager::Load(std::string_view name, Material*& out) {
    out = nullptr;
    std::string base, kind;
    // A name without the token gets the default kind; one with the token but nothing after it is
    // refused below.
    if (name.rfind(".m.") == std::string_view::npos) return LoadKind(name, OneTextureMaterial::UNDECORATED_TYPE, out);
    if (!SplitDecoratedMaterialName(name, base, kind)) return kLoadUnknownKind;
    return LoadKind(name, kind, out);
}

int32_t MaterialManager::LoadKind(std::string_view name, std::string_view kind, Material*& out, uint32_t depth) {
    out = nullptr;
    if (FailSeam("material:" + std::string(kind))) return kLoadUnknownKind;
    if (IsEngineKind(kind)) {
        out = new OneTextureMaterial(name, kind, this);
        return kLoadOk;
    }
    const std::string text(kind);
    auto* plugin = dynamic_cast<MaterialPlugin*>(PluginSystem::Find(MaterialPluginKind(), text.c_str()));
    if (!plugin) return kLoadUnknownKind;
    std::string fallback;
    if (!plugin->IsSupported(display_, fallback)) {
        // With depth starting at 0, up to 8 fallbacks are followed before the load gives up.
        if (fallback.empty() || depth >= kFallbackDepth) return kLoadUnknownKind;
        return LoadKind(name, fallback, out, depth + 1);
    }
    out = plugin->CreateMaterial(this, kernel_);
    if (!out) return kLoadFailed;
    // CreateMaterial is not given the name, so it is set here, in its full decorated form.
    out->SetName(name);
    return kLoadOk;
}

int32_t MaterialManager::FindTexture(ResourceDatabase* database, std::string_view name, Texture*& out) {
    out = nullptr;
    if (!database || name.empty()) return Material::kResultMissing;
    std::string file(name);
    // "brick.tga" is also accepted if just "brick.tga.txt" exists; a name already ending in .txt
    // is not extended.
    std::string description = EndsWithNoCase(file, ".txt") ? file : file + ".txt";
    if (!InDatabase(database, file) && !InDatabase(database, description)) return Material::kResultMissing;
    // Each successful call makes a new texture, and the caller owns its reference.
    out = new Texture(name);
    return Material::kResultOk;
}

} // namespace Vex
