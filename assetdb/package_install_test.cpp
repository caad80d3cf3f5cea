/*
 * These tests build package soups in memory, save them as files, install them, and then compare
 * the log, the asset index and the files on disk with what is expected. Entry makes one asset,
 * Package wraps the assets with a contents table, Save writes the file, and InstallPackageFile or
 * a narrower function runs on it. Expected messages are written as severity and text key, so their
 * order and number are checked too. The index, the dependency table and the config cache are
 * shared by the whole process, so the fixture clears them around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/asset_editing.h"
#include "assetdb/folders/folder_test_fixture.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/package_install.h"
#include "assetdb/packages/content_checksum.h"
#include "assetdb/packages/package_test_fixture.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_refresh.h"
#include "assetdb/tables/dependency_table.h"
#include "core/soup/db_tags.h"
#include "core/soup/kuid_collection.h"
#include "core/soup/soup_file.h"
#include "vex/testing/temp_folder.h"

namespace {

using Tree = std::map<std::string, std::string>;

// Joins severity and text, as in "3 $qdb_failed_install", so that one vector comparison checks
// kind, wording, order and count together. Other parts of a message are not compared.
std::vector<std::string> Texts(const ResultsLog& log) {
    std::vector<std::string> out;
    for (size_t i = 0; i < log.GetMessageCount(); ++i)
        out.push_back(std::to_string(log.GetMessage(i).severity) + " " + log.GetMessage(i).text);
    return out;
}

// The size comes from the string and not from a terminator, so bytes with zeros in them keep their
// full length.
ACSChunkRef RawChunk(const std::string& bytes) {
    return CreateTagChunk(kChunkRaw, MakeRawDataCopy(static_cast<int32_t>(bytes.size()), bytes.data()));
}

void AddFile(ACSChunkRef& folder, const char* name, const std::string& bytes) {
    ACSChunkRef file = RawChunk(bytes);
    folder.SetChild(Vex::PString(name), file);
}

// A stored-form entry of a scenery asset with a mesh and a texture in a sub-folder.
ACSChunkRef Entry(const KUID& kuid, const std::string& mesh = "mesh bytes") {
    // A null KUID leaves the "kuid" child out altogether, which is how
    // FailedEntriesAreLoggedAndTheLoopGoesOn gets an entry without an identity.
    ACSChunkRef entry, files, sub;
    if (!kuid.IsNull()) entry.SetKUID(Vex::PString("kuid"), kuid);
    // The capital is deliberate test data: a committed or extracted config must hold "scenery", so
    // the lowering shows.
    entry.SetString(Vex::PString("kind"), "Scenery");
    entry.SetString(Vex::PString("username"), "Box");
    entry.SetString(Vex::PString("compression"), "");
    AddFile(files, "box.im", mesh);
    // The length 6 is needed because the first byte is zero; built from the bare literal, the
    // string would end there and be empty.
    AddFile(sub, "skin.tga", std::string("\0\x01\x02tga", 6));
    files.SetChild(Vex::PString("textures"), sub);
    entry.SetChild(Vex::PString("files"), files);
    return entry;
}

// A package soup over the given "assets" children, its contents table as long as they are.
ACSChunkRef Package(std::vector<std::pair<std::string, ACSChunkRef>> children) {
    // The vector keeps the order of the entries, which the log comparisons rely on. The contents
    // table is numbered "0", "1" and so on, with KUIDs 1:1, 1:2 that have nothing to do with the
    // entries, so these tests depend on the table's length and not on its values.
    ACSChunkRef soup, assets, contents;
    assets.MakeContainer();
    contents.MakeContainer();
    int n = 0;
    for (auto& [name, chunk] : children) {
        assets.SetChild(Vex::PString(name.c_str()), chunk);
        contents.SetKUID(Vex::PString(std::to_string(n).c_str()), KUID(1, n + 1));
        ++n;
    }
    soup.SetChild(Vex::PString("assets"), assets);
    soup.SetChild(Vex::PString("contents-table"), contents);
    soup.SetString(Vex::PString("kind"), "archive");
    soup.SetInt(Vex::PString("package-version"), 1);
    return soup;
}

// Record paths are written with "\" and the fixture's paths with "/", so both are brought to one
// form before they are cut or compared.
std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Each test gets a fresh object, hence its own content root and package folder, but the index and
// tables outlive it. They are cleared before a test, in case something else left data in them, and
// again afterwards, while the temporary folders still exist.
class PackageInstallTest : public ::testing::Test {
public:
    void SetUp() override {
        GetAssetIndex().Clear();
        SetIndexAccess(&GetAssetIndex());
        GetDependencyTable().DeleteAll();
        ClearRecordConfigCache();
    }
    void TearDown() override {
        ClearRecordConfigCache();
        GetAssetIndex().Clear();
        GetDependencyTable().DeleteAll();
    }

    // A failed save is recorded as a test failure but the path is returned all the same. Saving
    // again under the same name reuses the file, as the header cases do with "p.cdp".
    std::string Save(const ACSChunkRef& soup, const std::string& name = "p.cdp") {
        const std::string path = packages_ / name;
        EXPECT_TRUE(SaveSoupFile(soup, nullptr, path.c_str()));
        return path;
    }
    // The folder below the content root, relative and with "/".
    std::string Relative(const std::string& absolute) const {
        const std::string slashed = Slashed(absolute);
        // The one extra character is the slash after the root: with a root "/tmp/r" of 6
        // characters, "/tmp/r/local/box" is cut at 7 and gives "local/box". The path must lie
        // below the root. This isn't checked, and a path no longer than the root makes substr
        // throw.
        return slashed.substr(root_.Root().size() + 1);
    }
    // Gives the committed folder for both forms a record can have: a loose folder when localPath
    // is set, else the archive location. An empty root means that the path is used as it is;
    // otherwise it is put together from the data path, the root and the path.
    std::string LocalFolder(const QDBAssetRecord& r) const {
        Vex::PString root;
        Vex::String path;
        if (!r.localPath.empty()) r.GetLocalFolder(root, path);
        else r.GetArchiveLocation(root, path);
        return Relative(Slashed(root.IsEmpty() ? path.c_str() : (GetDataPath() + std::string("/") + root.c_str() +
                                                                   "/" + path.c_str())));
    }
    // The root is ignored here, so the path filled in by the record has to be a full one for
    // Relative to cut.
    std::string EditingFolder(const QDBAssetRecord& r) const {
        Vex::PString root;
        Vex::String path;
        r.GetEditingFolder(root, path);
        return Relative(path.c_str());
    }
    // A committed asset: its loose folder "local/<folder>" with a config and a mesh.
    QDBAssetRecord& Committed(const KUID& kuid, const std::string& folder) {
        // The folder is filled before the record is refreshed, so that the config and the mesh are
        // on disk by then.
        root_.Write("local/" + folder + "/config.txt",
                    "kuid " + std::string(kuid.ToTagText().c_str()) + "\nkind \"scenery\"\nusername \"Old\"\n");
        root_.Write("local/" + folder + "/box.im", "old mesh");
        auto record = std::make_unique<QDBAssetRecord>();
        record->kuid = kuid;
        record->localPath = ("local\\" + folder).c_str();
        // The plain pointer is taken before the move, which leaves the unique_ptr null. The index
        // owns the record from then on, so the returned reference holds only as long as the record
        // stays in the index.
        QDBAssetRecord* r = record.get();
        GetAssetIndex().AddRecord(std::move(record));
        EXPECT_TRUE(RefreshAssetRecord(*r));
        return *r;
    }

    ContentRootFixture root_;
    // Packages are kept apart from the content root, so a snapshot of the root shows what the
    // install wrote and not its source.
    Vex::Testing::TempFolder packages_{"korval-install-src"};
};

} // namespace

// Every way a header fails is its own reason; the install logs one entry and makes nothing.
TEST_F(PackageInstallTest, HeaderChecksGiveTheirOwnReasons) {
    // Each change is applied to a package that would otherwise pass, so a case tests one fault
    // alone. An empty reason means that the header must be accepted.
    struct Case {
        const char* what;
        std::function<void(ACSChunkRef&)> change;
        std::string reason;
    };
    // A missing version is refused with the same reason as version 2, not taken for 1. The short
    // table has 0 entries against 1 asset. The kind must match as a whole word, so "archives"
    // fails, but its case does not matter.
    const std::vector<Case> cases = {
        {"version 2", [](ACSChunkRef& p) { p.SetInt(Vex::PString("package-version"), 2); }, kCdpNewerVersion},
        {"version absent", [](ACSChunkRef& p) { p.RemoveChild(Vex::PString("package-version")); }, kCdpNewerVersion},
        {"short contents table",
         [](ACSChunkRef& p) { p.GetContainer(Vex::PString("contents-table")).RemoveChild(Vex::PString("0")); },
         kCdpDamaged},
        {"wrong kind", [](ACSChunkRef& p) { p.SetString(Vex::PString("kind"), "archives"); }, kCdpNotValid},
        {"kind in other case", [](ACSChunkRef& p) { p.SetString(Vex::PString("kind"), "ARCHIVE"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ACSChunkRef package = Package({{"<kuid:800:1>", Entry(KUID(800, 1))}});
        c.change(package);
        const std::string path = Save(package);
        Vex::String reason;
        ACSChunkRef loaded;
        CheckPackageHeader(reason, loaded, "", path.c_str());
        EXPECT_EQ(reason, c.reason);
        // A refused package must leave the output chunk empty and an accepted one must fill it, so
        // a caller cannot go on with a half-checked soup.
        EXPECT_EQ(loaded.IsEmpty(), !c.reason.empty());
        // The accepted case stops here because installing it would add a record, and the checks
        // below expect none.
        if (c.reason.empty()) continue;
        ResultsLog log;
        bool left = true;
        EXPECT_EQ(InstallPackageFile(path.c_str(), log, kInstallCommit, left), 0);
        EXPECT_EQ(Texts(log), std::vector<std::string>{"3 $qdb_unreadable_cdp"});
        EXPECT_EQ(GetAssetIndex().RecordCount(), 0);
    }
    // Bytes that are no soup, and a file that is not there.
    PackageTest::WriteFile(packages_ / "junk.cdp", "ACS$ not really a soup");
    for (const std::string& path : {packages_ / "junk.cdp", packages_ / "missing.cdp"}) {
        Vex::String reason;
        ACSChunkRef loaded;
        CheckPackageHeader(reason, loaded, "", path.c_str());
        EXPECT_EQ(reason, kCdpNotValid);
    }
}

// A new asset goes through its editing folder and is committed: loose folder with the files
// byte for byte and a binary config, the dsid decides the archive form, times stamped.
TEST_F(PackageInstallTest, NewAssetsAreCommittedFromTheirEditingFolder) {
    ACSChunkRef plain = Entry(KUID(800, 1));
    ACSChunkRef signed_ = Entry(KUID(800, 2));
    // The checksum is set once the entry is complete. Only this one of the two entries carries a
    // "dsid", which is what separates their committed forms below.
    SetAssetEntryDsid(signed_);
    const std::string path = Save(Package({{"<kuid:800:1>", plain}, {"<kuid:800:2>", signed_}}));

    ResultsLog log;
    // Starts as true so that the check for false shows that the install itself wrote the value.
    bool left = true;
    EXPECT_EQ(InstallPackageFile(path.c_str(), log, kInstallCommit, left), 2);
    EXPECT_FALSE(left);
    // Each asset gives two messages, the commit before the install, and the first asset is
    // finished before the second begins.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"4 $qdb_log_commit_success", "4 $qdb_installed",
                                                     "4 $qdb_log_commit_success", "4 $qdb_installed"}));
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        QDBAssetRecord* r = GetAssetIndex().FindRecord(KUID(800, id));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->editingPath.empty());
        EXPECT_NE(r->installedTime, 0u);
        EXPECT_NE(r->modifiedTime, 0u);
        EXPECT_EQ(r->name, "Box");
        // Archive form under "local" only for the entry whose checksum held.
        EXPECT_EQ(r->archiveName == Vex::PString("local"), id == 2);
        // The same file checks serve both assets, since LocalFolder finds the loose folder of
        // 800:1 and the archive folder of 800:2.
        const std::string folder = LocalFolder(*r);
        EXPECT_EQ(root_.Read(folder + "/box.im"), "mesh bytes");
        EXPECT_EQ(root_.Read(folder + "/textures/skin.tga"), std::string("\0\x01\x02tga", 6));
        EXPECT_TRUE(root_.Exists(folder + "/config.chump"));
        EXPECT_FALSE(root_.Exists(folder + "/config.txt"));
        ACSChunkRef config;
        ASSERT_TRUE(LoadConfigFromFolder(root_.Path(folder).c_str(), Vex::PString(), config));
        EXPECT_EQ(config.GetString(Vex::PString("kind")), "scenery");
        // "files" and "compression" describe how the asset travels in a package, so they must not
        // end up in the installed config.
        EXPECT_FALSE(config.HasChild(Vex::PString("files")));
        EXPECT_FALSE(config.HasChild(Vex::PString("compression")));
    }
    // The commit has to clear the working copies away; a file left here would mean an asset that
    // is still half open.
    EXPECT_EQ(root_.Snapshot("editing").size(), 0u);
}

// Entries that fail are logged each with its own key and the loop goes on; the failures
// leave no record behind, and a null KUID takes none of the user's range.
TEST_F(PackageInstallTest, FailedEntriesAreLoggedAndTheLoopGoesOn) {
    ACSChunkRef shortLzss = Entry(KUID(800, 3));
    // The files are plain bytes, so the label is untrue. Read as LZSS, the first four bytes "mesh"
    // stand where the size is declared, a value of about 1.75 billion that the few bytes after
    // them cannot fill.
    shortLzss.SetString(Vex::PString("compression"), "LZSS");
    ACSChunkRef noFiles = Entry(KUID(800, 4));
    noFiles.RemoveChild(Vex::PString("files"));
    ACSChunkRef filesAsText = Entry(KUID(800, 5));
    filesAsText.SetString(Vex::PString("files"), "box.im");
    ACSChunkRef notAContainer = RawChunk("not an entry");
    // The good entry comes last on purpose: it can only be installed if the loop survives the five
    // failures before it.
    const std::string path = Save(Package({{"<kuid:800:3>", shortLzss},
                                           {"<NULL>", Entry(KUID())},
                                           {"<kuid:800:4>", noFiles},
                                           {"<kuid:800:5>", filesAsText},
                                           {"<kuid:800:6>", notAContainer},
                                           {"<kuid:800:7>", Entry(KUID(800, 7))}}));
    ResultsLog log;
    bool left = true;
    // Only successes count here, 1 of 6. InstallFromFolderTree counts differently and includes the
    // failed folders.
    EXPECT_EQ(InstallPackageFile(path.c_str(), log, kInstallCommit, left), 1);
    // In package order: 800:3 fails to install, the entry without a KUID gives the write error,
    // 800:4, 800:5 and 800:6 fail to install, and 800:7 gives the last two messages.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"3 $qdb_failed_install", "3 $qdb_write_error",
                                                     "3 $qdb_failed_install", "3 $qdb_failed_install",
                                                     "3 $qdb_failed_install", "4 $qdb_log_commit_success",
                                                     "4 $qdb_installed"}));
    EXPECT_EQ(GetAssetIndex().RecordCount(), 1);
    ASSERT_NE(GetAssetIndex().FindRecord(KUID(800, 7)), nullptr);
    EXPECT_EQ(root_.Snapshot("editing").size(), 0u);
}

// Installing over an installed asset that is open for edit: its working copy, uncommitted
// edits included, becomes the package's content and stays open with a "config.txt"; the
// committed folder is untouched.
TEST_F(PackageInstallTest, InstallOverAnAssetOpenForEditReplacesItsWorkingCopy) {
    const KUID kuid(800, 8);
    QDBAssetRecord& r = Committed(kuid, "box");
    // Taken before the asset is opened and compared at the end, so it covers both the edit and the
    // install.
    const Tree committed = root_.Snapshot("local/box");
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, true, nullptr);
    ASSERT_TRUE(handle.IsEditing());
    const std::string editing = EditingFolder(r);
    root_.Write(editing + "/my-edit.txt", "uncommitted");
    // The handle is given up before the install, yet the asset stays open for edit: that state
    // belongs to the record and its editing folder, not to the handle.
    handle.Release();

    ACSChunkRef entry = Entry(kuid, "package mesh");
    // A config hidden among the files must not stand in for the entry's own.
    ACSChunkRef shipped = entry.GetContainer(Vex::PString("files"));
    // GetContainer hands out the entry's own container, not a copy, so the file added here becomes
    // part of the package. The name is in capitals to show that config files are recognised in any
    // case, and its KUID 1:1 would give it away if it were used.
    AddFile(shipped, "CONFIG.TXT", "kuid <kuid:1:1>\n");
    const std::string path = Save(Package({{"<kuid:800:8>", entry}}));
    ResultsLog log;
    bool left = true;
    EXPECT_EQ(InstallPackageFile(path.c_str(), log, kInstallCommit, left), 1);
    // There is no commit message although kInstallCommit is passed: an asset that was already open
    // is replaced and left for the user to commit.
    EXPECT_EQ(Texts(log), std::vector<std::string>{"4 $qdb_installed"});
    // The existing editing folder is reused, so its path is the same as before the install.
    EXPECT_EQ(EditingFolder(r), editing);
    EXPECT_FALSE(root_.Exists(editing + "/my-edit.txt"));
    EXPECT_EQ(root_.Read(editing + "/box.im"), "package mesh");
    EXPECT_FALSE(root_.Exists(editing + "/config.chump"));
    ACSChunkRef config;
    ASSERT_TRUE(LoadSoupFile(config, nullptr, root_.Path(editing + "/config.txt").c_str()));
    // The entry's own KUID 800:8 must come back, not the 1:1 from the file in capitals.
    EXPECT_EQ(config.GetKUID(Vex::PString("kuid"), KUID()), kuid);
    EXPECT_EQ(root_.Snapshot("local/box"), committed);
}

// Hostile file names and an over-long LZSS stream: nothing lands outside the asset's
// folder, and a new asset whose files fail goes with its record.
TEST_F(PackageInstallTest, HostilePackagesStayInsideTheAssetFolder) {
    Vex::Testing::TempFolder outside{"korval-install-outside"};
    ACSChunkRef entry = Entry(KUID(800, 9));
    ACSChunkRef files = entry.GetContainer(Vex::PString("files"));
    const std::string absolute = outside / "abs.txt";
    // Covers the parent folder itself, a step upwards with either separator, a path within a
    // single name, and a full path to another folder. All carry the same bytes, so a stray file
    // can be recognised later.
    for (const char* name : {"..", "../evil.txt", "..\\evil.txt", "a/b.txt", absolute.c_str()})
        AddFile(files, name, "evil");
    ACSChunkRef up;
    AddFile(up, "evil.txt", "evil");
    // The same step upwards, this time as a sub-folder with a harmless file name, so checking the
    // names of files alone would not catch it.
    files.SetChild(Vex::PString(".."), up);

    // Declares 3 bytes, expands to more.
    ACSChunkRef bomb = Entry(KUID(800, 10));
    bomb.SetString(Vex::PString("compression"), "LZSS");
    ACSChunkRef bombFiles;
    // The literal is split because a hex escape takes in all the hex digits that follow, and
    // "abcdef" would be read as part of it. The length is 5 + 8 = 13, given explicitly because of
    // the zeros.
    AddFile(bombFiles, "bomb.txt", std::string("\x03\0\0\0\x00" "abcdefgh", 13));
    bomb.SetChild(Vex::PString("files"), bombFiles);

    const std::string path = Save(Package({{"a", entry}, {"b", bomb}}));
    ResultsLog log;
    bool left = false;
    // The return value is ignored, since whether the first entry installs is left open; the test
    // fixes only where files may land.
    InstallPackageFile(path.c_str(), log, kInstallCommit, left);
    EXPECT_EQ(GetAssetIndex().FindRecord(KUID(800, 10)), nullptr);
    EXPECT_EQ(root_.Snapshot("editing").size(), 0u);
    Tree outsideTree;
    PackageTest::ReadTree(outside.Path(), "", outsideTree);
    EXPECT_TRUE(outsideTree.empty());
    // Whatever the first entry did, every file of the content root lies in an asset folder.
    for (const auto& [name, bytes] : root_.Snapshot("")) {
        EXPECT_EQ(bytes == "evil", false) << name;
    }
    // The text need only contain a key, so messages with a file name or other detail around it
    // also pass.
    for (const std::string& text : Texts(log)) EXPECT_NE(text.find("$qdb_"), std::string::npos) << text;
}

// Checks the numbering, the removal of duplicates and the place of the merged table within the
// config.
TEST(MergeKuidTable, NumbersOnFromTheHighestAndEndsLast) {
    const KUID a(1, 1), b(1, 2), c(1, 3), d(1, 4), e(1, 5);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, KUID>> table;   // empty: no table
        std::vector<std::string> names;
        std::vector<KUID> values;
    };
    // All cases add b, d, null, e, d. The null and the second d are dropped, as is b where the
    // table has it. In the first case the highest number is 7, so d and e become "8" and "9"; "x"
    // is no number and is passed over. With only "-4" the numbering begins at 0, as it does
    // without a table.
    const std::vector<Case> cases = {
        {"numbered on", {{"0", a}, {"7", b}, {"x", c}}, {"0", "7", "x", "8", "9"}, {a, b, c, d, e}},
        {"all negative", {{"-4", a}, {"name", b}}, {"-4", "name", "0", "1"}, {a, b, d, e}},
        {"no table", {}, {"0", "1", "2"}, {b, d, e}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        ACSChunkRef config, table;
        for (const auto& [name, kuid] : cs.table) table.SetKUID(Vex::PString(name), kuid);
        if (!cs.table.empty()) config.SetChild(Vex::PString("kuid-table"), table);
        // Set after the table, so the table is not the last child to begin with and the merge has
        // to move it there.
        config.SetString(Vex::PString("username"), "x");
        MergeKuidTable(config, {b, d, KUID(), e, d});
        ASSERT_EQ(config.GetChildName(config.GetChildCount() - 1), Vex::PString("kuid-table"));
        const ACSChunkRef merged = config.GetContainer(Vex::PString("kuid-table"));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < merged.GetChildCount(); ++i) names.push_back(merged.GetChildName(i).c_str());
        EXPECT_EQ(names, cs.names);
        KUIDList values;
        ReadKUIDListSoup(merged, values);
        std::vector<KUID> read;
        for (const KUID& k : values) read.push_back(k);
        EXPECT_EQ(read, cs.values);
    }
}

TEST(ExtractAssetConfig, DropsThePackageChildrenAndLowersTheKind) {
    ACSChunkRef entry = Entry(KUID(800, 11));
    entry.SetString(Vex::PString("dsid"), "1:2");
    entry.SetString(Vex::PString("folder-icon"), "x");
    entry.SetString(Vex::PString(".cache"), "x");
    // A KUID outside any table, to show that references elsewhere in the config are gathered into
    // "kuid-table". It must land at "0", so the asset's own KUID 800:11 is not put before it.
    entry.SetKUID(Vex::PString("mesh-kuid"), KUID(5, 5));
    ACSChunkRef config;
    ExtractAssetConfig(entry, config);
    for (const char* gone : {"files", "dsid", "compression", "folder-icon", ".cache"})
        EXPECT_FALSE(config.HasChild(Vex::PString(gone))) << gone;
    EXPECT_EQ(config.GetString(Vex::PString("kind")), "scenery");
    EXPECT_EQ(config.GetContainer(Vex::PString("kuid-table")).GetKUID(Vex::PString("0"), KUID()), KUID(5, 5));
    // The entry keeps its own children.
    EXPECT_TRUE(entry.HasChild(Vex::PString("files")));
    // The config is lowered on its own copy; a change reaching the entry would alter the loaded
    // package.
    EXPECT_EQ(entry.GetString(Vex::PString("kind")), "Scenery");
}

// A folder with a config is installed alone, its sub-folders unvisited; every config folder
// counts, a failed one too; the assets stay open for edit, uncommitted.
TEST_F(PackageInstallTest, FolderTreesInstallEachConfigFolderOnce) {
    // Four folders hold a config. "a" and "b/c" install, "a/inner" is hidden below "a", and
    // "b/nokuid" fails for want of a KUID.
    Vex::Testing::TempFolder tree{"korval-install-tree"};
    auto config = [](const char* tag) { return std::string("kuid ") + tag + "\nkind \"scenery\"\nusername \"T\"\n"; };
    PackageTest::WriteFile(tree / "a/config.txt", config("<kuid:810:1>"));
    PackageTest::WriteFile(tree / "a/mesh.im", "a mesh");
    PackageTest::WriteFile(tree / "a/inner/config.txt", config("<kuid:810:2>"));
    PackageTest::WriteFile(tree / "b/c/config.txt", config("<kuid:810:3>"));
    PackageTest::WriteFile(tree / "b/c/notes.doc", "left out");
    PackageTest::WriteFile(tree / "b/nokuid/config.txt", "kind \"scenery\"\n");
    PackageTest::WriteFile(tree / "loose.txt", "not a folder");

    ResultsLog log;
    bool left = true;
    // The count is 3 with the failed "b/nokuid" included, while the index below holds only 2
    // records. Without the commit flag the assets have an editing path and no local one.
    EXPECT_EQ(InstallFromFolderTree(tree.Path().c_str(), log, 0, left), 3);
    EXPECT_EQ(GetAssetIndex().FindRecord(KUID(810, 2)), nullptr);
    EXPECT_EQ(GetAssetIndex().RecordCount(), 2);
    for (int id : {1, 3}) {
        QDBAssetRecord* r = GetAssetIndex().FindRecord(KUID(810, id));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->localPath.empty());
        ASSERT_FALSE(r->editingPath.empty());
        EXPECT_TRUE(root_.Exists(EditingFolder(*r) + "/config.txt"));
    }
    // FindRecord is used unchecked here because the ASSERT in the loop has already ended the test
    // if either record is missing.
    EXPECT_EQ(root_.Read(EditingFolder(*GetAssetIndex().FindRecord(KUID(810, 1))) + "/mesh.im"), "a mesh");
    EXPECT_FALSE(root_.Exists(EditingFolder(*GetAssetIndex().FindRecord(KUID(810, 3))) + "/notes.doc"));
    // An empty path is no source at all: nothing is visited and the count is 0.
    EXPECT_EQ(InstallFromFolderTree("", log, 0, left), 0);
}

// The match ignores case, takes either separator, and goes by whole folder names directly below
// the data path. So "localx" and "import/local" are outside, and so is the data path itself, which
// only contains the working folders.
TEST_F(PackageInstallTest, WorkingFoldersAreNoInstallSource) {
    const std::string root = GetDataPath();
    for (const auto& [path, inside] : std::vector<std::pair<std::string, bool>>{
             {root + "/editing", true}, {root + "/EDITING/x/", true}, {root + "\\local\\hash-01\\y", true},
             {root + "/localx", false}, {root, false}, {root + "/import/local", false}}) {
        EXPECT_EQ(IsInsideWorkingFolders(path.c_str()), inside) << path;
    }
}
