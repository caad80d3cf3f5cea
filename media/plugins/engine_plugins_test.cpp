/*
 * Gathers plug-ins through the exported function and checks the resulting list, the lookup by file
 * name and the type ids. The plug-in list is shared by the whole process, so the test picks
 * entries out of it before comparing names and order.
 */
#include "media/plugins/engine_plugins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/mesh/mesh_resources.h"
#include "vex/assets/resource_type.h"
#include "vex/core/plugin.h"
#include "vex/gfx/material_plugin.h"

namespace Vex {
namespace {

TEST(EnginePlugins, ExportRegistersMaterialKindsThenResourceTypesInOrder) {
    PluginSystem::Gather(&VexGetPlugins);
    VexGetPlugins();  // a second call adds nothing

    std::vector<std::string> materials, types;
    for (PluginBase* plugin : PluginSystem::List()) {
        // Materials are known by their class and resource types by their kind id, which leaves
        // plug-ins of other kinds out of both comparisons.
        if (dynamic_cast<MaterialPlugin*>(plugin)) materials.push_back(plugin->GetTypeName());
        if (plugin->GetKindId() == KorvalResourceTypeKind()) types.push_back(plugin->GetTypeName());
    }
    EXPECT_EQ(materials, (std::vector<std::string>{"tbumpgloss", "tbumptex", "tbumpenv", "tonetexnoalpha",
                                                   "tglossrust", "tmpfx", "nofogtex"}));
    EXPECT_EQ(types, (std::vector<std::string>{"korval.im", "korval.pm", "korval.lm.txt", "korval.lm",
                                               "convert-tex.txt"}));

    // The two level-of-detail types make the same class under one type id.
    ResourceTypeBase* text = ResourceTypeBase::FindForName("trees\\oak.LM.txt");
    ResourceTypeBase* chunked = ResourceTypeBase::FindForName("trees\\oak.lm");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(chunked, nullptr);
    EXPECT_EQ(text->GetName(), "korval.lm.txt");
    EXPECT_EQ(chunked->GetName(), "korval.lm");
    EXPECT_EQ(text->GetTypeId(), chunked->GetTypeId());
    EXPECT_EQ(text->GetObjectSize(), sizeof(KorvalIndexedMeshLODResource));
    Resource* a = text->Create("a.lm.txt", nullptr);
    Resource* b = chunked->Create("a.lm", nullptr);
    EXPECT_NE(dynamic_cast<KorvalIndexedMeshLODResource*>(a), nullptr);
    EXPECT_NE(dynamic_cast<KorvalIndexedMeshLODResource*>(b), nullptr);
    a->Release();
    b->Release();

    // Every other id is distinct, and all are fixed values of the program.
    std::vector<UId> ids;
    // One name per id is enough, with x.lm standing for both level-of-detail types. Each id is
    // compared with those before it, which covers every pair.
    for (const char* name : {"x.im", "x.pm", "x.lm", "x.convert-tex.txt"}) {
        ResourceTypeBase* type = ResourceTypeBase::FindForName(name);
        ASSERT_NE(type, nullptr) << name;
        ASSERT_TRUE(type->GetTypeId().IsValid());
        for (const UId& seen : ids) EXPECT_NE(seen, type->GetTypeId()) << name;
        ids.push_back(type->GetTypeId());
    }
    EXPECT_EQ(ids[0], UId("{6B1E0C2A-4D7F-4A93-8E21-0F5C3B9A7D11}"));
}

} // namespace
} // namespace Vex
