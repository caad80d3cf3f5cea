#include "vex/gfx/material_manager.h"

#include <string>

#include "vex/base/ascii.h"
#include "vex/base/options.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_plugin.h"

namespace Vex {

namespace {

const char* const kEngineKinds[] = {
    "notex", "onetex", "gloss", "reflect", "tbumpcoltex", "tbumpglosscol", "tgroundonetex", "tgroundonetexvs",
};

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

} // namespace

const UId& MaterialPluginKind() {
    static const UId kind("{3F7C1E92-5B08-4A6D-9C23-E14B7A0D5F86}");
    return kind;
}

bool MaterialManager::SplitDecoratedMaterialName(std::string_view name, std::string& base, std::string& kind) {
    const size_t at = name.rfind(".m.");
    if (at == std::string_view::npos || at + 3 >= name.size()) return false;
    base.assign(name.substr(0, at));
    kind.assign(name.substr(at + 3));
    return true;
}

bool MaterialManager::IsKnownKind(std::string_view kind) {
    for (const char* engineKind : kEngineKinds) {
        if (SameNoCase(kind, engineKind)) return true;
    }
    const std::string text(kind);
    return PluginSystem::Find(MaterialPluginKind(), text.c_str()) != nullptr;
}

int32_t MaterialManager::Load(std::string_view name, Material*& out) {
    out = nullptr;
    std::string base, kind;
    if (!SplitDecoratedMaterialName(name, base, kind)) return kLoadBadName;
    if (!IsKnownKind(kind) || FailSeam("material:" + kind)) return kLoadUnknownKind;
    out = new Material(name, kind);
    return kLoadOk;
}

} // namespace Vex
