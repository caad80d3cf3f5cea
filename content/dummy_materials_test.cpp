/*
 * Runs the registration against a fresh RenderKernel and reads the outcome back from the state
 * record, the reference counts and the captured log lines. Load failures are provoked through the
 * VEX_FAIL environment variable, and missing material kinds by not creating a ProgramKinds object.
 * The registration record is shared by the whole process, so each test has to leave it
 * unregistered or the next registration would be ignored. One further test takes the same path
 * through the data manager.
 */
#include "content/dummy_materials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/data_folder_test_fixture.h"
#include "vex/base/log.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/texture.h"
#include "vex/scene/render_kernel.h"

namespace KexLib {
namespace {

// Cut from the captured lines, so the expected lists hold just the text after it.
const char kPrefix[] = "DataManager::RegisterKorvalBumpVertexType> ";

// The program's own material kinds, as its plug-ins provide them.
struct ProgramKinds {
    // Owned here because the kinds are available only while their plug-ins exist; the case without
    // program kinds depends on that.
    std::vector<std::unique_ptr<Vex::MaterialPlugin>> plugins;
    ProgramKinds() {
        const char* kinds[] = {"tbumptex", "tbumpenv", "tonetexnoalpha", "tbumpgloss", "tglossrust", "nofogtex"};
        int n = 0;
        for (const char* kind : kinds) {
            // Counting from 10 keeps the suffix at two digits, 10 to 15 for the six kinds, so the
            // last group of the id has its full twelve.
            const std::string id = "{00000000-0000-0000-0000-0000000000" + std::to_string(10 + n++) + "}";
            plugins.push_back(std::make_unique<Vex::MaterialPlugin>(kind, Vex::UId(id)));
        }
    }
};

class DummyMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown must take it off before the fixture is
        // destroyed.
        Vex::Log::SetTestSink([this](std::string_view line) {
            const size_t at = line.find(kPrefix);
            // Log lines without the prefix are ignored. sizeof counts the terminating zero, hence
            // the minus one.
            if (at != std::string_view::npos) lines_.emplace_back(line.substr(at + sizeof kPrefix - 1));
        });
    }
    void TearDown() override {
        UnregisterDummyMaterials();
        Vex::Log::SetTestSink({});
        unsetenv("VEX_FAIL");
    }
    std::vector<std::string> lines_;
};

std::vector<std::string> ChunkMaterials(const DummyMaterialRegistration& r) {
    std::vector<std::string> out;
    // Stops at chunkCount because the entries after it are null.
    for (size_t i = 0; i < r.chunkCount; ++i) out.push_back(r.chunks[i]->GetMaterialName());
    return out;
}

TEST_F(DummyMaterialsTest, RegistrationFollowsTheTableAndItsFailureRules) {
    const std::vector<std::string> allChunks = {"KorvalDummyLoad.m.notex", "KorvalDummyLoad.m.onetex",
                                                "KorvalDummyLoad.m.gloss", "KorvalDummyLoad.m.reflect"};
    struct Case {
        // Row numbers in the case names count from 1, so "row 13" is index 12 in missingRows.
        const char* name;
        bool programKinds;
        const char* fail;
        std::vector<std::string> lines;
        // Also lists rows never tried after a stop: when index 11 fails, 12 and 13 are missing
        // without a log line of their own.
        std::vector<size_t> missingRows;  // 0-based rows left without a material
        // True when the registration is expected to reach its end, with the shared texture set and
        // all four chunks created.
        bool chunks;
    } cases[] = {
        {"all", true, nullptr, {}, {}, true},
        {"row 3", true, "material:tbumpglosscol", {"Unable to load 'm.tbumpglosscol'"}, {2}, true},
        {"row 13", true, "material:gloss", {"Unable to load 'm.glose'"}, {12, 13}, false},
        {"row 10", true, "material:notex", {"Unable to load 'm.notex'"}, {9, 10, 11, 12, 13}, false},
        {"shared texture", true, "shared-texture", {"SharedTextureCollection failed"}, {}, false},
        // Without the program's kinds the first nine rows log and go on; "m.nofogtex" stops.
        {"no program kinds", false, nullptr,
         {"Unable to load 'm.tbumptex'", "Unable to load 'm.tbumpenv'", "Unable to load 'm.tonetexnoalpha'",
          "Unable to load 'm.tbumpgloss'", "Unable to load 'm.tglossrust'", "Unable to load 'm.nofogtex'"},
         {0, 3, 6, 7, 8, 11, 12, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink keeps appending across cases, so each one starts from an empty list.
        lines_.clear();
        // Declared before the kernel and therefore destroyed after it, which keeps the plug-ins
        // alive for as long as the kernel.
        std::unique_ptr<ProgramKinds> kinds = c.programKinds ? std::make_unique<ProgramKinds>() : nullptr;
        // Set before the kernel is constructed and removed right after the registration, so
        // neither the checks nor the next case see it.
        if (c.fail) setenv("VEX_FAIL", c.fail, 1);
        Vex::RenderKernel kernel(nullptr, 8.0f);
        RegisterDummyMaterials(&kernel);
        unsetenv("VEX_FAIL");
        const DummyMaterialRegistration& r = GetDummyMaterialRegistration();
        EXPECT_TRUE(r.registered);
        EXPECT_EQ(lines_, c.lines);
        for (size_t row = 0; row < kDummyMaterialCount; ++row) {
            const bool missing = std::find(c.missingRows.begin(), c.missingRows.end(), row) != c.missingRows.end();
            // Fatal, because a wrong null would be dereferenced just below.
            ASSERT_EQ(r.materials[row] == nullptr, missing) << DummyMaterialLoadName(row);
            if (!missing) {
                EXPECT_EQ(r.materials[row]->GetName(), DummyMaterialLoadName(row));
            }
        }
        EXPECT_EQ(ChunkMaterials(r), c.chunks ? allChunks : std::vector<std::string>{});
        if (c.chunks) {
            for (size_t i = 0; i < r.chunkCount; ++i) {
                const Vex::GeometryChunk& chunk = *r.chunks[i];
                // The first four arguments of CreateGeometryChunk; the fifth is the type checked
                // next.
                EXPECT_EQ(chunk.GetCounts(), (std::array<uint32_t, 4>{3, 1, 3, 0}));
                EXPECT_EQ(chunk.GetType(), 0);
                EXPECT_EQ(chunk.GetHint().flags, 0x02);
                EXPECT_EQ(chunk.GetHint().words[0], 4u);
                EXPECT_EQ(chunk.GetHint().words[1], 24u);
                EXPECT_EQ(chunk.GetHint().words[2], 1u);
            }
            // The gloss and reflect rows, written as numbers because their names are private to
            // the implementation file.
            for (size_t row : {12, 13}) {
                EXPECT_NE(r.materials[row]->GetTexture(9), nullptr);
                EXPECT_EQ(r.materials[row]->GetTextureWeight(9), 1.0f);
            }
        } else if (r.materials[12]) {
            // Reached by the shared-texture case alone: gloss was loaded but its slot stayed
            // empty. In the other cases without chunks the gloss row itself is null.
            EXPECT_EQ(r.materials[12]->GetTexture(9), nullptr);
        }
        // The three caches went to the kernel's cache manager, in order.
        const auto& caches = kernel.GetRenderingCacheManager().GetCaches();
        ASSERT_EQ(caches.size(), 3u);
        EXPECT_EQ(caches[0]->GetName(), Vex::AlphaBlendCache::AlphaBlendCacheID);
        EXPECT_EQ(caches[1]->GetName(), "AlphaBlendCacheUnsorted");
        EXPECT_EQ(caches[2]->GetName(), "UnsortedAlphaBlendCache");
        // Materials that ask for the alpha-blend cache by its name get the program's own.
        EXPECT_EQ(kernel.GetRenderingCacheManager().FindCache(Vex::AlphaBlendCache::AlphaBlendCacheID), caches[0]);
        // Done while this case's kernel still exists, and needed for the next case, whose
        // registration would otherwise return at once.
        UnregisterDummyMaterials();
    }
}

TEST_F(DummyMaterialsTest, RegistrationAndReleaseHappenOnce) {
    ProgramKinds kinds;
    Vex::RenderKernel kernel(nullptr, 8.0f);
    RegisterDummyMaterials(&kernel);
    Vex::Material* gloss = GetDummyMaterialRegistration().materials[12];
    // With this reference the material outlives the release, so its count can still be read
    // afterwards.
    gloss->AddReference();  // observe the release
    RegisterDummyMaterials(&kernel);
    // A reference to the manager's own list, so the checks after the release see its current
    // contents.
    const auto& caches = kernel.GetRenderingCacheManager().GetCaches();
    EXPECT_EQ(caches.size(), 3u);
    EXPECT_EQ(gloss->GetReferenceCount(), 2);
    // One reference from the cache manager and one from the registration record.
    for (Vex::RenderingCache* cache : caches) EXPECT_EQ(cache->GetReferenceCount(), 2);

    UnregisterDummyMaterials();
    // The second call must change nothing; a repeated release would show in the counts below.
    UnregisterDummyMaterials();
    const DummyMaterialRegistration& r = GetDummyMaterialRegistration();
    EXPECT_FALSE(r.registered);
    EXPECT_EQ(r.chunkCount, 0u);
    for (Vex::Material* m : r.materials) EXPECT_EQ(m, nullptr);
    for (Vex::RenderingCache* c : r.caches) EXPECT_EQ(c, nullptr);
    // Just the test's own reference is left, so the record gave back its one.
    EXPECT_EQ(gloss->GetReferenceCount(), 1);
    gloss->Release();
    // The cache manager keeps its own references.
    ASSERT_EQ(caches.size(), 3u);
    for (Vex::RenderingCache* cache : caches) EXPECT_EQ(cache->GetReferenceCount(), 1);

    // Without a render kernel nothing is registered.
    RegisterDummyMaterials(nullptr);
    EXPECT_FALSE(GetDummyMaterialRegistration().registered);
}

class DummyMaterialsThroughDataManager : public Testing::DataFolderTest {};

// The kernel comes from the attached application, so attaching precedes registering. The program's
// kinds are needed as well: without them the load of "m.nofogtex" fails and no chunks are made.
TEST_F(DummyMaterialsThroughDataManager, UseTheAttachedRenderKernel) {
    MakeFolder();
    ASSERT_TRUE(Create());
    ProgramKinds kinds;
    Vex::RenderKernel kernel(nullptr, 8.0f);
    AppContext app;
    app.renderKernel = &kernel;
    Manager().AttachApplication(app);
    Manager().RegisterKorvalBumpVertexType();
    EXPECT_EQ(GetDummyMaterialRegistration().chunkCount, 4u);
    // This fixture does not unregister by itself, so the test does, before its local kernel is
    // destroyed.
    Manager().UnregisterKorvalBumpVertexType();
    EXPECT_FALSE(GetDummyMaterialRegistration().registered);
}

} // namespace
} // namespace KexLib
