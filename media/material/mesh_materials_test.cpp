/*
 * Tests the creation of a mesh's materials in two steps: a create call places a material at an
 * index of the list and queues its textures, and ResolveTextures later applies them and lists the
 * ones that failed. The tests share a temporary asset folder, a database over it, a kernel whose
 * manager makes the materials, and a resource that supplies the folder name, the priority and the
 * list of undelivered names. The readiness answers are checked on a plain list of materials,
 * without the fixture's members.
 */
#include "media/material/mesh_materials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/material/material_kinds.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"
#include "vex/gfx/texture.h"
#include "vex/scene/render_kernel.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

// A kind whose texture setter answers 2 (an optional texture that is absent) and whose
// materials carry flag bit 3 when made as "optionaltex".
class OptionalTextureMaterial : public OneTextureMaterial {
public:
    using OneTextureMaterial::OneTextureMaterial;
    using Material::SetTexture;
    int32_t SetTexture(uint32_t, ResourceDatabase*, std::string_view, float) override { return 2; }
};

class OptionalTexturePlugin : public MaterialPlugin {
public:
    // The id ends in the digit made from the flags, so flags 8 and 0 give two different ids. That
    // only works for values 0 to 9; a larger one would put a character that is not a decimal digit
    // into the id.
    OptionalTexturePlugin(const char* kind, uint32_t flags)
        : MaterialPlugin(kind, UId(std::string("{7A000000-0000-0000-0000-00000000000") + char('0' + flags) + "}")),
          flags_(flags) {}
    Material* CreateMaterial(MaterialManager* manager, RenderKernel*) override {
        auto* material = new OptionalTextureMaterial(GetTypeName(), GetTypeName(), manager);
        material->SetFlags(flags_);
        return material;
    }

private:
    uint32_t flags_;
};

class MeshMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateMaterialPlugins();
        std::filesystem::create_directories(folder_ / "meshes");
        // The folder holds one texture as a plain file and one only through a text description.
        // There is no b.texture, which is how a test gets a failing texture.
        std::ofstream(folder_ / "meshes/a.texture") << "x";
        std::ofstream(folder_ / "meshes/c.texture.txt") << "Primary=c.tga\n";
        resource_.name = "meshes/train.im";
        resource_.database = &database_;
        resource_.priority = 3.0f;
    }
    Testing::TempFolder folder_;
    // Declared after folder_ because its initialiser reads the folder's path, and members are
    // initialised in order of declaration.
    ResourceDatabase database_{"test", folder_.Path()};
    RenderKernel kernel_{nullptr, 8.0f};
    MeshMaterialResource resource_;
    // Declared last, so it is destroyed first, while the kernel and its manager still exist.
    MeshMaterials materials_;
};

TEST_F(MeshMaterialsTest, TexturesApplyAtCompletionAndFailuresKeepTheirQueuedNames) {
    MeshMaterialRecord record;
    record.name = "train*meshes*body.m.tbumptex";
    record.flag = true;
    record.value = 0.25f;
    record.properties = {{"RustAge", "0"}};
    // Slots 0 and 9 have files and slot 8 has none. The recorded folder art does not exist: the
    // checks below find the first texture under meshes, the folder in the resource's name.
    record.textures = {{0, "art\\a.texture", 1.0f}, {8, "art\\b.texture", 0.5f}, {9, "c.texture", 2.0f}};
    // Index 1 in an empty list makes it grow to two entries, with null at index 0.
    ASSERT_EQ(materials_.CreateChunkMaterial(&kernel_.GetMaterialManager(), resource_, 1, record), RES_OK);
    ASSERT_EQ(materials_.GetMaterials().size(), 2u);
    EXPECT_EQ(materials_.GetMaterials()[0], nullptr);
    Material* material = materials_.GetMaterials()[1];
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetTypeName(), "tbumptex");
    EXPECT_EQ(material->GetFlags() & 1u, 1u);
    EXPECT_EQ(material->GetValue(), 0.25f);
    EXPECT_EQ(material->GetResourcePriority(), 3.0f);
    EXPECT_EQ(material->GetProperties(), record.properties);
    // Nothing is applied before the resource completes.
    EXPECT_TRUE(material->GetTextureSlots().empty());
    // Three textures are queued but the count is 1, so it does not count single textures.
    EXPECT_EQ(materials_.GetPendingCount(), 1u);
    materials_.ResolveTextures();
    EXPECT_EQ(materials_.GetPendingCount(), 0u);
    // The failed entry keeps the name as it was recorded, backslash included.
    EXPECT_EQ(materials_.GetFailedTextures(), (std::vector<MeshTextureEntry>{{8, "art\\b.texture", 0.5f}}));
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(0)->GetName(), "meshes/a.texture");
    EXPECT_EQ(material->GetTextureWeight(9), 2.0f);
    // The failed bump map leaves the bump material's own first one (the shared texture).
    ASSERT_NE(material->GetTexture(8), nullptr);
    EXPECT_EQ(material->GetTexture(8)->GetName(), "shared0");
}

TEST_F(MeshMaterialsTest, AnOptionalTextureAnswerIsAcceptedOnlyWithFlagBit3) {
    // Both kinds answer 2 for a texture whose file exists, so the differing result comes from the
    // flags alone: 8 is bit 3, and 0 leaves it clear. The plugins stand outside the loop so that
    // they outlive the materials made from them.
    OptionalTexturePlugin optional("optionaltex", 8);
    OptionalTexturePlugin required("requiredtex", 0);
    for (const char* kind : {"optionaltex", "requiredtex"}) {
        SCOPED_TRACE(kind);
        MeshMaterials materials;
        MeshMaterialRecord record;
        record.name = std::string("m.m.") + kind;
        record.textures = {{0, "a.texture", 1.0f}};
        ASSERT_EQ(materials.CreateChunkMaterial(&kernel_.GetMaterialManager(), resource_, 0, record), RES_OK);
        materials.ResolveTextures();
        EXPECT_EQ(materials.GetFailedTextures().size(), std::string(kind) == "optionaltex" ? 0u : 1u);
    }
}

TEST_F(MeshMaterialsTest, ManagerFailuresEndTheLoadAndListTheName) {
    MeshMaterialRecord record;
    record.name = "train*meshes*body.m.nosuchkind";
    EXPECT_EQ(materials_.CreateChunkMaterial(&kernel_.GetMaterialManager(), resource_, 0, record), RES_UNKNOWN_MATERIAL);
    // A factory that makes nothing is an unsupported material.
    struct MakesNothing : MaterialPlugin {
        MakesNothing() : MaterialPlugin("makesnothing", UId("{7A000000-0000-0000-0000-0000000000FF}")) {}
        Material* CreateMaterial(MaterialManager*, RenderKernel*) override { return nullptr; }
    } makesNothing;
    record.name = "train*meshes*body.m.makesnothing";
    MaterialManager& manager = kernel_.GetMaterialManager();
    EXPECT_EQ(materials_.CreateChunkMaterial(&manager, resource_, 0, record), RES_UNSUPPORTED_MATERIAL);
    // Both failed names are collected on the resource in call order, while the material list and
    // the queue stay empty.
    EXPECT_EQ(resource_.undeliveredMaterials,
              (std::vector<std::string>{"train*meshes*body.m.nosuchkind", "train*meshes*body.m.makesnothing"}));
    EXPECT_TRUE(materials_.GetMaterials().empty());
    EXPECT_EQ(materials_.GetPendingCount(), 0u);
    // The substitute form asks for the default kind under the same base.
    resource_.substituteMaterials = true;
    record.name = "train.m.nosuchkind";
    // The kind changes to onetex, while the request name still holds the name that was asked for.
    ASSERT_EQ(materials_.CreateChunkMaterial(&manager, resource_, 0, record), RES_OK);
    EXPECT_EQ(materials_.GetMaterials()[0]->GetTypeName(), "onetex");
    EXPECT_EQ(materials_.GetMaterials()[0]->GetRequestName(), "train.m.nosuchkind");
}

TEST_F(MeshMaterialsTest, TextDescriptionsScalePowerAndNameUndecoratedMaterials) {
    MeshMaterialRecord record;
    record.name = "paint";
    record.display.power = 0.5f;
    ASSERT_EQ(materials_.CreateMaterialFromDescription(&kernel_.GetMaterialManager(), resource_,
                                                       "/content/meshes/train.im.txt", 0, record),
              RES_OK);
    ASSERT_EQ(materials_.CreateMaterialFromDescription(&kernel_.GetMaterialManager(), resource_,
                                                       "/content/meshes/train.im.txt", 1, record),
              RES_OK);
    const Material& first = *materials_.GetMaterials()[0];
    const Material& second = *materials_.GetMaterials()[1];
    // The description's power comes out 128 times as large: 0.5 becomes 64.
    EXPECT_EQ(first.GetDisplayMaterial().power, 64.0f);
    const std::string prefix = "KorvalIndexedMeshDefinition::CreateMaterial> *";
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(first.GetName().rfind(prefix, 0), 0u) << first.GetName();
    EXPECT_NE(first.GetName().find("*train.im*"), std::string::npos) << first.GetName();
    EXPECT_NE(first.GetName().find("*paint*"), std::string::npos);
    EXPECT_NE(first.GetName(), second.GetName());
    EXPECT_EQ(first.GetTypeName(), "onetex");
    // A decorated name is kept as it is.
    record.name = "paint.m.nofogtex";
    // Index 1 is already taken, and the new material replaces the one there; second must not be
    // used after this call.
    ASSERT_EQ(materials_.CreateMaterialFromDescription(&kernel_.GetMaterialManager(), resource_, "x.im", 1, record),
              RES_OK);
    EXPECT_EQ(materials_.GetMaterials()[1]->GetName(), "paint.m.nofogtex");
}

TEST_F(MeshMaterialsTest, WithoutAManagerTheMaterialIsANullMaterial) {
    MeshMaterialRecord record;
    record.name = "body.m.tbumptex";
    ASSERT_EQ(materials_.CreateChunkMaterial(nullptr, resource_, 0, record), RES_OK);
    const Material& material = *materials_.GetMaterials()[0];
    // Only the part before the first dot is left, and it serves as the creation type too.
    EXPECT_EQ(material.GetName(), "body");
    EXPECT_EQ(material.GetCreationType(), "body");
}

TEST_F(MeshMaterialsTest, ReadinessFollowsTheTexturesOfTheFirstMaterialNotReady) {
    auto* ready = new OneTextureMaterial("a", "onetex", nullptr);
    auto* waiting = new OneTextureMaterial("b", "onetex", nullptr);
    auto* texture = new Texture("b.texture", false);
    waiting->SetTexture(0, texture, 1.0f);
    std::vector<Material*> list = {ready, waiting};
    // The first material has no texture and counts as ready, so the answer is about the second
    // one: 5 while its texture is not loaded, 0 once MaterialsLoadAll has loaded it, and 1 after a
    // load that was refused.
    EXPECT_EQ(MeshMaterials::MaterialsAllLoaded(list), 5);
    EXPECT_TRUE(MeshMaterials::MaterialsLoadAll(list));
    EXPECT_EQ(MeshMaterials::MaterialsAllLoaded(list), 0);
    texture->SetLoaded(false);
    texture->SetLoadable(false);
    EXPECT_FALSE(MeshMaterials::MaterialsLoadAll(list));
    EXPECT_EQ(MeshMaterials::MaterialsAllLoaded(list), 1);
    texture->Release();
    ready->Release();
    waiting->Release();
}

} // namespace
} // namespace Vex
