/*
 * Exercises the mesh resources end to end through a real ResourceDatabase on a temporary folder. A
 * test builds a mesh file in memory with the fixture helpers, writes it under "meshes", asks the
 * database for the resource by name, sets the render kernel and locks it. The lock runs the load,
 * after which the definition, the sizes and a new instance can be checked. The kernel has to be
 * set before the lock, and instances are dropped before their resource is released. Some tests
 * call the load functions directly to reach reloads and resources without a database.
 */
#include "media/mesh/mesh_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/mesh/dynamic_indexed_mesh_instance.h"
#include "media/mesh/dynamic_lod_mesh_instance.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/lod_mesh_instance.h"
#include "media/mesh/progressive_mesh_instance.h"
#include "media/plugins/engine_plugins.h"
#include "vex/assets/resource_database.h"
#include "vex/scene/render_kernel.h"
#include "vex/testing/qofr_fixture.h"

namespace Vex {
namespace {

using namespace testing;

// A 2 by 1 rectangle in the plane z = 0: four corners, with triangles 0-1-2 and 0-2-3 sharing the
// diagonal from corner 0 to corner 2. Whatever is not overwritten here stays as the triangle
// fixture set it.
GeomFixture Quad() {
    GeomFixture g = GeomFixture::Triangle();
    g.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    g.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// An IDXM with bone influences; INFO 101 carries no skin bone count, 103 carries 3.
std::vector<uint8_t> Skinned(uint32_t infoVersion) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, infoVersion, 1, 3, 3);
    GeomFixture g = Quad();
    g.weights = 3;
    WriteChunk(w, MatlFixture{}, g);
    // One bone, R, with an empty parent name, so the skeleton built from the influences can take
    // it as the root. Its one group weights vertex 0 of chunk 0 by 0.5 and vertex 1 by 1.0.
    WriteInfl(w, {{"R", "", {0, 0, 0}, {{0, {{0, 0.5f}, {1, 1.0f}}}}}});
    return w.Finish();
}

class MeshResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateEnginePlugins();
        // The folder name joins the run's random seed with the test's name, so two tests of this
        // fixture do not write into the same place.
        folder_ = std::filesystem::temp_directory_path() /
                  ("meshres_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_ / "meshes");
        // The database is rooted at the folder above "meshes", which is why resource names in the
        // tests begin with "meshes/" and a file can also be placed beside that folder.
        database_ = std::make_unique<ResourceDatabase>("root", folder_.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // following lock reads it. An existing file is truncated, which lets the loops below reuse one
    // name for several contents.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Null when the database gives nothing or a resource of another type. A progressive resource
    // passes too, since it derives from the indexed one. The caller releases the result.
    KorvalIndexedMeshResource* Get(const std::string& name) {
        return dynamic_cast<KorvalIndexedMeshResource*>(database_->Get(name, 2));
    }

    std::filesystem::path folder_;
    std::unique_ptr<ResourceDatabase> database_;
    // Resources keep a plain pointer to the kernel and do not own it, so it lives in the fixture,
    // beyond the end of the test body.
    RenderKernel kernel_{nullptr, 8.0f};
};

// The type follows from the name alone: nothing is locked here, so a single 'x' is content enough
// for three of the files.
TEST_F(MeshResourceTest, DatabaseMakesTheTypeOfTheLongestSuffix) {
    Write("meshes/body.im", IndexedMeshFile({Quad()}));
    Write("meshes/tree.lm.txt", {'x'});
    Write("meshes/tree.lm", {'x'});
    Write("meshes/hull.pm", {'x'});
    // Asked for in capitals although the file is in lower case: the suffix has to match without
    // regard to case.
    Resource* im = database_->Get("meshes/BODY.IM", 2);
    Resource* text = database_->Get("meshes/tree.lm.txt", 2);
    Resource* chunked = database_->Get("meshes/tree.lm", 2);
    Resource* pm = database_->Get("meshes/hull.pm", 2);
    EXPECT_NE(dynamic_cast<KorvalIndexedMeshResource*>(im), nullptr);
    EXPECT_NE(dynamic_cast<KorvalIndexedMeshLODResource*>(text), nullptr);
    EXPECT_NE(dynamic_cast<KorvalIndexedMeshLODResource*>(chunked), nullptr);
    // This asks for the derived type, because a check for the indexed resource would pass for both
    // ".im" and ".pm".
    EXPECT_NE(dynamic_cast<KorvalProgressiveMeshResource*>(pm), nullptr);
    // Names reaching outside the root are refused.
    EXPECT_EQ(database_->Get("../meshes/body.im", 2), nullptr);
    EXPECT_EQ(database_->Get("/meshes/body.im", 2), nullptr);
    // The expectations above do not stop the test, so a pointer may still be null here.
    for (Resource* r : {im, text, chunked, pm}) if (r) r->Release();
}

TEST_F(MeshResourceTest, LoadNeedsARenderKernelAndKeepsItsOwnSize) {
    Write("meshes/body.im", IndexedMeshFile({Quad()}));
    KorvalIndexedMeshResource* resource = Get("meshes/body.im");
    ASSERT_NE(resource, nullptr);
    // Taken before the load to show that the object's own size does not grow with the mesh; the
    // mesh is counted by CalculateDataSize, which is 0 while there is no definition.
    const size_t size = resource->CalculateSize();
    EXPECT_EQ(resource->CalculateDataSize(), 0u);

    EXPECT_EQ(resource->Lock(), 1);
    EXPECT_EQ(resource->GetDefinition(), nullptr);
    EXPECT_EQ(resource->CreateMeshInstance(), nullptr);

    // The failed lock does not spoil the resource: the same object locks once it has a kernel.
    resource->SetRenderKernel(&kernel_);
    ASSERT_EQ(resource->Lock(), 0);
    KorvalIndexedMeshDefinition* first = resource->GetDefinition();
    ASSERT_NE(first, nullptr);
    // The definition carries the full file name from the database, not the resource name.
    EXPECT_EQ(first->GetPath(), database_->GetFileName("meshes/body.im"));
    EXPECT_EQ(resource->CalculateSize(), size);
    EXPECT_GT(resource->CalculateDataSize(), 0u);
    EXPECT_EQ(resource->IsAllLoaded(), 0);
    EXPECT_TRUE(resource->LoadAll());

    // A second load replaces the definition; a refused one leaves none.
    std::vector<uint8_t> bytes = IndexedMeshFile({Quad()});
    // Called directly instead of through Lock. The resource owns its definition and replaces it
    // here, so the pointer in first must not be used from this point on.
    EXPECT_EQ(resource->Load(bytes), 0);
    EXPECT_NE(resource->GetDefinition(), nullptr);
    EXPECT_EQ(resource->Load({1, 2, 3}), 1);
    EXPECT_EQ(resource->GetDefinition(), nullptr);
    resource->Release();
}

TEST_F(MeshResourceTest, InstanceFollowsTheDefinitionShape) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t instanceType;
    };
    // Influences alone do not make a skinned instance. Both skinned files hold the same bone R,
    // but only the one with INFO 103 states a skin bone count, 3, and so gets the dynamic type;
    // with 101 the count is 0 and the plain type is expected.
    const Case cases[] = {
        {"plain", IndexedMeshFile({Quad()}), KorvalIndexedMeshInstance::kTypeId},
        {"influences, skin bone count 0", Skinned(101), KorvalIndexedMeshInstance::kTypeId},
        {"skin bones, skeleton from the influences", Skinned(103), KorvalDynamicIndexedMeshInstance::kTypeId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("meshes/body.im", c.file);
        KorvalIndexedMeshResource* resource = Get("meshes/body.im");
        ASSERT_NE(resource, nullptr);
        resource->SetRenderKernel(&kernel_);
        ASSERT_EQ(resource->Lock(), 0);
        std::unique_ptr<Particle> instance = resource->CreateMeshInstance();
        ASSERT_NE(instance, nullptr);
        // The type id names the exact class, where a cast would also accept a derived one.
        EXPECT_EQ(instance->GetID(), c.instanceType);
        instance.reset();
        resource->Release();
    }
}

TEST_F(MeshResourceTest, ProgressiveMeshesForceDynamicIndexBuffers) {
    Write("meshes/hull.pm", ProgressiveMeshFile({Quad()}, nullptr));
    auto* resource = dynamic_cast<KorvalProgressiveMeshResource*>(database_->Get("meshes/hull.pm", 2));
    ASSERT_NE(resource, nullptr);
    const size_t size = resource->CalculateSize();
    EXPECT_EQ(resource->Lock(), 1);  // no render kernel
    resource->SetRenderKernel(&kernel_);
    ASSERT_EQ(resource->Lock(), 0);
    ASSERT_NE(resource->GetDefinition(), nullptr);
    // The forced setting appears in the definition's options only. The load must therefore work on
    // a copy, or a value the user never chose would remain in the resource's options and affect
    // later loads.
    EXPECT_TRUE(resource->GetDefinition()->GetLoadOptions().dynamicIndex.IsTrue());
    EXPECT_FALSE(resource->GetLoadOptions().dynamicIndex.set);  // the resource's own stay unset
    EXPECT_EQ(resource->CalculateSize(), size);
    std::unique_ptr<Particle> instance = resource->CreateMeshInstance();
    EXPECT_NE(dynamic_cast<KorvalProgressiveMeshInstance*>(instance.get()), nullptr);
    instance.reset();

    // Without a database there is no file to read.
    KorvalProgressiveMeshResource loose("hull.pm", nullptr);
    // With a kernel set and the same bytes that loaded above, the missing database is the one
    // reason left for the failure.
    loose.SetRenderKernel(&kernel_);
    EXPECT_EQ(loose.Load(ProgressiveMeshFile({Quad()}, nullptr)), 1);
    resource->Release();
}

// Seeds the undelivered-material list, which a material manager that delivers every kind
// never fills.
class SeededLODResource : public KorvalIndexedMeshLODResource {
public:
    using KorvalIndexedMeshLODResource::KorvalIndexedMeshLODResource;
    // The list is a protected member of the base, so a derived class is needed to put an entry in
    // it.
    void Seed() { undelivered_.push_back("earlier"); }
};

// Level 0 begins at distance 0 and level 1 at distance 50; these are the switch distances the
// tests read back.
LodFixture TwoLevels() {
    LodFixture f;
    f.levels.push_back(LodTriangleLevel(0.0f));
    f.levels.push_back(LodTriangleLevel(50.0f));
    return f;
}

TEST_F(MeshResourceTest, LODResourceLoadsTheChunkedFile) {
    Write("meshes/tree.lm", LodMeshFile(TwoLevels()));
    auto* resource = dynamic_cast<KorvalIndexedMeshLODResource*>(database_->Get("meshes/tree.lm", 2));
    ASSERT_NE(resource, nullptr);
    const size_t size = resource->CalculateSize();
    EXPECT_EQ(resource->Lock(), 1);  // no render kernel
    EXPECT_EQ(resource->GetDefinition(), nullptr);

    resource->SetRenderKernel(&kernel_);
    ASSERT_EQ(resource->Lock(), 0);
    KorvalIndexedMeshLODDefinition* definition = resource->GetLODDefinition();
    ASSERT_NE(definition, nullptr);
    // Both getters give the same object, once as the general mesh definition and once as the
    // level-of-detail one.
    EXPECT_EQ(resource->GetDefinition(), definition);
    EXPECT_EQ(definition->GetLevelCount(), 2u);
    EXPECT_EQ(definition->GetSwitchDistances(), (std::vector<float>{0.0f, 50.0f}));
    EXPECT_EQ(resource->CalculateDataSize(), definition->EstimateSize());
    EXPECT_EQ(resource->CalculateSize(), size);
    EXPECT_EQ(resource->IsAllLoaded(), 0);
    EXPECT_TRUE(resource->LoadAll());

    // A reload replaces the definition; a refused one leaves none.
    LodFixture one;
    // One level instead of two, so the count read after the reload tells the new definition from
    // the old.
    one.levels.push_back(LodTriangleLevel(0.0f));
    ASSERT_EQ(resource->Load(LodMeshFile(one)), 0);
    ASSERT_NE(resource->GetLODDefinition(), nullptr);
    EXPECT_EQ(resource->GetLODDefinition()->GetLevelCount(), 1u);
    // Four letters with nothing behind them: the reader refuses them, and the one-level mesh
    // loaded just before is dropped too, which brings the data size back to 0.
    EXPECT_EQ(resource->Load({'Q', 'O', 'F', 'R'}), 1);
    EXPECT_EQ(resource->GetDefinition(), nullptr);
    EXPECT_EQ(resource->CalculateDataSize(), 0u);
    resource->Release();
}

// Two distance levels whose chunk is weighted to the first of the bones, when there are any.
LodFixture TwoLevelsWithBones(const std::vector<LodBoneFixture>& table) {
    LodFixture f = TwoLevels();
    f.table = table;
    for (LodLevelFixture& level : f.levels) {
        // An empty table leaves the levels unweighted, which gives the case without bones.
        if (table.empty()) continue;
        level.parts[0].geom.weights = 1;
        level.mostWeights = 1;
        level.mostBones = 1;
        level.weights = true;
        // One list per bone, empty for a bone without influence. With two bones, the first weights
        // vertex 0 of chunk 0 by 1.0 and the second has no groups.
        level.boneWeights.assign(table.size(), {});
        level.boneWeights[0] = {{0, {{0, 1.0f}}}};
    }
    return f;
}

TEST_F(MeshResourceTest, LODInstanceFollowsTheDefinitionsBones) {
    struct Case {
        const char* what;
        std::vector<LodBoneFixture> table;
        int32_t instanceType;  // 0: no instance
    };
    // In the last row a and b name each other as parent, so neither can be the root. That file
    // still loads and keeps its two bones; it is the instance that cannot be made.
    const Case cases[] = {
        {"no bones", {}, KorvalIndexedMeshLODInstance::kTypeId},
        {"bones with a skeleton", {{"root", ""}, {"arm", "root"}}, KorvalDynamicIndexedMeshLODInstance::kTypeId},
        {"bones without a tree", {{"a", "b"}, {"b", "a"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("meshes/tree.lm", LodMeshFile(TwoLevelsWithBones(c.table)));
        auto* resource = dynamic_cast<KorvalIndexedMeshLODResource*>(database_->Get("meshes/tree.lm", 2));
        ASSERT_NE(resource, nullptr);
        // The rounds share one file name, so this also shows that the release at the end of a
        // round leaves no loaded mesh behind for the next.
        EXPECT_EQ(resource->CreateMeshInstance(), nullptr);  // nothing loaded yet
        resource->SetRenderKernel(&kernel_);
        ASSERT_EQ(resource->Lock(), 0);
        ASSERT_EQ(resource->GetLODDefinition()->GetBoneCount(), c.table.size());
        std::unique_ptr<Particle> instance = resource->CreateMeshInstance();
        if (c.instanceType == 0) {
            EXPECT_EQ(instance, nullptr);
        } else {
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->GetID(), c.instanceType);
            // The cast succeeds for the skinned instance as well, so the level checks below serve
            // both types.
            auto* lod = dynamic_cast<KorvalIndexedMeshLODInstance*>(instance.get());
            ASSERT_NE(lod, nullptr);
            EXPECT_EQ(lod->GetResource(), resource);
            EXPECT_EQ(lod->GetLevelCount(), 2u);
            // A new instance starts on the last level, index 1 of 2, not on the nearest.
            EXPECT_EQ(lod->GetCurrentLevel(), 1u);
        }
        instance.reset();
        resource->Release();
    }
}

TEST_F(MeshResourceTest, LODResourceBuildsTheTextDescriptionInsideItsDatabase) {
    // Two quads make two chunks, which is how level 0 is recognised below as near.im.
    Write("meshes/near.im", IndexedMeshFile({Quad(), Quad()}));
    Write("meshes/far.im", IndexedMeshFile({Quad()}));
    // This copy lies outside "meshes", so that "../far.im" names a file that exists and fails for
    // leaving the folder, not for being absent.
    Write("far.im", IndexedMeshFile({Quad()}));
    struct Case {
        const char* what;
        std::string description;
        int result;
        uint32_t levels;
    };
    const Case cases[] = {
        {"two levels", "version 1\nmesh 0 { name near.im }\nmesh 40 { name far.im }\n", 0, 2},
        {"bad version", "version 2\nmesh 0 { name near.im }\n", 1, 0},
        {"level outside the folder", "version 1\nmesh 0 { name ../far.im }\n", 1, 0},
        {"missing level", "version 1\nmesh 0 { name gone.im }\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("meshes/tree.lm.txt", std::vector<uint8_t>(c.description.begin(), c.description.end()));
        // "tree.lm" finds its description as well.
        for (const char* name : {"meshes/tree.lm.txt", "meshes/tree.lm"}) {
            // No chunked "tree.lm" is written in this test, so the second name can only be served
            // by the description.
            auto* resource = dynamic_cast<KorvalIndexedMeshLODResource*>(database_->Get(name, 2));
            ASSERT_NE(resource, nullptr) << name;
            resource->SetRenderKernel(&kernel_);
            EXPECT_EQ(resource->Lock(), c.result) << name;
            const KorvalIndexedMeshLODDefinition* definition = resource->GetLODDefinition();
            // A refused description must leave no definition, counted here as 0 levels.
            EXPECT_EQ(definition ? definition->GetLevelCount() : 0u, c.levels) << name;
            if (definition) {
                EXPECT_EQ(definition->GetLevels()[0].chunkCount, 2u);
                EXPECT_EQ(resource->IsAllLoaded(), 0);
                EXPECT_TRUE(resource->LoadAll());
            }
            resource->Release();
        }
    }

    // Without a database the description is not read from anywhere.
    KorvalIndexedMeshLODResource loose("tree.lm.txt", nullptr);
    // The kernel and the source name are set and the description is valid, so only the missing
    // database can make this fail.
    loose.SetRenderKernel(&kernel_);
    loose.SetSourceFile("tree.lm.txt", true);
    EXPECT_EQ(loose.LoadTxt("version 1\nmesh 0 { name near.im }\n"), 1);
}

TEST_F(MeshResourceTest, OnlyTheChunkedLoadEmptiesTheUndeliveredMaterials) {
    Write("meshes/near.im", IndexedMeshFile({Quad()}));
    const std::string description = "version 1\nmesh 0 { name near.im }\n";
    Write("meshes/tree.lm.txt", std::vector<uint8_t>(description.begin(), description.end()));
    SeededLODResource resource("meshes/tree.lm.txt", database_.get());
    // The resource is built by hand, because the database would not make the seeded type, so its
    // source file has to be set here as well.
    resource.SetSourceFile("meshes/tree.lm.txt", true);
    resource.SetRenderKernel(&kernel_);
    // The text load keeps what is in the list, so the seeds add up: 1 entry after the first round,
    // 2 after the second.
    for (int load = 0; load < 2; ++load) {
        resource.Seed();
        ASSERT_EQ(resource.LoadTxt(description), 0);
        EXPECT_EQ(resource.GetUndeliveredMaterials().size(), size_t(load + 1));
    }
    // The two entries left from the text loads and the new seed are gone after the first chunked
    // load.
    for (int load = 0; load < 2; ++load) {
        resource.Seed();
        EXPECT_EQ(resource.Load(LodMeshFile(TwoLevels())), 0);
        EXPECT_TRUE(resource.GetUndeliveredMaterials().empty());
    }
    resource.Seed();
    // Without a kernel the load fails, yet the list is emptied and the old definition dropped, so
    // both must happen before or regardless of the kernel check.
    resource.SetRenderKernel(nullptr);
    EXPECT_EQ(resource.Load(LodMeshFile(TwoLevels())), 1);
    EXPECT_TRUE(resource.GetUndeliveredMaterials().empty());
    EXPECT_EQ(resource.GetDefinition(), nullptr);
}

TEST_F(MeshResourceTest, LODResourceKeepsTheTexturesItsLevelsCouldNotSet) {
    // The one texture file that exists; the others named below are missing and have to be
    // reported.
    Write("meshes/bark.bmp", {'B'});
    // Chunked: the material table's refused textures, as applied in the mesh's folder.
    LodFixture chunked = TwoLevels();
    chunked.materials = {MatlFixture{}, MatlFixture{}};
    // The folder in "art/gone.bmp" is replaced by the mesh's own, so the failure is expected as
    // "meshes/gone.bmp", with its stage number 0 and its amount 1.0 unchanged.
    chunked.materials[0].textures = {{0, "art/gone.bmp", 1.0f}, {1, "bark.bmp", 1.0f}};
    chunked.materials[1].name = "far";
    chunked.materials[1].textures = {{2, "lost.bmp", 0.5f}};
    // Level 1 uses the second material, so its missing texture belongs to a level in use.
    chunked.levels[1].parts[0].material = 1;
    Write("meshes/tree.lm", LodMeshFile(chunked));
    // Text form: each level mesh's refused textures, in level order, after the load completes.
    auto textured = [](const std::string& texture) {
        QofrFixture w;
        w.BeginContainer("IDXM");
        WriteInfo(w, 103, 1);
        MatlFixture material;
        material.textures = {{0, texture, 1.0f}};
        WriteChunk(w, material, Quad());
        return w.Finish();
    };
    Write("meshes/near.im", textured("near.bmp"));
    Write("meshes/far.im", textured("bark.bmp"));
    Write("meshes/named.im", textured("named.bmp"));
    // far.im finds its texture and adds nothing to the list. The collision mesh is loaded too, and
    // its failure follows those of the distance levels.
    const std::string description =
        "version 1\nmesh 0 { name near.im }\nmesh 40 { name far.im }\nmesh collision { name named.im }\n";
    Write("meshes/bush.lm.txt", std::vector<uint8_t>(description.begin(), description.end()));

    struct Case {
        const char* name;
        std::vector<MeshTextureEntry> failed;
    };
    const Case cases[] = {
        {"meshes/tree.lm", {{0, "meshes/gone.bmp", 1.0f}, {2, "meshes/lost.bmp", 0.5f}}},
        {"meshes/bush.lm.txt", {{0, "meshes/near.bmp", 1.0f}, {0, "meshes/named.bmp", 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* resource = dynamic_cast<KorvalIndexedMeshLODResource*>(database_->Get(c.name, 2));
        ASSERT_NE(resource, nullptr);
        resource->SetRenderKernel(&kernel_);
        ASSERT_EQ(resource->Lock(), 0);
        const KorvalIndexedMeshLODDefinition* definition = resource->GetLODDefinition();
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->GetLevelFailedTextures(), c.failed);
        // The textures that were had are on the materials.
        size_t had = 0;
        // Counts the texture slots over the levels' materials; bark.bmp should make the sum
        // positive in both forms.
        for (const KorvalIndexedMeshLODDefinition::LODLevel& level : definition->GetLevels())
            for (uint32_t i = 0; i < level.materials->Size(); ++i) had += level.materials->At(i)->GetTextureSlots().size();
        EXPECT_GT(had, 0u);
        resource->Release();
    }
}

} // namespace
} // namespace Vex
