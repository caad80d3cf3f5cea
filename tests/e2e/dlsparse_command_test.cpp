// "dlsparse" end to end: a package of two assets (the first listed twice) is installed,
// committed, reported and exported beside the package as one CDP and one thumbnail per
// asset; a config-named picture that does not exist keeps the package's thumbnail away, a
// name that climbs out of the asset folder is not followed; a package whose second asset
// fails to install leaves nothing installed and ends with -1.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"

namespace {

std::string Entry(const std::string& tag, const std::string& name, const std::string& image, bool withFiles) {
    // The entry is named by its KUID's numbers.
    const std::string entryName = "asset-" + tag.substr(6, tag.size() - 7);
    return entryName + "\n{\nkuid " + tag + "\nkind \"scenery\"\nusername \"" + name +
           "\"\nkorval-build 3.0\nthumbnails\n{\n0\n{\nimage \"" + image +
           "\"\nwidth 240\nheight 180\n}\n}\n" + (withFiles ? "files\n{\n}\n" : "") + "}\n";
}

// A package in the text form: the first asset has a line break in its name and names a
// missing "missing.jpg"; the second names "../../x.jpg".
std::string Package(bool secondInstalls, bool firstTwice) {
    std::string assets = Entry("<kuid:123:1>", "Two\nLines", "missing.jpg", true);
    if (firstTwice) {
        // Entries of one name collapse when read, so the repeat goes under its own name.
        std::string again = Entry("<kuid:123:1>", "Two\nLines", "missing.jpg", true);
        again.insert(again.find('\n'), "-again");
        assets += again;
    }
    assets += Entry("<kuid:123:2>", "Plain", "../../x.jpg", secondInstalls);
    std::string table = "contents-table\n{\n0 <kuid:123:1>\n1 <kuid:123:2>\n";
    if (firstTwice) table += "2 <kuid:123:1>\n";
    return "kind \"archive\"\npackage-version 1\n" + table + "}\nassets\n{\n" + assets +
           "}\nthumbnail \"PACKAGE-THUMB\"\n";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

TEST(DlsParseCommand, InstallsReportsAndExportsEachAssetOnce) {
    KorvalRoot root;
    root.WriteFile("x.jpg", "OUTSIDE");
    root.WriteFile("out/pkg.txt", Package(true, true));
    const auto run = root.Run({"dlsparse", root.Path("out/pkg.txt")});
    const std::string all = run.out + run.err;
    ASSERT_EQ(run.status, 0) << all;

    // The duplicate is processed once; the pair CR LF of the name is one escaped break.
    EXPECT_EQ(Count(run.out, "+ <kuid:123:1> : e"), 1u) << all;
    EXPECT_EQ(Count(run.out, "+ <kuid:123:2> : e"), 1u) << all;
    EXPECT_NE(all.find("Name: Two\\nLines"), std::string::npos) << all;
    EXPECT_EQ(all.find("Name: Two\\n\\nLines"), std::string::npos) << all;
    EXPECT_NE(all.find("Dependencies: "), std::string::npos) << all;
    EXPECT_NE(all.find("kind: scenery"), std::string::npos) << all;
    EXPECT_NE(all.find("alias-kuid: <NULL>"), std::string::npos) << all;

    EXPECT_TRUE(root.Exists("out/kuid 123 1.cdp"));
    EXPECT_TRUE(root.Exists("out/kuid 123 2.cdp"));
    // The missing ".jpg" candidate keeps the package's thumbnail from being written.
    EXPECT_FALSE(root.Exists("out/kuid 123 1.jpg"));
    // The climbing name forms no candidate: the package's thumbnail, not the outside file.
    ASSERT_TRUE(root.Exists("out/kuid 123 2.jpg"));
    EXPECT_EQ(root.ReadFile("out/kuid 123 2.jpg").rfind("PACKAGE-THUMB", 0), 0u);

    // Both assets stay installed and committed.
    for (const char* tag : {"<kuid:123:1>", "<kuid:123:2>"}) {
        const auto status = root.Run({"status", tag});
        EXPECT_NE(status.out.find(std::string("+ ") + tag + " : eI"), std::string::npos) << status.out;
    }

    // A one-asset export installs again on its own.
    KorvalRoot other;
    const auto again = other.Run({"installcdp", root.Path("out/kuid 123 2.cdp")});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(other.Run({"status", "<kuid:123:2>"}).status, 0);
}

TEST(DlsParseCommand, AFailedInstallRevertsEveryInstalledAsset) {
    KorvalRoot root;
    root.WriteFile("out/pkg.txt", Package(false, false));
    const auto run = root.Run({"dlsparse", root.Path("out/pkg.txt")});
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("Aborted processing"), std::string::npos) << run.out << run.err;
    EXPECT_NE(root.Run({"status", "<kuid:123:1>"}).status, 0);
    EXPECT_FALSE(root.Exists("out/kuid 123 1.cdp"));

    // Not a package: the header entry and -1.
    root.WriteFile("junk.cdp", "nothing here");
    const auto junk = root.Run({"dlsparse", root.Path("junk.cdp")});
    EXPECT_EQ(junk.status, 255);
    const std::string said = junk.out + junk.err;
    EXPECT_TRUE(said.find("$qdb_unreadable_cdp") != std::string::npos || said.find("junk.cdp") != std::string::npos)
        << said;
}
