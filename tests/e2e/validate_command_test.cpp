// "validate <KUID>" end to end: the content library's checks of an installed asset, printed
// with the asset as each entry's context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/korval_root.h"
#include "vex/testing/qofr_fixture.h"

namespace {

using Vex::testing::GeomFixture;

struct Case {
    const char* name;
    const char* extraConfig;        // lines after kuid, kind, username and build
    bool withMesh;                  // a good one-triangle "box.im" beside the config
    const char* otherFile;          // a further file of the asset, or null
    std::vector<std::string> want;  // lines the output must hold
    std::vector<std::string> never; // texts it must not hold
};

TEST(ValidateCommand, PrintsTheChecksOfTheAssetWithItsKuid) {
    const std::vector<Case> cases = {
        {"clean", "", false, nullptr, {"OK (0 Errors, 0 Warnings)"}, {" : ["}},
        {"good mesh", "mesh-table {\n default {\n  mesh \"box.im\"\n }\n}\n", true, nullptr,
         {"OK (0 Errors, 0 Warnings)"}, {"[131]", "[132]"}},
        {"unknown tag", "bogus-tag 1\n", false, nullptr,
         {"- <kuid:123:45> : [107] Unknown tag or container 'bogus-tag' in 'scenery'", "OK (1 Errors, 0 Warnings)"},
         {}},
        {"missing mesh", "mesh-table {\n default {\n  mesh \"missing.im\"\n }\n}\n", false, nullptr,
         {"- <kuid:123:45> : [131] No mesh resource named", "missing.im'"}, {}},
        // The files phase: a compiled texture with no description beside it.
        {"texture without description", "", false, "wall.texture", {"- <kuid:123:45> : [186]", "OK (1 Errors, 0 Warnings)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KorvalRoot root;
        root.WriteFile("local/hash-7B/box/config.txt", std::string("kuid <kuid:123:45>\nkind \"scenery\"\nusername \"Box\"\n"
                                                               "korval-build 3.0\n") +
                                                       c.extraConfig);
        if (c.otherFile) root.WriteFile(std::string("local/hash-7B/box/") + c.otherFile, "bytes");
        if (c.withMesh) {
            const std::vector<uint8_t> mesh = Vex::testing::IndexedMeshFile({GeomFixture::Triangle()});
            root.WriteFile("local/hash-7B/box/box.im", std::string(mesh.begin(), mesh.end()));
        }
        const auto run = root.Run({"validate", "<kuid:123:45>"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        for (const std::string& line : c.want) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        for (const std::string& text : c.never) EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

} // namespace
