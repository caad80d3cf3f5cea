// "validate <KUID>" end to end on assets with meshes: the program loads each mesh of the
// mesh table through its mesh resource types and prints what the mesh checks found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/korval_root.h"
#include "vex/testing/qofr_fixture.h"

namespace {

using namespace Vex::testing;

// Building the string from a range keeps zero bytes, which a conversion through a C string would
// cut off at the first one.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A LOD mesh of levels with the given face counts, with the attachment point "a.front" when
// asked and its material naming the texture when one is given.
std::string LodMesh(const std::vector<uint32_t>& faces, bool attachment, const std::string& texture = {}) {
    // The face counts are the levels in order: {900, 300} gives two levels, the last with 300
    // faces. An empty texture name leaves the material without textures, so no texture file is
    // needed beside the mesh.
    LodFixture f;
    if (!texture.empty()) f.materials[0].textures.push_back({0, texture, 1.0f});
    for (size_t i = 0; i < faces.size(); ++i) {
        LodLevelFixture level = LodTriangleLevel(100.0f * static_cast<float>(i));
        // This is a reference into the local level, so the indices must be replaced before the
        // level is pushed into the fixture.
        std::vector<uint16_t>& indices = level.parts[0].geom.indices;
        indices.clear();
        // Every face repeats the triangle 0, 1, 2, because the checks under test depend on the
        // number of faces and not on their shape. A count of 299 gives 897 indices, and no index
        // exceeds 2 however many faces are asked for.
        for (uint32_t face = 0; face < faces[i]; ++face) indices.insert(indices.end(), {0, 1, 2});
        f.levels.push_back(level);
    }
    // No animation is added here, so a mesh built without the point has neither of the two things
    // that check [202] looks for.
    if (attachment) f.points.push_back({"a.front"});
    return Text(LodMeshFile(f));
}

// A one-triangle indexed mesh whose material names the texture, when one is given.
std::string IndexedMesh(const std::string& texture = {}) {
    // The writer is used in file order: container, info, then the chunk with material and
    // geometry. Finish comes last and hands over the bytes.
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 103, 1);
    MatlFixture material;
    if (!texture.empty()) material.textures.push_back({0, texture, 1.0f});
    WriteChunk(w, material, GeomFixture::Triangle());
    return Text(w.Finish());
}

// The name is relative to the asset's folder and may include a subfolder, as in "meshes/tree.lm".
struct File {
    std::string name, bytes;
};

// The kind and build go into the asset's config, since both can change the outcome for the same
// mesh. The wanted and unwanted texts are searched for as parts of the output, so a row may leave
// out what it does not pin down, such as a full path.
struct Case {
    const char* what;
    const char* kind;
    const char* build;
    const char* mesh;          // the mesh table's one mesh
    std::vector<File> files;   // beside the config
    std::vector<std::string> want;
    std::vector<std::string> never;
};

// An entry that starts with "!" counts as a warning and one that starts with "-" as an error,
// which the summary lines confirm.
TEST(ValidateMeshes, PrintsTheMeshChecksOfTheAsset) {
    // This mesh sits just on the passing side of the LOD checks: two levels, a last level of
    // exactly 300 faces and one attachment point. The failing rows each change one of these.
    const std::string good = LodMesh({900, 300}, true);
    // The description only names its level meshes, so a row that uses it must supply near.im and
    // far.im as files too.
    const std::string twoLevels = "version 1\nmesh 0 { name near.im }\nmesh 50 { name far.im }\n";
    // The traincar row has one level, three faces and no attachment point, which would raise
    // [200], [201] and [202] for scenery, yet none may appear. A missing texture costs two errors,
    // [144] for the texture and [205]. The .pm rows differ only in build: 3.0 makes [122] an
    // error, 2.8 a warning, and the 2.8 summary is cut short to leave the number of warnings open.
    const std::vector<Case> cases = {
        {"good LOD mesh", "scenery", "3.0", "tree.lm", {{"tree.lm", good}}, {"OK (0 Errors, 0 Warnings)"}, {" : ["}},
        {"one level", "scenery", "3.0", "tree.lm", {{"tree.lm", LodMesh({300}, true)}},
         {"! <kuid:123:45> : [200] LOD mesh 'tree.lm' has a single level", "OK (0 Errors, 1 Warnings)"}, {"[201]", "[202]"}},
        {"last level of 299 faces", "scenery", "3.0", "tree.lm", {{"tree.lm", LodMesh({900, 299}, true)}},
         {"! <kuid:123:45> : [201] The last level of LOD mesh 'tree.lm' has fewer than 300 faces",
          "OK (0 Errors, 1 Warnings)"},
         {"[200]", "[202]"}},
        {"no attachments or animations", "scenery", "3.0", "meshes/tree.lm",
         {{"meshes/tree.lm", LodMesh({900, 300}, false)}},
         {"! <kuid:123:45> : [202] LOD mesh 'meshes\\tree.lm' has neither attachment points nor animations",
          "OK (0 Errors, 1 Warnings)"},
         {"[200]", "[201]"}},
        {"traincar", "traincar", "3.0", "tree.lm", {{"tree.lm", LodMesh({3}, false)}}, {"OK (0 Errors, 0 Warnings)"},
         {"[200]", "[201]", "[202]"}},
        {"LOD description", "scenery", "3.0", "tree.lm.txt",
         {{"tree.lm.txt", twoLevels}, {"near.im", IndexedMesh()}, {"far.im", IndexedMesh()}}, {"OK (0 Errors, 0 Warnings)"},
         {" : ["}},
        {"LOD description of version 2", "scenery", "3.0", "tree.lm.txt",
         {{"tree.lm.txt", "version 2\nmesh 0 { name near.im }\n"}, {"near.im", IndexedMesh()}},
         {"- <kuid:123:45> : [132] Mesh '", "tree.lm.txt' did not load", "OK (1 Errors, 0 Warnings)"}, {"[200]"}},
        {"good indexed mesh", "scenery", "3.0", "box.im", {{"box.im", IndexedMesh()}}, {"OK (0 Errors, 0 Warnings)"},
         {" : ["}},
        {"indexed mesh that is not one", "scenery", "3.0", "box.im", {{"box.im", "not a mesh"}},
         {"- <kuid:123:45> : [132] Mesh '", "box.im' did not load", "OK (1 Errors, 0 Warnings)"}, {}},
        {"missing texture", "scenery", "3.0", "box.im", {{"box.im", IndexedMesh("missing.bmp")}},
         {"- <kuid:123:45> : [144] Texture 'missing.bmp' of mesh", "- <kuid:123:45> : [205]"}, {}},
        {"LOD mesh with a missing texture", "scenery", "3.0", "tree.lm",
         {{"tree.lm", LodMesh({900, 300}, true, "missing.bmp")}},
         {"- <kuid:123:45> : [144] Texture 'missing.bmp' of mesh", "- <kuid:123:45> : [205]", "OK (2 Errors, 0 Warnings)"},
         {}},
        {"LOD mesh with its texture", "scenery", "3.0", "tree.lm",
         {{"tree.lm", LodMesh({900, 300}, true, "bark.bmp")}, {"bark.bmp", "B"}}, {"OK (0 Errors, 0 Warnings)"},
         {" : ["}},
        {"progressive mesh, 3.0", "scenery", "3.0", "hull.pm", {{"hull.pm", "x"}},
         {"- <kuid:123:45> : [122] A progressive mesh (.pm) is named", "OK (1 Errors, 0 Warnings)"}, {}},
        {"progressive mesh, 2.8", "scenery", "2.8", "hull.pm", {{"hull.pm", "x"}},
         {"! <kuid:123:45> : [122] A progressive mesh (.pm) is named", "OK (0 Errors, "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root per row keeps the files of one row from satisfying the next and lets the kind
        // be appended just once to a fresh schema.
        KorvalRoot root;
        // The fixture data folder adds a close-up kind to the default schema.
        root.WriteFile("bin/KexData/kind.txt", root.ReadFile("bin/KexData/kind.txt") +
                                                  "traincar\n{\n  top-level                             1\n  inherit\n  {\n"
                                                  "    base-asset                          1\n"
                                                  "    mesh-asset                          1\n  }\n}\n");
        // The mesh name is written into the config exactly as the row gives it, so it must match a
        // file name below unless the row wants a load failure.
        root.WriteFile("local/hash-7B/box/config.txt",
                       std::string("kuid <kuid:123:45>\nkind \"") + c.kind + "\"\nusername \"Box\"\nkorval-build " + c.build +
                           "\nmesh-table {\n default {\n  mesh \"" + c.mesh + "\"\n }\n}\n");
        // All files must be there before the run, as the program reads them from the asset's
        // folder.
        for (const File& f : c.files) root.WriteFile("local/hash-7B/box/" + f.name, f.bytes);
        const auto run = root.Run({"validate", "<kuid:123:45>"});
        // The exit status is 0 even in rows that expect errors: findings about the asset show in
        // the printed entries and the summary, not in the status.
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The whole output is added to the failure message, since a missing entry alone would not
        // tell what was printed instead.
        for (const std::string& line : c.want) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        for (const std::string& text : c.never) EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

} // namespace
