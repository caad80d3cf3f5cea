/*
 * Checks that ReadLocalFolderFacts, which walks a local folder once, gives the same signature,
 * size and script answer as the three functions that each look at the folder on their own. The
 * folders are built under a temporary data path, and one loop then compares the two ways. Since
 * agreement would also hold if both ways were wrong together, fixed values are checked afterwards
 * for the linked and the deep folder.
 */
#include "assetdb/records/record_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "assetdb/records/asset_record.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

// The one-walk facts of a local folder agree with the three separate looks at it, for the
// shapes where those looks differ: links to folders (signed, not measured), links to files
// and dangling links, empty sub-folders, and files deeper than the measured depth.
TEST(RecordFolderFacts, AgreeWithSignatureSizeAndScripts) {
    Vex::Testing::TempFolder temp("korval-facts");
    SetDataPath(temp.Path().c_str());
    // The link target lies beside the "local" folders, not inside them, so far.gs can be reached
    // from a case only through a link.
    const std::string target = temp / "elsewhere";
    ASSERT_TRUE(Vex::FileOps::Md(target));
    std::ofstream(target + "/far.gs") << "far away";

    std::string deep = "local/deep";
    // With 258 levels below local/deep, the script written at the bottom lies past the measured
    // depth, while near.txt, one level down, lies within it.
    for (int i = 0; i < 258; ++i) deep += "/d";
    struct Case {
        const char* folder;
        void (*make)(const std::string& folder, const std::string& target);
    } cases[] = {
        {"local/empty", [](const std::string&, const std::string&) {}},
        {"local/plain",
         [](const std::string& f, const std::string&) {
             std::ofstream(f + "/config.txt") << "kind \"scenery\"\n";
             std::ofstream(f + "/body.im") << "mesh";
         }},
        {"local/nested",
         [](const std::string& f, const std::string&) {
             Vex::FileOps::Md(f + "/a/b");
             Vex::FileOps::Md(f + "/empty");
             std::ofstream(f + "/a/one.txt") << "12345";
             std::ofstream(f + "/a/b/two.GSE") << "123";
         }},
        {"local/links",
         [](const std::string& f, const std::string& t) {
             std::ofstream(f + "/real.txt") << "12";
             ASSERT_EQ(::symlink(t.c_str(), (f + "/folder-link").c_str()), 0);
             ASSERT_EQ(::symlink((t + "/far.gs").c_str(), (f + "/file-link.gs").c_str()), 0);
             ASSERT_EQ(::symlink((t + "/none").c_str(), (f + "/dangling").c_str()), 0);
         }},
        {"local/folder-link-only",
         [](const std::string& f, const std::string& t) {
             ASSERT_EQ(::symlink(t.c_str(), (f + "/in").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Vex::FileOps::Md(temp / c.folder));
        c.make(temp / c.folder, target);
    }
    ASSERT_TRUE(Vex::FileOps::Md(temp / deep));
    std::ofstream(temp / (deep + "/past-the-depth.gs")) << "not measured";
    std::ofstream(temp / "local/deep/d/near.txt") << "123";

    std::vector<std::string> folders;
    for (const Case& c : cases) folders.push_back(c.folder);
    folders.push_back("local/deep");
    for (const std::string& folder : folders) {
        QDBAssetRecord r;
        r.localPath = folder;
        Vex::PString root;
        Vex::String path;
        // FolderHasScripts takes a root and a path where the other calls take the record, so the
        // location is worked out here.
        r.GetLocalFolder(root, path);
        RecordFolderFacts facts;
        ASSERT_TRUE(ReadLocalFolderFacts(r, facts)) << folder;
        EXPECT_EQ(facts.signature, RecordFolderSignature(r)) << folder;
        EXPECT_EQ(facts.size, r.MeasureSize()) << folder;
        EXPECT_EQ(facts.hasScripts, QDBAssetRecord::FolderHasScripts(root, path.c_str())) << folder;
    }

    // The cases really differ where the looks differ.
    QDBAssetRecord links;
    links.localPath = "local/links";
    RecordFolderFacts facts;
    ASSERT_TRUE(ReadLocalFolderFacts(links, facts));
    // The file, and the two links to files (a link's size is that of the path it holds).
    const size_t linkSizes = (target + "/far.gs").size() + (target + "/none").size();
    // The 2 is the length of real.txt; folder-link adds nothing to the sum.
    EXPECT_EQ(facts.size, 2 + static_cast<int32_t>(linkSizes));
    EXPECT_TRUE(facts.hasScripts);
    QDBAssetRecord deepRecord;
    deepRecord.localPath = "local/deep";
    ASSERT_TRUE(ReadLocalFolderFacts(deepRecord, facts));
    EXPECT_FALSE(facts.hasScripts);
    // Just the 3 bytes of near.txt count.
    EXPECT_EQ(facts.size, 3);

    QDBAssetRecord archived;
    archived.archivePath = "b";
    // A record with an archive path but no local path has no local folder to walk, so the call
    // reports false and the caller must get its facts another way.
    EXPECT_FALSE(ReadLocalFolderFacts(archived, facts));
    // The data path outlives this test, so it is emptied again.
    SetDataPath("");
}

} // namespace
