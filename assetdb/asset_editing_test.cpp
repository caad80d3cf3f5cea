/*
 * Runs opening, committing, reverting, creating and deleting of assets on files in a fixture's
 * content root, then checks folders, record fields and log entries. A test seeds an asset through
 * Committed or CreateAsset, opens a handle, alters the working copy by its absolute path and runs
 * the operation, with FileFaults in an inner scope where a file operation has to fail. The asset
 * index, dependency table and config cache are shared by the whole process, so the fixture empties
 * them around each test; the database log is not emptied, so tests count lines per KUID.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/asset_editing.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/folders/asset_folders.h"
#include "assetdb/folders/folder_test_fixture.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_refresh.h"
#include "assetdb/tables/dependency_table.h"
#include "vex/base/file_system.h"
#include "vex/testing/file_faults.h"

using Vex::FileOps::Change;
using Vex::Testing::FileFaults;

namespace {

// Puts the severity before the text, as in "3 $qdb_commit_wrong_kuid", so that comparing one
// vector checks severity, text, order and number of entries together. The expected strings are
// bare keys, which takes for granted that no interface text replaces them.
std::vector<std::string> Texts(const ResultsLog& log) {
    std::vector<std::string> out;
    for (size_t i = 0; i < log.GetMessageCount(); ++i)
        out.push_back(std::to_string(log.GetMessage(i).severity) + " " + log.GetMessage(i).text);
    return out;
}

// An empty tag leaves the whole kuid line out rather than writing an empty one; the "no kuid"
// commit case depends on that. With "<kuid:9:9>" the first line is "kuid <kuid:9:9>".
std::string Config(const std::string& kuidTag) {
    return (kuidTag.empty() ? std::string() : "kuid " + kuidTag + "\n") + "kind \"scenery\"\nusername \"Box\"\n";
}

// Counts only severity 0 lines whose KUID matches, so lines about other assets, left by earlier
// tests in the same process, do not disturb the result.
size_t CreatedLines(const KUID& kuid) {
    size_t n = 0;
    for (const QDBLogEntry& e : QDBLog::Instance().ClosedEntries())
        // The key itself when no text table is loaded, else the sentence with the tag in it.
        if (e.kuid && *e.kuid == kuid && e.severity == 0 &&
            (e.text.find("$qdb_log_asset_created") != std::string::npos ||
             e.text.find(kuid.ToTagText().c_str()) != std::string::npos))
            ++n;
    return n;
}

// The folders are stored with "\" separators; the test writes through std::filesystem.
std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The process-wide database log takes no more lines once a test closed the database.
bool DatabaseLogTakesLines() {
    // Finds out by trying: it adds a line and looks whether the list of closed entries grew. The
    // probe has no KUID and stays in the log, but its text matches neither pattern of
    // CreatedLines.
    const size_t before = QDBLog::Instance().ClosedEntries().size();
    QDBLog::Instance().AddLine(nullptr, nullptr, "probe", 0);
    return QDBLog::Instance().ClosedEntries().size() > before;
}

class AssetEditingTest : public ::testing::Test {
public:
    void SetUp() override {
        GetAssetIndex().Clear();
        // Record look-ups go through the index access, so it must point at the index that
        // Committed fills before a test adds its first record.
        SetIndexAccess(&GetAssetIndex());
        GetDependencyTable().DeleteAll();
        ClearRecordConfigCache();
    }
    void TearDown() override {
        // Runs after the test's own handles are gone but before root_ is destroyed, so the files
        // still exist while the caches and the index are emptied.
        ClearRecordConfigCache();
        GetAssetIndex().Clear();
        GetDependencyTable().DeleteAll();
    }

    // A committed asset: its loose folder "local/<folder>" with a config and a mesh.
    QDBAssetRecord& Committed(const KUID& kuid, const std::string& folder) {
        root_.Write("local/" + folder + "/config.txt", Config(kuid.ToTagText().c_str()));
        root_.Write("local/" + folder + "/box.im", "mesh");
        auto record = std::make_unique<QDBAssetRecord>();
        record->kuid = kuid;
        // The record stores its path with a backslash, while the files above were written with
        // "/"; "box" gives "local\box" in the record and "local/box" on disk.
        record->localPath = ("local\\" + folder).c_str();
        // The pointer is taken before the move, since the unique_ptr is null afterwards. The
        // returned reference is good only as long as the index keeps the record.
        QDBAssetRecord* r = record.get();
        GetAssetIndex().AddRecord(std::move(record));
        // The refresh has to come after the files are written and the record is in the index. A
        // failure is reported but does not stop the test.
        EXPECT_TRUE(RefreshAssetRecord(*r));
        return *r;
    }

    // Gives the absolute path with "/" separators. It is read from the record at each call, so a
    // test that needs the folder after a commit, revert or deletion must keep the string
    // beforehand.
    std::string EditingFolder(const QDBAssetRecord& r) {
        Vex::PString root;
        Vex::String path;
        r.GetEditingFolder(root, path);
        return Slashed(path);
    }
    std::string LocalFolder(const QDBAssetRecord& r) {
        Vex::PString root;
        Vex::String path;
        r.GetLocalFolder(root, path);
        return Slashed(path);
    }
    void WriteAt(const std::string& absolute, const std::string& bytes) {
        // Cuts the root and the one separator behind it: with the root "/tmp/r",
        // "/tmp/r/editing/a" becomes "editing/a". The path must lie under the root, for nothing
        // checks the prefix, and substr throws when the path is shorter than the cut.
        root_.Write(absolute.substr(root_.Root().size() + 1), bytes);
    }

    // Public like the helpers, because the lambdas of the failure table reach it through an
    // AssetEditingTest reference, which a derived test class could not do with a protected member.
    ContentRootFixture root_;
};

TEST_F(AssetEditingTest, EditAndCommitMoveTheWorkingCopyIntoTheLooseFolder) {
    const KUID kuid(500, 1);
    QDBAssetRecord& r = Committed(kuid, "box");
    const std::string local = LocalFolder(r);

    ResultsLog log;
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, true, &log);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.IsEditing());
    EXPECT_EQ(Texts(log), std::vector<std::string>{"4 $qdb_log_openforedit_success"});
    const std::string editing = EditingFolder(r);
    ASSERT_FALSE(editing.empty());
    EXPECT_TRUE(Vex::FileOps::Exists(editing + "/config.txt"));
    EXPECT_TRUE(Vex::FileOps::Exists(editing + "/box.im"));

    // Opened again: the same working copy, nothing copied, nothing logged.
    WriteAt(editing + "/box.im", "changed mesh");
    QDBAssetHandle again;
    OpenAsset(again, kuid, true, &log);
    EXPECT_TRUE(again.IsEditing());
    EXPECT_EQ(EditingFolder(r), editing);
    // The log is the one from the first opening, so a count of one means that the second opening
    // added nothing.
    EXPECT_EQ(log.GetMessageCount(), 1u);
    EXPECT_EQ(root_.Read(editing.substr(root_.Root().size() + 1) + "/box.im"), "changed mesh");

    // A file that the loose folder never had shows that the commit carries over additions as well
    // as changes to existing files.
    WriteAt(editing + "/extra.txt", "new file");
    ResultsLog commitLog;
    // Starts as true so that the false expected below can only come from the commit writing to it.
    bool left = true;
    ASSERT_TRUE(QDBCommitAssetEdits(handle, 0, commitLog, left));
    EXPECT_FALSE(left);
    EXPECT_EQ(Texts(commitLog), std::vector<std::string>{"4 $qdb_log_commit_success"});
    EXPECT_FALSE(handle.IsEditing());
    EXPECT_TRUE(r.editingPath.empty());
    EXPECT_FALSE(Vex::FileOps::Exists(editing));
    EXPECT_EQ(LocalFolder(r), local);
    // The loose folder began with only a "config.txt", so the chump form of the config must come
    // from the commit, even with no flags given.
    EXPECT_TRUE(Vex::FileOps::Exists(local + "/config.chump"));
    EXPECT_TRUE(Vex::FileOps::Exists(local + "/extra.txt"));
    EXPECT_EQ(root_.Read("local/box/box.im"), "changed mesh");
    // The context names the asset.
    EXPECT_NE(commitLog.GetMessage(0).context.Get(), nullptr);
}

TEST_F(AssetEditingTest, CommitRefusesWithoutAnEditingHandleAndLeavesNoEntry) {
    const KUID kuid(500, 2);
    Committed(kuid, "box");
    QDBAssetHandle reading;
    // Opened without edit, the handle is valid but not editing, which is a different refusal from
    // that of the empty handle further down. The null log shows that opening works without one.
    OpenAsset(reading, kuid, false, nullptr);
    ASSERT_TRUE(reading.IsValid());
    ResultsLog log;
    bool left = false;
    EXPECT_FALSE(QDBCommitAssetEdits(reading, 0, log, left));
    EXPECT_FALSE(QDBCommitAssetEdits(QDBAssetHandle(), 0, log, left));
    EXPECT_EQ(log.GetMessageCount(), 0u);
}

// Each failure key of a commit, with what makes it; the folders and the record stay as they
// were, and a loose folder made for the commit goes again.
TEST_F(AssetEditingTest, FailedCommitsLeaveFoldersAndRecordAsTheyWere) {
    // Each case names one obstacle. arrange may damage the working copy or the record before the
    // commit, while faults makes file operations fail only during it; either can be left empty.
    struct Case {
        const char* name;
        bool committed;   // else a new asset that never had a loose folder
        std::function<void(AssetEditingTest&, QDBAssetRecord&, const std::string& editing)> arrange;
        const char* key;
        std::vector<Change> faults;
    };
    // The privilege case stores kPrivPermitEdit alone, which clears the commit bit. The Rename
    // fault appears for a committed and for a new asset, because only the new one needs a loose
    // folder made first, and that folder has to disappear again.
    const std::vector<Case> cases = {
        {"no permit-commit", true,
         [](AssetEditingTest&, QDBAssetRecord& r, const std::string&) { r.privilegeFlags.Store(kPrivPermitEdit); },
         "$qdb_commit_perm", {}},
        {"no config", true,
         [](AssetEditingTest& t, QDBAssetRecord&, const std::string& e) {
             t.root_.Remove(e.substr(t.root_.Root().size() + 1) + "/config.txt");
         },
         "$qdb_commit_missing_config", {}},
        {"other kuid", true,
         [](AssetEditingTest& t, QDBAssetRecord&, const std::string& e) { t.WriteAt(e + "/config.txt", Config("<kuid:9:9>")); },
         "$qdb_commit_wrong_kuid", {}},
        {"no kuid", false,
         [](AssetEditingTest& t, QDBAssetRecord&, const std::string& e) { t.WriteAt(e + "/config.txt", Config("")); },
         "$qdb_commit_wrong_kuid", {}},
        {"bad file", false,
         [](AssetEditingTest& t, QDBAssetRecord&, const std::string& e) { t.WriteAt(e + "/notes.doc", "x"); },
         "$qdb_commit_invalid_files", {}},
        {"no loose folder can be made", false, nullptr, "$qdb_commit_database_error", {Change::MakeFolder}},
        {"transform fails, committed", true, nullptr, "$qdb_commit_file_error", {Change::Rename}},
        {"transform fails, new asset", false, nullptr, "$qdb_commit_file_error", {Change::Rename}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own KUID and, if committed, its own folder, such as 600:1 with
        // "asset1", because files and records of earlier cases stay in place during the loop.
        const KUID kuid(600, ++n);
        QDBAssetHandle handle;
        if (c.committed) {
            Committed(kuid, "asset" + std::to_string(n));
            OpenAsset(handle, kuid, true, nullptr);
        } else {
            CreateAsset(handle, kuid, true, Vex::String());
        }
        ASSERT_TRUE(handle.IsEditing());
        QDBAssetRecord& r = *FindRecord(kuid);
        const std::string editing = EditingFolder(r);
        if (c.arrange) c.arrange(*this, r, editing);

        // Taken after arrange, so the damage done on purpose belongs to the expected state and
        // only changes made by the commit can show up as a difference.
        const auto before = root_.Snapshot("");
        // A copy, not a reference: r is the live record that the commit could change, and
        // comparing it with itself would prove nothing.
        const QDBAssetRecord kept = r;
        ResultsLog log;
        bool left = true;
        {
            // The faults end with this block, so the snapshots and the set-up of the next case use
            // working file operations.
            FileFaults faults;
            for (Change change : c.faults) faults.Fail(change, "");
            EXPECT_FALSE(QDBCommitAssetEdits(handle, 0, log, left));
        }
        EXPECT_FALSE(left);
        ASSERT_GE(log.GetMessageCount(), 1u);
        // Only the last entry is compared, since a refused file puts its own entry in the log
        // before the one about the commit.
        EXPECT_EQ(Texts(log).back(), std::string("3 ") + c.key);
        EXPECT_EQ(r.localPath, kept.localPath);
        EXPECT_EQ(r.editingPath, kept.editingPath);
        EXPECT_TRUE(handle.IsEditing());
        // An empty hash folder may stay; no asset folder is left in it.
        auto after = root_.Snapshot("");
        // "local/hash-" has 11 characters, so a length of 13 picks the hash folder itself with a
        // two-character suffix. Anything inside it has a longer path, stays in the map and would
        // fail the comparison.
        for (auto it = after.begin(); it != after.end();)
            it = (it->first.rfind("local/hash-", 0) == 0 && it->second == "<folder>" && it->first.size() == 13)
                     ? after.erase(it) : std::next(it);
        // The same folders leave the earlier snapshot too, because one may already have been there
        // before the commit; dropping them on one side only would make equal trees differ.
        auto trimmed = before;
        for (auto it = trimmed.begin(); it != trimmed.end();)
            it = (it->first.rfind("local/hash-", 0) == 0 && it->first.size() == 13) ? trimmed.erase(it) : std::next(it);
        EXPECT_EQ(after, trimmed);
    }
}

TEST_F(AssetEditingTest, FileCheckVisitsEveryEntryAndLogsBothFaultsOfABadlyNamedFile) {
    const KUID kuid(700, 1);
    QDBAssetHandle handle;
    CreateAsset(handle, kuid, true, Vex::String("Checked"));
    ASSERT_TRUE(handle.IsEditing());
    const std::string editing = EditingFolder(*FindRecord(kuid));
    // The files cover a bad extension at the top, a bad name, a bad extension two folders down, an
    // ignored file and an accepted one.
    WriteAt(editing + "/x.psd", "p");
    WriteAt(editing + "/.hidden", "h");
    WriteAt(editing + "/sub/deep/y.psd", "q");
    WriteAt(editing + "/sub/thumbs.db", "ignored");
    WriteAt(editing + "/sub/ok.tga", "fine");

    ResultsLog log;
    bool left = false;
    // ".hidden" gives two entries, for name and extension, "sub/deep/y.psd" and "x.psd" one each,
    // and the commit adds its own last: five in all. "thumbs.db" and "ok.tga" give none.
    EXPECT_FALSE(QDBCommitAssetEdits(handle, 0, log, left));
    // Listing order is by bytes: ".hidden", "config.txt", "sub", "x.psd".
    EXPECT_EQ(Texts(log), (std::vector<std::string>{
                              "3 $qdb_package_file_bad_name", "3 $qdb_package_file_bad_ext",
                              "3 $qdb_package_file_bad_ext", "3 $qdb_package_file_bad_ext",
                              "3 $qdb_commit_invalid_files"}));
    EXPECT_TRUE(FindRecord(kuid)->localPath.empty());

    // With the refused files gone the same working copy commits; the ignored file is no fault.
    for (const char* name : {"/x.psd", "/.hidden", "/sub/deep"}) root_.Remove(editing.substr(root_.Root().size() + 1) + name);
    ResultsLog fixed;
    EXPECT_TRUE(QDBCommitAssetEdits(handle, 0, fixed, left));
    EXPECT_EQ(Texts(fixed), std::vector<std::string>{"4 $qdb_log_commit_success"});

    ResultsLog missing;
    // With an empty root name the path counts as absolute. A folder that cannot be listed is a
    // failure with its own entry, not an empty folder that passes.
    EXPECT_FALSE(CheckFolderFiles(Vex::PString(), (root_.Root() + "/no such folder").c_str(), missing));
    EXPECT_EQ(Texts(missing), std::vector<std::string>{"3 $qdb_package_folder_err"});
}

TEST_F(AssetEditingTest, CreatedAssetIsOpenForEditAndRevertRemovesItsRecord) {
    const KUID kuid(800, 1);
    // Asked before the asset is created, because the line counts below mean something only if the
    // log still accepts lines.
    const bool logged = DatabaseLogTakesLines();
    GetAssetIndex().dirtyBits.store(0);
    QDBAssetHandle handle;
    CreateAsset(handle, kuid, true, Vex::String());
    ASSERT_TRUE(handle.IsEditing());
    QDBAssetRecord* r = FindRecord(kuid);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "New Asset");
    EXPECT_EQ(r->kindTags, "?");
    EXPECT_TRUE(r->localPath.empty());
    const std::string editing = EditingFolder(*r);
    ACSChunkRef config;
    ASSERT_TRUE(LoadConfigFromFolder(editing.c_str(), Vex::PString(), config));
    EXPECT_EQ(config.GetKUID(Vex::PString("kuid"), KUID::Null), kuid);
    EXPECT_EQ(config.GetString(Vex::PString("kind")), "unknown");
    if (logged) {
        EXPECT_EQ(CreatedLines(kuid), 1u);
    }

    // A KUID that has a record already: no handle, no log line, the index untouched.
    GetAssetIndex().dirtyBits.store(0);
    QDBAssetHandle twice;
    CreateAsset(twice, kuid, true, Vex::String("Other"));
    EXPECT_FALSE(twice.IsValid());
    if (logged) {
        EXPECT_EQ(CreatedLines(kuid), 1u);
    }
    EXPECT_EQ(GetAssetIndex().dirtyBits.load(), 0);
    EXPECT_EQ(FindRecord(kuid)->name, "New Asset");

    // Never committed: reverting takes the record with the working copy.
    ResultsLog log;
    // The asset has no loose folder, so without its working copy nothing would be left for the
    // record to describe.
    EXPECT_TRUE(RevertAsset(handle, &log));
    EXPECT_EQ(Texts(log), std::vector<std::string>{"4 $qdb_log_revert_success"});
    EXPECT_EQ(FindRecord(kuid), nullptr);
    EXPECT_FALSE(Vex::FileOps::Exists(editing));
    QDBAssetHandle reopened;
    OpenAsset(reopened, kuid, true, nullptr);
    EXPECT_FALSE(reopened.IsValid());
}

TEST_F(AssetEditingTest, RevertOfACommittedAssetKeepsItsFilesAndAFailedDeletionKeepsTheCopy) {
    const KUID kuid(810, 1);
    QDBAssetRecord& r = Committed(kuid, "kept");
    // Taken before the asset is opened, so the comparison at the end also catches a change that
    // opening for edit would make to the loose folder.
    const auto committed = root_.Snapshot("local");
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, true, nullptr);
    const std::string editing = EditingFolder(r);
    WriteAt(editing + "/box.im", "discarded");

    {
        FileFaults faults;
        // Both ways of removing files are made to fail, so the working copy must survive whole and
        // the record must keep pointing at it.
        faults.Fail(Change::Prune, "");
        faults.Fail(Change::Unlink, "");
        EXPECT_FALSE(RevertAsset(handle, nullptr));
    }
    EXPECT_EQ(EditingFolder(r), editing);
    EXPECT_TRUE(Vex::FileOps::Exists(editing + "/box.im"));

    // The same handle is used again, which shows that a failed revert leaves it open for edit and
    // that the revert can simply be repeated.
    EXPECT_TRUE(RevertAsset(handle, nullptr));
    EXPECT_TRUE(r.editingPath.empty());
    EXPECT_FALSE(Vex::FileOps::Exists(editing));
    EXPECT_EQ(root_.Snapshot("local"), committed);
    EXPECT_EQ(FindRecord(kuid), &r);
    // Not open for edit any more: nothing to revert.
    QDBAssetHandle reading;
    OpenAsset(reading, kuid, false, nullptr);
    EXPECT_FALSE(RevertAsset(reading, nullptr));
}

TEST_F(AssetEditingTest, OpenForEditThatCannotCopyLeavesNoWorkingCopy) {
    const KUID kuid(820, 1);
    QDBAssetRecord& r = Committed(kuid, "box");
    ResultsLog log;
    QDBAssetHandle handle;
    {
        FileFaults faults;
        // Failing renames stop the copy after the asset was found, so the opening must clear up
        // whatever it began: no handle, no editing path and no entry under "editing".
        faults.Fail(Change::Rename, "");
        OpenAsset(handle, kuid, true, &log);
    }
    EXPECT_FALSE(handle.IsValid());
    ASSERT_FALSE(Texts(log).empty());
    EXPECT_EQ(Texts(log).back(), "3 $qdb_copy_file_error");
    EXPECT_TRUE(r.editingPath.empty());
    EXPECT_EQ(root_.CountEntriesStartingWith("editing", ""), 0);
    EXPECT_EQ(r.localPath, "local\\box");
}

TEST_F(AssetEditingTest, DeleteRemovesFoldersAndRecordButKeepsBuiltInAndArchivedAssets) {
    // A loose asset open for edit: both folders and the record go.
    const KUID loose(900, 1);
    QDBAssetRecord& l = Committed(loose, "loose");
    l.locationFlags.Store(kLocLocallyEnabled);   // in-archive bit not known yet
    QDBAssetHandle handle;
    OpenAsset(handle, loose, true, nullptr);
    // Read before the deletion, since l refers to a record that the deletion takes out of the
    // index and must not be used afterwards.
    const std::string editing = EditingFolder(l);
    ResultsLog log;
    EXPECT_TRUE(QDBDeleteAsset(loose, true, &log));
    EXPECT_EQ(Texts(log), std::vector<std::string>{"4 $qdb_log_delete_success"});
    EXPECT_EQ(FindRecord(loose), nullptr);
    EXPECT_FALSE(root_.Exists("local/loose"));
    EXPECT_FALSE(Vex::FileOps::Exists(editing));
    handle = QDBAssetHandle();

    // A built-in asset in a named root, with a loose and an editing folder besides.
    root_.Write("builtin/pack/config.txt", Config("<kuid:900:2>"));
    // Maps the root name "builtin" to the folder for this part of the test; the call without a
    // folder further down takes the mapping away again.
    Vex::FileOps::Subst("builtin", root_.Path("builtin"), true);
    const KUID builtIn(900, 2);
    QDBAssetRecord& b = Committed(builtIn, "overlay");
    b.archiveName = Vex::PString("builtin");
    b.archivePath = "pack";
    b.statusFlags.Store(kStatusBuiltIn);
    OpenAsset(handle, builtIn, true, nullptr);
    ASSERT_FALSE(b.editingPath.empty());
    // Succeeds although the record stays: a built-in asset loses only its loose and editing
    // folders and falls back on its files in the named root.
    EXPECT_TRUE(QDBDeleteAsset(builtIn, true, nullptr));
    EXPECT_EQ(FindRecord(builtIn), &b);
    EXPECT_TRUE(b.editingPath.empty());
    EXPECT_TRUE(b.localPath.empty());
    EXPECT_FALSE(root_.Exists("local/overlay"));
    EXPECT_EQ(b.archiveName, Vex::PString("builtin"));
    EXPECT_EQ(b.archivePath, "pack");
    EXPECT_TRUE(root_.Exists("builtin/pack/config.txt"));
    Vex::FileOps::Subst("builtin");

    // An asset known to lie in an archive is refused and keeps everything.
    const KUID archived(900, 3);
    QDBAssetRecord& a = Committed(archived, "archived");
    // Both bits are stored, so the answer is already known and the deletion refuses because of the
    // record's flags, even though a loose folder exists.
    a.locationFlags.Store(kLocInArchive | kLocInArchiveKnown);
    ResultsLog refused;
    EXPECT_FALSE(QDBDeleteAsset(archived, true, &refused));
    EXPECT_EQ(Texts(refused), std::vector<std::string>{"3 $qdb_log_delete_err_archive"});
    EXPECT_TRUE(root_.Exists("local/archived/box.im"));
    EXPECT_FALSE(QDBDeleteAsset(KUID(900, 99), true, nullptr));
}

TEST_F(AssetEditingTest, DeleteComputesTheArchiveBitOnceAndKeepsAFolderItCannotDelete) {
    const KUID kuid(910, 1);
    QDBAssetRecord& r = Committed(kuid, "stuck");
    // Stores the flags without the known bit, so finding it set afterwards shows that the deletion
    // worked out the archive bit and kept the answer, even though removing the files then failed.
    r.locationFlags.Store(kLocLocallyEnabled);
    {
        FileFaults faults;
        faults.Fail(Change::Prune, "");
        faults.Fail(Change::Unlink, "");
        EXPECT_FALSE(QDBDeleteAsset(kuid, true, nullptr));
    }
    EXPECT_NE(r.locationFlags.Load() & kLocInArchiveKnown, 0);
    EXPECT_EQ(r.locationFlags.Load() & kLocInArchive, 0);
    EXPECT_EQ(r.localPath, "local\\stuck");
    EXPECT_TRUE(root_.Exists("local/stuck/box.im"));

    // Without removing the record the asset stays in the index without files.
    EXPECT_TRUE(QDBDeleteAsset(kuid, false, nullptr));
    EXPECT_EQ(FindRecord(kuid), &r);
    EXPECT_FALSE(r.HasAnyLocation());
}

} // namespace
