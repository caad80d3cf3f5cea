/*
 * Exercises the mesh reference check end to end: the tests write small mesh, texture and animation
 * files into a temporary asset folder, call CheckMeshReference on a name and compare the returned
 * preview object and the listed problems. A problem is written as severity and message number, so
 * "3:[131]" is an error with message 131. The problem list and the manager's mesh-problem flag
 * outlast a single check, so the loops clear the list, and where it matters the flag, before the
 * next case.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/kex_names.h"
#include "content/mesh/lod_mesh_data.h"
#include "content/mesh/mesh_data.h"
#include "content/mesh/mesh_reference.h"
#include "content/schema/schema_test_fixture.h"
#include "core/files/file_helpers.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/path.h"
#include "vex/base/thread.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/temp_folder.h"

namespace KexLib {
namespace {

using namespace Vex::testing;

// A content root with one loose asset folder ("local/asset") made current.
class MeshChecksTest : public Testing::SchemaTest {
protected:
    void SetUp() override {
        StartWithSchema("scenery { top-level 1 }");
        SetDataPath(root_.Path().c_str());
        std::filesystem::create_directories(Asset());
        Manager().SetAssetResourceDatabase(Asset().c_str(), "");
    }
    void TearDown() override {
        // The cache is purged while the asset folder is still current, and the base teardown comes
        // last because Manager() is used until then.
        Manager().PurgeCache();
        Manager().SetAssetResourceDatabase("", "");
        SetDataPath("");
        SchemaTest::TearDown();
    }
    std::string Asset() const { return root_.Path() + "/local/asset"; }
    void Put(const std::string& name, const std::string& bytes) {
        // The name may hold a folder: "meshes/tree.lm" first creates local/asset/meshes, without
        // which the stream would fail to open.
        std::filesystem::create_directories(std::filesystem::path(Asset() + "/" + name).parent_path());
        std::ofstream(Asset() + "/" + name, std::ios::binary) << bytes;
    }
    // A one-triangle indexed mesh whose material names the textures.
    void PutMesh(const std::string& name, const std::vector<std::string>& textures = {}) {
        QofrFixture w;
        w.BeginContainer("IDXM");
        WriteInfo(w, 103, 1);
        MatlFixture material;
        uint32_t slot = 0;
        for (const std::string& t : textures) material.textures.push_back({slot++, t, 1.0f});
        WriteChunk(w, material, GeomFixture::Triangle());
        // The load tests later look this point up as "a.front", so a mesh without it would fail
        // them.
        w.Begin("ATCH", 100).U32(1).Str("a.front").Identity3x3().Vec3(1, 2, 3).End();
        const std::vector<uint8_t> bytes = w.Finish();
        Put(name, std::string(bytes.begin(), bytes.end()));
    }
    // A LOD mesh of levels with the given face counts (switch distances 0, 100, ...), with
    // the attachment point "a.front" when asked.
    void PutLod(const std::string& name, const std::vector<uint32_t>& faces, bool attachment) {
        LodFixture f;
        for (size_t i = 0; i < faces.size(); ++i) {
            LodLevelFixture level = LodTriangleLevel(100.0f * static_cast<float>(i));
            GeomFixture& geom = level.parts[0].geom;
            geom.indices.clear();
            // Repeats the same three vertices once per face, as only the count matters: 299 faces
            // give 897 indices.
            for (uint32_t face = 0; face < faces[i]; ++face) geom.indices.insert(geom.indices.end(), {0, 1, 2});
            f.levels.push_back(level);
        }
        if (attachment) f.points.push_back({"a.front"});
        const std::vector<uint8_t> bytes = LodMeshFile(f);
        Put(name, std::string(bytes.begin(), bytes.end()));
    }
    // A LOD mesh with one material per texture list; level i (switch distance 100 i) draws
    // material uses[i].
    void PutTexturedLod(const std::string& name, const std::vector<std::vector<std::string>>& materials,
                        const std::vector<uint32_t>& uses) {
        LodFixture f;
        // Removes any materials the fixture starts with, so that uses[i] counts from the first
        // list given here.
        f.materials.clear();
        for (const std::vector<std::string>& textures : materials) {
            MatlFixture material;
            material.name = "m" + std::to_string(f.materials.size());
            uint32_t slot = 0;
            for (const std::string& t : textures) material.textures.push_back({slot++, t, 1.0f});
            f.materials.push_back(material);
        }
        for (size_t i = 0; i < uses.size(); ++i) {
            LodLevelFixture level = LodTriangleLevel(100.0f * static_cast<float>(i));
            level.parts[0].material = uses[i];
            f.levels.push_back(level);
        }
        const std::vector<uint8_t> bytes = LodMeshFile(f);
        Put(name, std::string(bytes.begin(), bytes.end()));
    }
    // The path the kind schema hands over: the asset folder joined with the config's name.
    PreviewObject* Check(const std::string& name, Container* owner) {
        Vex::FilePath path(Manager().GetAssetFolder());
        path.AddPath(name);
        return CheckMeshReference(Manager(), Vex::PString(path.View()), owner);
    }

    Vex::Testing::TempFolder root_;
    Container owner_;
};

TEST_F(MeshChecksTest, MeshReferencesReportWhatTheLoadFound) {
    PutMesh("body.im");
    PutMesh("tex.im", {"missing.bmp"});
    PutMesh("desc.im", {"body.texture"});
    // The description names an image that is not written, so the mesh finds body.texture and then
    // misses the image.
    Put("body.texture.txt", "Alpha=x\r\nPrimary=Gone.BMP\r\n");
    Put("bad.im", "not a mesh");
    struct Case {
        const char* name;
        bool loads;
        std::vector<std::string> problems;
    };
    // The cases cover a match in other letter case, a missing file (131), a file that is no mesh
    // (132) and missing textures. Missing textures are reported but the mesh still loads;
    // notes.txt is passed over without a problem.
    const Case cases[] = {
        {"body.im", true, {}},
        {"BODY.IM", true, {}},
        {"nothere.im", false, {"3:[131]"}},
        {"bad.im", false, {"3:[132]"}},
        {"tex.im", true, {"3:[144]", "3:[205]"}},
        {"desc.im", true, {"3:[205]"}},  // the description is had, its image is not
        {"notes.txt", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorHandler::Instance()->Clear();
        PreviewObject* preview = Check(c.name, &owner_);
        EXPECT_EQ(preview != nullptr, c.loads);
        EXPECT_EQ(Problems(), c.problems);
        if (preview) {
            // The manager keeps the preview under its owner, where a later animation check can
            // find the mesh.
            EXPECT_EQ(Manager().GetPreviewObject(&owner_), preview);
            EXPECT_TRUE(preview->HasAttachmentPoint(Vex::PString("a.front")));
        }
    }
}

TEST_F(MeshChecksTest, ProgressiveMeshesAndEarlyAnimations) {
    Put("hull.pm", "x");
    struct Case {
        float build;
        const char* problem;
    };
    // Message 122 is an error at build 2.9 and a warning at 2.8; in both cases nothing loads and
    // the flag is set.
    for (const Case c : {Case{2.9f, "3:[122]"}, Case{2.8f, "2:[122]"}}) {
        SCOPED_TRACE(c.build);
        ErrorHandler::Instance()->Clear();
        Manager().SetMeshProblem(false);
        Manager().SetCurrentBuild(c.build);
        EXPECT_EQ(Check("hull.pm", &owner_), nullptr);
        EXPECT_TRUE(Manager().GetMeshProblem());
        // After a mesh problem an animation adds nothing.
        EXPECT_EQ(Check("walk.kin", &owner_), nullptr);
        EXPECT_EQ(Problems(), (std::vector<std::string>{c.problem}));
    }
    ErrorHandler::Instance()->Clear();
    Manager().SetMeshProblem(false);
    Check("walk.kin", &owner_);
    Check("walk.kin", &owner_);
    // With the flag clear and no mesh loaded for the owner, the animation itself is the problem;
    // asked twice, it is listed once.
    EXPECT_EQ(Problems(), (std::vector<std::string>{"3:[88]"}));
}

TEST_F(MeshChecksTest, AnimationsJoinTheLoadedMesh) {
    PutMesh("body.im");
    Put("anims/walk.kin", "K");
    Put("anims/empty.kin", "");
    auto* mesh = dynamic_cast<MeshData*>(Check("body.im", &owner_));
    ASSERT_NE(mesh, nullptr);
    struct Case {
        const char* name;
        std::vector<std::string> problems;
    };
    // One mesh serves the cases in turn: the first two add an animation to it, the other three add
    // none.
    const Case cases[] = {
        {"anims/walk.kin", {}},
        {"ANIMS/Walk.KIN", {}},
        {"anims/run.kin", {"3:[142]"}},    // no such file
        {"anims/empty.kin", {"3:[141]"}},  // nothing to read
        {"../walk.kin", {"3:[142]"}},      // outside the asset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorHandler::Instance()->Clear();
        // Null is the answer for an animation even when it loads, so only the problem list tells
        // success from failure.
        EXPECT_EQ(Check(c.name, &owner_), nullptr);
        EXPECT_EQ(Problems(), c.problems);
    }
    // Both spellings of walk.kin count, so an animation named twice is added twice, and the name
    // keeps the spelling it was given.
    ASSERT_EQ(mesh->GetAnimationCount(), 2u);
    EXPECT_NE(std::string(mesh->GetAnimations()[1].name.View()).find("Walk.KIN"), std::string::npos);

    // Named for an object that loaded nothing: 143, as a plain error without an owner.
    MeshData empty;
    ErrorHandler::Instance()->Clear();
    EXPECT_FALSE(empty.LoadAnimation(Vex::PString("anims/walk.kin")));
    EXPECT_EQ(Problems(), (std::vector<std::string>{"3:[143]"}));
    EXPECT_EQ(empty.GetAnimationCount(), 0u);
}

// The owner of a mesh reference is a node under the config's top node, whose config gives
// the kind.
struct OwnerUnder {
    // Takes the kind schema from the data manager, so it has to be built in a test body, after
    // SetUp. The same config serves the top node and the child.
    explicit OwnerUnder(const char* kind) {
        ACSChunkRef config;
        config.MakeContainer();
        config.SetString(Names::kKind, kind);
        top.SetConfig(config);
        top.SetSchemaSoup(DataManager::Instance()->GetKindSchema());
        owner = top.CreateChildContainer(Vex::PString("default"), &top, Vex::PString("scenery"), 0, config);
        // EXPECT and not ASSERT: an ASSERT macro returns from its function in a way that a
        // constructor does not allow.
        EXPECT_NE(owner, nullptr);
        top.AddChildContainer(owner);
    }
    Container top;
    Container* owner = nullptr;
};

TEST_F(MeshChecksTest, LODMeshLevelChecks) {
    struct Case {
        const char* what;
        const char* kind;  // of the owner's parent; null: the owner has no parent
        std::vector<uint32_t> faces;
        bool attachment;
        std::vector<std::string> problems;
    };
    // The limits as the cases show them: a single level gives 200, a last level of 299 faces gives
    // 201 while 300 pass, and no attachment point gives 202. The last level counts, not the first:
    // {900, 299} warns although the near level is detailed. One level of 3 faces without a point
    // draws the three warnings at once, 202 first. The five exempt kinds and an owner without a
    // parent get none, and "Interior" shows that letter case is ignored.
    const Case cases[] = {
        {"two good levels", "scenery", {900, 300}, true, {}},
        {"one level", "scenery", {300}, true, {"2:[200]"}},
        {"last level of 299 faces", "scenery", {900, 299}, true, {"2:[201]"}},
        {"no attachment point", "scenery", {900, 300}, false, {"2:[202]"}},
        {"all three, in order", "track", {3}, false, {"2:[202]", "2:[200]", "2:[201]"}},
        {"traincar", "traincar", {3}, false, {}},
        {"bogey", "bogey", {3}, false, {}},
        {"interior", "Interior", {3}, false, {}},
        {"pantograph", "pantograph", {3}, false, {}},
        {"drivercharacter", "drivercharacter", {3}, false, {}},
        {"owner without parent", nullptr, {3}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutLod("meshes/tree.lm", c.faces, c.attachment);
        OwnerUnder node(c.kind ? c.kind : "scenery");
        Container* owner = c.kind ? node.owner : &node.top;
        ErrorHandler::Instance()->Clear();
        auto* mesh = dynamic_cast<LODMeshData*>(Check("meshes/tree.lm", owner));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(Manager().GetPreviewObject(owner), mesh);
        EXPECT_EQ(Problems(), c.problems);
        // The messages name the mesh inside the asset folder.
        for (const ValidationProblem& p : ErrorHandler::Instance()->GetProblems()) {
            const std::string text = p.text.c_str();
            // A quote straight before meshes means that the path starts inside the asset folder;
            // "asset" is that folder's name, so finding it would mean the full path was shown.
            EXPECT_NE(text.find("'meshes"), std::string::npos) << text;
            EXPECT_EQ(text.find("asset"), std::string::npos) << text;
        }
        EXPECT_EQ(mesh->GetLevelCount(), c.faces.size());
        // GetFaceCount follows the selected level: for {900, 299} it gives 299 because the check
        // left level 1 selected.
        EXPECT_EQ(mesh->GetFaceCount(), c.faces.back());  // the last level was selected
    }
}

TEST_F(MeshChecksTest, LODMeshTexturesOfEveryLevel) {
    Put("bark.bmp", "B");
    Put("meshes/bark.bmp", "B");
    Put("bark.texture.txt", "Primary=bark.bmp\r\n");
    Put("leaf.texture.txt", "Alpha=x\r\nPrimary=Gone.BMP\r\n");
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::vector<std::string>> materials;
        std::vector<uint32_t> uses;
        std::vector<std::string> problems;
    };
    // In uses, {0, 1} means that level 0 draws material 0 and level 1 draws material 1. A missing
    // image gives 144 and 205 even when only one level needs it; with a description present, only
    // 205 is left.
    const Case cases[] = {
        {"textures that are there", "tree.lm", {{"bark.bmp", "bark.texture"}}, {0, 0}, {}},
        {"texture in the mesh's folder", "meshes/tree.lm", {{"bark.bmp"}}, {0, 0}, {}},
        {"missing image", "tree.lm", {{"missing.bmp"}}, {0, 0}, {"3:[144]", "3:[205]"}},
        {"missing image of the first level only", "tree.lm", {{"missing.bmp"}, {"bark.bmp"}}, {0, 1},
         {"3:[144]", "3:[205]"}},
        // The description is had, its image is not; only the near level draws it.
        {"description without its image", "tree.lm", {{"leaf.texture"}, {}}, {0, 1}, {"3:[205]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutTexturedLod(c.name, c.materials, c.uses);
        ErrorHandler::Instance()->Clear();
        Manager().SetMeshProblem(false);
        // An owner without a parent node: no level checks.
        EXPECT_NE(dynamic_cast<LODMeshData*>(Check(c.name, &owner_)), nullptr);
        EXPECT_EQ(Problems(), c.problems);
    }
    // The texture is named inside the asset, with the mesh.
    ErrorHandler::Instance()->Clear();
    PutTexturedLod("meshes/tree.lm", {{"missing.bmp"}}, {0, 0});
    ASSERT_NE(Check("meshes/tree.lm", &owner_), nullptr);
    ASSERT_EQ(Problems(), (std::vector<std::string>{"3:[144]", "3:[205]"}));
    // The first problem is 144, and its text is expected with a backslash although the file was
    // named with a slash.
    const std::string text = ErrorHandler::Instance()->GetProblems()[0].text.c_str();
    EXPECT_NE(text.find("'meshes\\missing.bmp'"), std::string::npos) << text;
    EXPECT_NE(text.find("tree.lm"), std::string::npos) << text;
}

TEST_F(MeshChecksTest, LODMeshDescriptions) {
    PutMesh("near.im");
    PutMesh("far.im");
    PutMesh("bare.im", {"missing.bmp"});
    struct Case {
        const char* what;
        const char* description;
        bool loads;
        std::vector<std::string> problems;
    };
    // A wrong version and a missing level mesh both give 132 and not 131, as the description file
    // itself is found. A missing texture in a level mesh is reported but does not stop the load.
    const Case cases[] = {
        // No level checks for the text form: one level and no attachment point pass.
        {"one level", "version 1\nmesh 0 { name near.im }\n", true, {}},
        {"two levels", "version 1\nmesh 0 { name near.im }\nmesh 50 { name far.im }\n", true, {}},
        {"level mesh with a missing texture", "version 1\nmesh 0 { name near.im }\nmesh 50 { name bare.im }\n", true,
         {"3:[144]", "3:[205]"}},
        {"version 2", "version 2\nmesh 0 { name near.im }\n", false, {"3:[132]"}},
        {"level mesh missing", "version 1\nmesh 0 { name gone.im }\n", false, {"3:[132]"}},
    };
    // Under scenery a binary LOD file with one small level would draw warnings, so this owner
    // shows that the text form is exempt.
    OwnerUnder node("scenery");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("tree.lm.txt", c.description);
        ErrorHandler::Instance()->Clear();
        Manager().SetMeshProblem(false);
        PreviewObject* preview = Check("tree.lm.txt", node.owner);
        EXPECT_EQ(dynamic_cast<LODMeshData*>(preview) != nullptr, c.loads);
        EXPECT_EQ(Manager().GetMeshProblem(), !c.loads);
        EXPECT_EQ(Problems(), c.problems);
    }
    // Any other text file is not a mesh.
    ErrorHandler::Instance()->Clear();
    EXPECT_EQ(Check("notes.txt", node.owner), nullptr);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(MeshChecksTest, LoadFromAWorkerRunsOnTheMainThread) {
    PutMesh("body.im");
    PutLod("tree.lm", {300}, true);
    Put("walk.kin", "K");
    MeshData mesh;
    LODMeshData lod;  // its own load callback runs there too
    // The cast gives both list elements one type, which the braces need.
    for (MeshData* object : {&mesh, static_cast<MeshData*>(&lod)}) {
        const char* name = object == &mesh ? "body.im" : "tree.lm";
        SCOPED_TRACE(name);
        // Set last by the worker. The main thread keeps running queued calls until then; if it
        // joined at once, the worker would wait for a load that no one runs.
        std::atomic<bool> done{false};
        bool loaded = false, animated = false;
        std::thread worker([&] {
            loaded = object->Load(Vex::PString(name), nullptr);
            animated = object->LoadAnimation(Vex::PString("walk.kin"));
            done = true;
        });
        while (!done) RunOneWorkerCall(0);
        worker.join();
        // loaded and animated are plain bools written by the worker, so they are read only after
        // join.
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(animated);
        EXPECT_EQ(object->GetLoadThread(), Vex::Thread::GetCurrentThreadId());
        EXPECT_NE(object->FindByName("a.front"), nullptr);
    }
    EXPECT_NE(lod.GetLODInstance(), nullptr);
}

} // namespace
} // namespace KexLib
