/*
 * Loads materials by decorated name through a manager with no kernel or display attached, and
 * checks the result code, the stored pointer and the names. A table covers good and unknown kinds,
 * then an environment variable makes one kind fail.
 */
#include "vex/gfx/material_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vex/gfx/material.h"
#include "vex/gfx/material_plugin.h"

namespace Vex {
namespace {

TEST(MaterialManager, LoadsEngineKindsAndPluginKindsByDecoratedName) {
    MaterialManager manager;
    // Must exist before the loads so that tbumptex has a provider; tbumpenv has none and is
    // unknown.
    MaterialPlugin plugin("tbumptex", UId("{11111111-2222-3333-4444-555555555555}"));
    // The name "x.m.y.m.gloss" splits into base "x.m.y" and kind "gloss". Kinds match without
    // regard to case, but the material keeps the spelling used in its name.
    struct Case {
        const char* name;
        int32_t code;
        const char* kind;
    } cases[] = {
        {"KorvalDummyLoad.m.onetex", MaterialManager::kLoadOk, "onetex"},
        {"a.m.TGroundOneTexVS", MaterialManager::kLoadOk, "TGroundOneTexVS"},
        {"x.m.y.m.gloss", MaterialManager::kLoadOk, "gloss"},
        {"KorvalDummyLoad.m.tbumptex", MaterialManager::kLoadOk, "tbumptex"},
        {"KorvalDummyLoad.m.tbumpenv", MaterialManager::kLoadUnknownKind, ""},
        {"KorvalDummyLoad.m.", MaterialManager::kLoadUnknownKind, ""},
        {"plain", MaterialManager::kLoadOk, "onetex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start value shows that a failed load really clears the pointer.
        Material* material = reinterpret_cast<Material*>(1);
        EXPECT_EQ(manager.Load(c.name, material), c.code);
        if (c.code != MaterialManager::kLoadOk) {
            EXPECT_EQ(material, nullptr);
            continue;
        }
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetName(), c.name);
        EXPECT_EQ(material->GetTypeName(), c.kind);
        material->Release();
    }
    setenv("VEX_FAIL", "material:notex", 1);
    Material* material = nullptr;
    // A forced failure reports an unknown kind, not kLoadFailed.
    EXPECT_EQ(manager.Load("d.m.notex", material), MaterialManager::kLoadUnknownKind);
    EXPECT_EQ(manager.Load("d.m.onetex", material), MaterialManager::kLoadOk);
    unsetenv("VEX_FAIL");
    material->Release();
}

} // namespace
} // namespace Vex
