// The install commands end to end: a package made by "createcdp" in one content root is
// installed by "installcdp" into another, where "status" and "printconfig" see the asset and
// its files are byte for byte the same; "installfrompath" installs each config folder of a
// tree once, leaving it open for edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/korval_root.h"

namespace {

const char* const kTag = "<kuid:123:45>";
const char* const kLocal = "local/hash-7B/box";
const std::string kSkin("\0\x01\x02\xff tga \r\n", 11);

// The folder below `top` (relative to the root) that holds the file name, or "".
std::string FolderHolding(const KorvalRoot& root, const std::string& top, const std::string& name) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root.Path(top), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == name)
            return std::filesystem::relative(it->path().parent_path(), root.Root()).string();
    }
    return "";
}

bool Mentions(const std::string& text, const std::string& key, const std::string& sentence) {
    return text.find(key) != std::string::npos || text.find(sentence) != std::string::npos;
}

} // namespace

TEST(InstallCommands, APackageMadeInOneRootInstallsIntoAnother) {
    KorvalRoot source;
    source.WriteFile(std::string(kLocal) + "/config.txt",
                     "kuid <kuid:123:45>\nkind \"scenery\"\nusername \"Box\"\nkorval-build 3.0\n");
    source.WriteFile(std::string(kLocal) + "/box.im", std::string(5000, 'm') + "end");
    source.WriteFile(std::string(kLocal) + "/textures/skin.tga", kSkin);
    const std::string package = source.Path("box.cdp");
    const auto made = source.Run({"createcdp", package, kTag});
    ASSERT_EQ(made.status, 0) << made.out << made.err;

    KorvalRoot target;
    const auto installed = target.Run({"installcdp", package});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const std::string folder = FolderHolding(target, "local", "box.im");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(target.ReadFile(folder + "/box.im"), std::string(5000, 'm') + "end");
    EXPECT_EQ(target.ReadFile(folder + "/textures/skin.tga"), kSkin);
    EXPECT_TRUE(target.Exists(folder + "/config.chump"));
    EXPECT_FALSE(target.Exists("editing") && !FolderHolding(target, "editing", "box.im").empty());

    const auto status = target.Run({"status", kTag});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_NE(status.out.find(std::string("+ ") + kTag + " : e"), std::string::npos) << status.out;
    const auto config = target.Run({"printconfig", kTag});
    EXPECT_EQ(config.status, 0) << config.err;
    EXPECT_NE(config.out.find("Box"), std::string::npos) << config.out;
    EXPECT_NE(config.out.find("scenery"), std::string::npos) << config.out;

    // Installed again over the installed asset: the content becomes its working copy.
    const auto again = target.Run({"installcdp", package});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    const std::string editing = FolderHolding(target, "editing", "box.im");
    ASSERT_FALSE(editing.empty());
    EXPECT_TRUE(target.Exists(editing + "/config.txt"));
    EXPECT_EQ(target.ReadFile(editing + "/textures/skin.tga"), kSkin);

    // Not a package: nothing installed, the header entry, -1.
    target.WriteFile("junk.cdp", "nothing here");
    const auto junk = target.Run({"installcdp", target.Path("junk.cdp")});
    EXPECT_EQ(junk.status, 255);
    EXPECT_TRUE(Mentions(junk.out + junk.err, "$qdb_unreadable_cdp", "junk.cdp")) << junk.out << junk.err;
}

TEST(InstallCommands, InstallFromPathTakesEachConfigFolderOnce) {
    KorvalRoot root;
    auto config = [](const char* tag) {
        return std::string("kuid ") + tag + "\nkind \"scenery\"\nusername \"T\"\nkorval-build 3.0\n";
    };
    root.WriteFile("import/a/config.txt", config("<kuid:123:1>"));
    root.WriteFile("import/a/mesh.im", "a");
    root.WriteFile("import/a/inner/config.txt", config("<kuid:123:2>"));
    root.WriteFile("import/b/c/config.txt", config("<kuid:123:3>"));
    root.WriteFile("import/b/c/mesh.im", "c");

    const auto run = root.Run({"installfrompath", root.Path("import")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* tag : {"<kuid:123:1>", "<kuid:123:3>"}) {
        const auto status = root.Run({"status", tag});
        EXPECT_NE(status.out.find(std::string("+ ") + tag + " : E"), std::string::npos) << tag << status.out;
    }
    EXPECT_NE(root.Run({"status", "<kuid:123:2>"}).status, 0);
    EXPECT_EQ(root.Run({"printconfig", "<kuid:123:3>"}).status, 0);

    // A tree without any config folder, a missing path and the working folders are refused.
    root.WriteFile("empty/x/readme.txt", "no config");
    EXPECT_EQ(root.Run({"installfrompath", root.Path("empty")}).status, 255);
    const auto missing = root.Run({"installfrompath", root.Path("nowhere")});
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.out.find("Invalid input path."), std::string::npos) << missing.out;
    const std::string editing = FolderHolding(root, "editing", "mesh.im");
    ASSERT_FALSE(editing.empty());
    const auto inside = root.Run({"installfrompath", root.Path(editing)});
    EXPECT_EQ(inside.status, 255);
    EXPECT_NE(inside.out.find("Invalid input path."), std::string::npos) << inside.out;
    EXPECT_EQ(root.ReadFile(editing + "/mesh.im"), "a");
}
