/*
 * Tests four small material kinds, mostly through the text record the display keeps of its calls,
 * so that both the values and the order of the calls are checked. Make loads a kind through the
 * manager and empties the record; Take returns the record and empties it, so an expectation sees
 * only the calls since the record was last emptied. Further checks look at chunk layouts,
 * equivalence, clones and the second texture slot.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/material/ground_base_material.h"
#include "media/material/material_kinds.h"
#include "media/material/multi_pfx_material.h"
#include "media/material/no_fog_material.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/vertex_type.h"
#include "vex/scene/render_kernel.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

using Lines = std::vector<std::string>;

class SmallMaterials : public ::testing::Test {
protected:
    void SetUp() override {
        // The kinds must be registered before Make asks the manager for them by name.
        CreateMaterialPlugins();
        display_ = kernel_.GetDisplay();
        display_->SetRecording(true);
    }
    template <class T>
    T* Make(const char* kind) {
        Material* material = nullptr;
        EXPECT_EQ(kernel_.GetMaterialManager().Load(std::string("m.m.") + kind, material), MaterialManager::kLoadOk);
        // Loading may itself record calls, which the tests should not see.
        display_->ClearRecord();
        // A material of another class gives null, which the tests catch with ASSERT_NE.
        return dynamic_cast<T*>(material);
    }
    Lines Take() {
        // A copy, since the display's record is cleared before the lines are returned.
        Lines lines = display_->GetRecord();
        display_->ClearRecord();
        return lines;
    }
    RenderKernel kernel_{nullptr, 8.0f};
    Display* display_ = nullptr;
};

TEST_F(SmallMaterials, NoFogSetsItsOwnStateAndRestoresFogAndBlending) {
    auto* material = Make<KorvalNoFogMaterial>("nofogtex");
    ASSERT_NE(material, nullptr);
    // The values differ from the ones the material sets, so a missing restore would show. Cull
    // mode 0 does not come back: the clear sets 1.
    display_->SetFogMode(3);
    display_->SetCullMode(0);
    display_->SetBlendFactors(2, 3);
    display_->ClearRecord();
    material->SetDisplayState(display_);
    // No engine one-texture state comes first: fog, cull, then the texture.
    EXPECT_EQ(Take(), (Lines{"SetFogMode 0", "SetCullMode 1", "SetTexture 0 none", "SetBlendFactors 4 5",
                             "SetBlendEnable 1"}));
    material->ClearDisplayState(display_);
    EXPECT_EQ(Take(), (Lines{"SetFogMode 3", "SetCullMode 1", "SetBlendEnable 0", "SetBlendFactors 2 3"}));

    // Both sides and no blending: cull 0, blending untouched in both calls; cull 1 on clear.
    material->SetFlags(3);
    material->SetDisplayState(display_);
    EXPECT_EQ(Take(), (Lines{"SetFogMode 0", "SetCullMode 0", "SetTexture 0 none"}));
    material->ClearDisplayState(display_);
    EXPECT_EQ(Take(), (Lines{"SetFogMode 3", "SetCullMode 1"}));
    material->Release();
}

TEST_F(SmallMaterials, OneTexNoAlphaDrawsWithItsFactorysStateAndGroundBaseFlags) {
    auto* material = Make<KorvalOneTexNoAlphaMaterial>("tonetexnoalpha");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetStage0State(), nullptr);
    // The record names a stage state by its id, which is only known at run time.
    const std::string state = "#" + std::to_string(material->GetStage0State()->id);
    material->SetValue(0.5f);
    display_->SetAlphaTest(true);
    display_->ClearRecord();
    // Viewport, chunk and lights are null: the draw still takes place, with opacity 1 times the
    // value 0.5.
    material->RenderChunk(display_, nullptr, nullptr, nullptr, kIdentityMatrix);
    const Lines lines = Take();
    // Five calls set the state, three draw the chunk and four clear the state.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{"SetTexture 0 none", "ApplyStageState " + state + " stage 0", "SetAlphaTest 0", "SetDepthWrite 1",
                     "SetColorMaterial 5"}));
    EXPECT_EQ(lines[5], "SetLightingState view=none program=none opacity=0.500000 flag=0 specular=1,1,1,1");
    // Only the start of the line is compared, so the rest of the matrix is not checked.
    EXPECT_EQ(lines[6].rfind("SetObjectTransform 1.000000,0", 0), 0u);
    EXPECT_EQ(lines[7], "RenderGeometry");
    EXPECT_EQ(lines[8], "ResetStage 0");
    EXPECT_EQ(lines[9], "SetAlphaTest 1");  // the kept switch
    EXPECT_EQ(lines[10], "SetDepthWrite 1");
    EXPECT_EQ(lines[11], "SetColorMaterial 0");
    // Pass 1 changes nothing; pass 0 sets the state.
    material->Bind(display_, nullptr, 1);
    material->Unbind(display_, nullptr, 1);
    EXPECT_TRUE(Take().empty());
    material->Bind(display_, nullptr, 0);
    EXPECT_EQ(Take().back(), "SetColorMaterial 5");
    material->Unbind(display_, nullptr, 0);
    EXPECT_EQ(Take().back(), "SetColorMaterial 0");
    material->CacheAlphaHint();
    EXPECT_EQ(material->GetAlphaHint(), 0);
    material->Release();
}

TEST_F(SmallMaterials, OneTexNoAlphaChunkLayoutFollowsTheHint) {
    auto* material = Make<KorvalOneTexNoAlphaMaterial>("tonetexnoalpha");
    ASSERT_NE(material, nullptr);
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t vertexUse, indexUse;
        uint32_t vertexBytes;  // 32 position-normal-texture, 24 position-colour-texture
        Lines uses;
    };
    // Bit 0 of the flags selects the 24-byte layout: 12 bytes of position, 4 of colour and 8 of
    // texture coordinates, against 12 + 12 + 8 = 32 with a normal in place of the colour. Bit 1
    // alone changes nothing, as the fourth case shows.
    const std::vector<Case> cases{
        {"plain", 0x00, 0, 0, 32, {}},
        {"dynamic buffers", 0x00, 1, 1, 32, {"dynamic 0 -2 1", "index-dynamic"}},
        {"use 2 unshared", 0x00, 2, 0, 32, {}},
        {"bits unread without bit 0", 0x02, 2, 0, 32, {}},
        {"software lighting", 0x01, 2, 0, 24, {"shared 0 0 0"}},
        {"lit and skinned", 0x03, 2, 0, 24, {"dynamic 0 -2 1", "shared 0 0 0"}},
    };
    // Skinned chunks turn to software skinning only when the display asks for it.
    StandardChunkHint skinned(2, 0);
    skinned.flags = 0x03;
    // The chunk is not needed, so it is released at once; the test looks at what the call writes
    // back into the hint. Bit 2 is added, 0x03 to 0x07, only with the display's flag on.
    material->CreateGeometryChunk(4, 2, 6, 0, 4, skinned)->Release();
    EXPECT_EQ(skinned.flags, 0x03);
    display_->SetSharedSkinningFlag(true);
    material->CreateGeometryChunk(4, 2, 6, 0, 4, skinned)->Release();
    EXPECT_EQ(skinned.flags, 0x07);
    // Switched off again so that the table below runs without software skinning.
    display_->SetSharedSkinningFlag(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hint for each case, because a call can change its flags.
        StandardChunkHint hint(c.vertexUse, c.indexUse);
        hint.flags = c.flags;
        GeometryChunk* chunk = material->CreateGeometryChunk(4, 2, 6, 0, 4, hint);
        EXPECT_EQ(chunk->GetVertexBytes(), c.vertexBytes);
        EXPECT_EQ(chunk->GetDataUses(), c.uses);
        // The low five bits hold the type that was passed in, here 4.
        EXPECT_EQ(chunk->GetFlags() & 0x1Fu, 4u);
        // The second format keeps its normals apart.
        EXPECT_EQ(chunk->HasItem(4), true);
        EXPECT_EQ(chunk->HasItem(2), c.vertexBytes == 24);
        chunk->Release();
    }
    material->Release();
}

TEST_F(SmallMaterials, GroundBaseEquivalenceAndClone) {
    auto* noAlpha = Make<KorvalOneTexNoAlphaMaterial>("tonetexnoalpha");
    ASSERT_NE(noAlpha, nullptr);
    auto* ground = new KorvalGroundBaseMaterial(&kernel_.GetMaterialManager(), nullptr, nullptr);
    // Equivalence is not symmetric between these kinds: the ground base accepts the other one, but
    // not the reverse.
    EXPECT_TRUE(ground->IsEquivalent(*noAlpha));
    EXPECT_FALSE(noAlpha->IsEquivalent(*ground));
    ground->Bind(display_, nullptr, 1);
    EXPECT_TRUE(Take().empty());
    // The first argument is depth writing and the second alpha testing, as the recorded calls of
    // the copy show.
    ground->SetFlagsForTesting(false, true);
    EXPECT_FALSE(ground->IsEquivalent(*noAlpha));
    Material* copy = ground->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeName(), "groundbase");
    EXPECT_TRUE(copy->IsEquivalent(*ground));
    copy->SetDisplayState(display_);
    EXPECT_EQ(Take(), (Lines{"SetTexture 0 none", "SetAlphaTest 1", "SetDepthWrite 0"}));
    // A one-texture-no-alpha clone keeps the construction flags.
    noAlpha->SetFlagsForTesting(false, true);
    Material* second = noAlpha->Clone();
    ASSERT_NE(second, nullptr);
    // Depth writing was switched off on the source, but the clone has it on.
    EXPECT_TRUE(static_cast<KorvalGroundBaseMaterial*>(second)->GetDepthWrite());
    second->Release();
    copy->Release();
    ground->Release();
    noAlpha->Release();
}

TEST_F(SmallMaterials, MultiTextureSecondTextureSlot) {
    Testing::TempFolder folder;
    std::ofstream(folder / "rust.texture.txt") << "Primary=rust.tga\n";
    ResourceDatabase database("test", folder.Path());
    auto* material = Make<KorvalMultiPFXMaterial>("tmpfx");
    ASSERT_NE(material, nullptr);
    // There is no second texture yet, which is enough for this answer.
    EXPECT_EQ(material->IsLoaded(), Material::kResultNotLoaded);
    material->SetResourcePriority(2.0f);
    // The priority set before is handed to the texture here; the later call with 5 reaches it
    // through the material.
    EXPECT_EQ(material->SetTexture(12, &database, "rust.texture", 1.0f), Material::kResultOk);
    ASSERT_NE(material->GetTexture(12), nullptr);
    EXPECT_EQ(material->GetTexture(12)->GetResourcePriority(), 2.0f);
    EXPECT_EQ(material->GetAlphaHint(), -1);
    // Slot 0 is still empty, so an empty base slot does not hold back the answer.
    EXPECT_EQ(material->IsLoaded(), Material::kResultOk);
    material->SetResourcePriority(5.0f);
    EXPECT_EQ(material->GetTexture(12)->GetResourcePriority(), 5.0f);
    material->GetTexture(12)->SetLoaded(false);
    EXPECT_EQ(material->IsLoaded(), Material::kResultNotLoaded);
    // An unknown name empties the slot.
    EXPECT_EQ(material->SetTexture(12, &database, "missing.texture", 1.0f), Material::kResultMissing);
    EXPECT_EQ(material->GetTexture(12), nullptr);
    EXPECT_EQ(material->DuplicateTexture(12), Material::kResultMissing);
    EXPECT_EQ(material->SetSecondTexture(nullptr, 1.0f), Material::kResultMissing);
    material->Release();
}

TEST_F(SmallMaterials, MultiTextureChunksShareOneVertexTypeAndDrawWithThePair) {
    auto* material = Make<KorvalMultiPFXMaterial>("tmpfx");
    ASSERT_NE(material, nullptr);
    StandardChunkHint hint;
    GeometryChunk* a = material->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
    GeometryChunk* b = material->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
    // Two chunks, one registration: the second chunk reuses the type.
    EXPECT_EQ(Take(), (Lines{"RegisterVertexType 0 0"}));
    ASSERT_NE(a->GetVertexType(0), nullptr);
    EXPECT_EQ(a->GetVertexType(0), b->GetVertexType(0));
    const VertexType& type = *a->GetVertexType(0);
    EXPECT_EQ(type.GetId(), 99u);
    // Three single items and the one that pairs 16 with 15.
    ASSERT_EQ(type.GetItems().size(), 4u);
    EXPECT_EQ(type.GetItems()[2].type, 15);
    EXPECT_EQ(type.GetItems()[3].type, 16);
    EXPECT_EQ(type.GetItems()[3].secondType, 15);
    auto* clone = dynamic_cast<KorvalMultiPFXMaterial*>(material->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetVertexType(), nullptr);
    GeometryChunk* c = clone->CreateGeometryChunk(3, 1, 3, 0, 0, hint);
    EXPECT_NE(c->GetVertexType(0), a->GetVertexType(0));
    EXPECT_TRUE(clone->IsEquivalent(*material));
    // Drops the calls recorded by cloning and by the clone's first chunk.
    display_->ClearRecord();

    // The pair comes from the material, because cloning made the factory replace its own pair.
    const StageStatePair* pair = material->GetStatePair();
    ASSERT_NE(pair, nullptr);
    material->SetDisplayState(display_);
    const std::string s0 = "#" + std::to_string(pair->Stage0()->id), s1 = "#" + std::to_string(pair->Stage1()->id);
    const Lines set = Take();
    ASSERT_EQ(set.size(), 5u);
    EXPECT_EQ(Lines(set.begin(), set.begin() + 4),
              (Lines{"SetTexture 0 none", "ApplyStageState " + s0 + " stage 0", "ApplyStageState " + s1 + " stage 1",
                     "SetTexture 1 none"}));
    EXPECT_EQ(set[4].rfind("SetTextureMatrix 1 1.000000,0", 0), 0u);
    material->ClearDisplayState(display_);
    EXPECT_EQ(Take(), (Lines{"ResetStage 0", "ResetStage 1", "ClearTextureMatrix 1"}));
    a->Release();
    b->Release();
    c->Release();
    clone->Release();
    material->Release();
}

} // namespace
} // namespace Vex
