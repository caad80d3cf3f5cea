/*
 * Runs the folder scans on a small content tree on disk and checks both sides of the result: the
 * records in the shared index and the folders left behind. SetUp stores one record under another
 * spelling and lays out folders that must be added, deleted or moved to the trash. ScanAll
 * collects the known keys and then scans the "local" and "editing" roots, in that order. Further
 * cases cover a repeated scan, a failed move, a symbolic link, cancelling, archive roots and the
 * location keys themselves.
 */
#include "assetdb/scans/folder_scans.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assetdb/asset_database.h"
#include "assetdb/folders/folder_test_fixture.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/validation_hooks.h"
#include "vex/testing/file_faults.h"

namespace {

std::string Config(const char* kuid, const char* name) {
    return std::string("kuid ") + kuid + "\nusername \"" + name + "\"\nkind \"scenery\"\n";
}

class FolderScansTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The index is shared by the whole program, so it is cleared before and after each test; a
        // leftover record would upset the counts below.
        ClearIndex();
        // The known asset: on disk "local/hash-0B/known", stored in the index with the other
        // separator and another letter case.
        root.Write("local/hash-0B/known/config.txt", Config("<kuid:10:1>", "Known"));
        root.Write("local/hash-0B/known/box.im", "mesh");
        auto stored = std::make_unique<QDBAssetRecord>();
        stored->kuid = KUID(10, 1);
        stored->name = "Known";
        // Dropping the first 6 characters leaves "HASH-0b/Known", which the disk look-up turns
        // into "hash-0B\known", the same key the scan builds. The signature is left unset on
        // purpose of the checks for 0 below.
        stored->localPath = "local/HASH-0b/Known";
        ASSERT_TRUE(GetAssetIndex().AddRecord(std::move(stored)));

        root.Write("local/hash-08/fresh/config.txt", Config("<kuid:10:2>", "Fresh"));
        // No file anywhere in the tree, so this folder is deleted and not moved to the trash.
        root.MakeFolder("local/hash-08/empty");
        root.Write("local/hash-08/noconfig/readme.txt", "no config here");
        root.Write("local/hash-08/clash/notes.txt", "clash files");
        // Takes the name "clash" in the trash beforehand, so the folder of that name under
        // "hash-08" needs another one.
        root.Write("trash/clash/old.txt", "already in the trash");
        root.Write("editing/Open Box/config.txt", Config("<kuid:10:3>", "Open Box"));
    }
    void TearDown() override { ClearIndex(); }

    void ScanAll(const std::atomic<bool>& cancel) {
        KnownLocationKeys known;
        // The keys must be collected before the scans: with an empty set each folder would be read
        // and merged again. As the set is built anew on each call, a second ScanAll knows the
        // folders of the first through their records alone.
        CollectKnownLocationKeys(known);
        ScanLocalFolders(known, Vex::PString("local"), cancel);
        ScanFolder(known, GetAssetIndex(), Vex::PString("editing"), "", kScanEditingFolder, cancel);
    }

    ContentRootFixture root;
};

TEST_F(FolderScansTest, AddsUnknownFoldersAndSetsAsideTheRest) {
    const std::atomic<bool> cancel{false};
    ScanAll(cancel);

    QDBAssetIndex& index = GetAssetIndex();
    // The stored record plus "fresh" and "Open Box"; the other three folders under "hash-08" give
    // no record.
    EXPECT_EQ(index.RecordCount(), 3);
    // The known folder was recognised in spite of its stored spelling, not merged or trashed.
    ASSERT_NE(index.FindRecord(KUID(10, 1)), nullptr);
    EXPECT_EQ(index.FindRecord(KUID(10, 1))->localPath, "local/HASH-0b/Known");
    EXPECT_EQ(root.Read("local/hash-0B/known/box.im"), "mesh");
    // ... and not opened: a folder read again would have had its signature taken.
    EXPECT_EQ(index.FindRecord(KUID(10, 1))->folderSignature, 0u);
    EXPECT_FALSE(index.FindRecord(KUID(10, 1))->statusFlags.Test(kStatusFaulty));

    const QDBAssetRecord* fresh = index.FindRecord(KUID(10, 2));
    ASSERT_NE(fresh, nullptr);
    // A new record has no stored spelling to adopt, so it keeps the scan's own form with "\"
    // separators.
    EXPECT_EQ(fresh->localPath, "local\\hash-08\\fresh");
    EXPECT_EQ(fresh->name, "Fresh");
    const QDBAssetRecord* open = index.FindRecord(KUID(10, 3));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->editingPath, "editing\\Open Box");

    EXPECT_FALSE(root.Exists("local/hash-08/empty"));
    EXPECT_FALSE(root.Exists("local/hash-08/noconfig"));
    EXPECT_FALSE(root.Exists("local/hash-08/clash"));
    EXPECT_EQ(root.Read("trash/noconfig/readme.txt"), "no config here");
    EXPECT_EQ(root.Read("trash/clash/old.txt"), "already in the trash");
    // The second "clash" went in under a random name instead.
    int unknown = 0;
    for (const auto& e : std::filesystem::directory_iterator(root.Path("trash"))) {
        const std::string name = e.path().filename().string();
        // rfind with start 0 can match at the very front only, so this is a prefix test that skips
        // "clash" and "noconfig".
        if (name.rfind("unknown", 0) != 0) continue;
        ++unknown;
        EXPECT_EQ(root.Read("trash/" + name + "/notes.txt"), "clash files");
    }
    EXPECT_EQ(unknown, 1);
}

TEST_F(FolderScansTest, SecondScanChangesNothing) {
    const std::atomic<bool> cancel{false};
    ScanAll(cancel);
    // Taken after the first scan, which has already emptied "hash-08" of its bad folders; from
    // here on the tree must stay as it is.
    const auto tree = root.Snapshot("");
    QDBAssetIndex& index = GetAssetIndex();
    const uint32_t signature = index.FindRecord(KUID(10, 2))->folderSignature;
    const uint32_t generation = index.Generation();

    ScanAll(cancel);
    EXPECT_EQ(root.Snapshot(""), tree);
    EXPECT_EQ(index.RecordCount(), 3);
    EXPECT_EQ(index.FindRecord(KUID(10, 2))->folderSignature, signature);
    EXPECT_EQ(index.Generation(), generation);

    // Without a known set the folders are read again and merge into their records, the known
    // one too in spite of its stored spelling.
    KnownLocationKeys none;
    // The editing root is left out here, so the merges concern KUIDs 10:1 and 10:2.
    ScanLocalFolders(none, Vex::PString("local"), cancel);
    EXPECT_EQ(index.RecordCount(), 3);
    EXPECT_EQ(root.Read("local/hash-0B/known/box.im"), "mesh");
    EXPECT_EQ(index.FindRecord(KUID(10, 1))->localPath, "local/HASH-0b/Known");
    // This merged record already holds the signature of its unchanged folder, so the refresh
    // branch is skipped and the faulty flag stays clear.
    EXPECT_EQ(index.FindRecord(KUID(10, 2))->folderSignature, signature);
    EXPECT_FALSE(index.FindRecord(KUID(10, 2))->statusFlags.Test(kStatusFaulty));
    // The known record had no signature of its folder yet: it is marked for validation and
    // the repair level raised.
    EXPECT_TRUE(index.FindRecord(KUID(10, 1))->statusFlags.Test(kStatusFaulty));
    // The record is not built-in, so the level asked for is 100 and not 50.
    EXPECT_GE(index.repairLevel, 100u);
    EXPECT_EQ(root.Read("local/hash-08/fresh/config.txt"), Config("<kuid:10:2>", "Fresh"));
}

TEST_F(FolderScansTest, FolderThatCannotMoveToTrashStaysWhereItIs) {
    {
        // The fault is confined to this block, so the checks after it run with normal file access.
        Vex::Testing::FileFaults faults;
        faults.Fail(Vex::FileOps::Change::Rename, "/local/hash-08/noconfig");
        const std::atomic<bool> cancel{false};
        ScanAll(cancel);
        // Shows that the scan did attempt the move; the folder is not in place merely because it
        // was passed over.
        EXPECT_GT(faults.Hits(), 0);
    }
    EXPECT_EQ(root.Read("local/hash-08/noconfig/readme.txt"), "no config here");
    EXPECT_FALSE(root.Exists("trash/noconfig"));   // the name it had claimed is given back
    // A folder that cannot be set aside does not end the scan: the editing root comes later and
    // its record is still added.
    EXPECT_EQ(GetAssetIndex().RecordCount(), 3);
}

TEST_F(FolderScansTest, SymbolicLinksAreNotFollowed) {
    // The target has a valid config and lies outside the scanned roots, so a record for 10:9 could
    // come from the link alone.
    root.Write("outside/linked/config.txt", Config("<kuid:10:9>", "Linked"));
    std::filesystem::create_directory_symlink(root.Path("outside/linked"), root.Path("local/hash-08/link"));
    const std::atomic<bool> cancel{false};
    ScanAll(cancel);
    EXPECT_EQ(GetAssetIndex().FindRecord(KUID(10, 9)), nullptr);
    // Links are skipped while the listing is read, before the list of unknown folders is built, so
    // the link itself is neither moved nor deleted.
    EXPECT_TRUE(root.Exists("local/hash-08/link"));
    EXPECT_EQ(root.Read("outside/linked/config.txt"), Config("<kuid:10:9>", "Linked"));
}

// These are globals because the validation hook is a plain function and cannot capture a test's
// locals.
std::atomic<bool> g_cancel{false};
std::atomic<int> g_validated{0};
bool CancelOnFirstValidation(const char*, ResultsLog&, const Vex::PString&) {
    g_validated.fetch_add(1);
    // Sets the flag while a folder is still being added. The scan reads it again before the next
    // folder, so the current one is completed.
    g_cancel.store(true);
    return true;
}

TEST_F(FolderScansTest, CancelStopsBeforeTheNextFolder) {
    const std::atomic<bool> cancelled{true};
    // With the flag set from the start, the hash loop ends before its first folder and ScanFolder
    // returns at once, leaving the single stored record.
    ScanAll(cancelled);
    EXPECT_EQ(GetAssetIndex().RecordCount(), 1);
    EXPECT_TRUE(root.Exists("local/hash-08/empty"));

    // The hooks are shared state too, so the earlier ones are kept and put back right after the
    // scan.
    const ValidationHooks previous = GetValidationHooks();
    ValidationHooks hooks;
    hooks.validateConfigAndFiles = &CancelOnFirstValidation;
    SetValidationHooks(hooks);
    g_cancel = false;
    g_validated = 0;
    ScanAll(g_cancel);
    SetValidationHooks(previous);
    // "clash" lists first and is set aside; "empty" next; "fresh" is validated and then the
    // scan stops: "noconfig" and the editing folder are not reached.
    EXPECT_EQ(g_validated.load(), 1);
    // The record is kept although the flag was raised during its own validation.
    EXPECT_NE(GetAssetIndex().FindRecord(KUID(10, 2)), nullptr);
    EXPECT_EQ(GetAssetIndex().FindRecord(KUID(10, 3)), nullptr);
    EXPECT_TRUE(root.Exists("local/hash-08/noconfig"));
}

TEST_F(FolderScansTest, ArchiveRootFoldersBecomeBuiltInRecords) {
    root.Write("base/group one/config.txt", Config("<kuid:-3:100>", "Base asset"));
    root.Write("packed.ja", "an archive this program cannot open");
    const std::atomic<bool> cancel{false};
    KnownLocationKeys known;
    ScanArchiveRoot(known, Vex::PString("base"), cancel);
    ScanArchiveRoot(known, Vex::PString("packed"), cancel);   // skipped: cannot be opened
    // The config gives no version for this KUID, and the record is found under version 127.
    const QDBAssetRecord* record = GetAssetIndex().FindRecord(KUID(-3, 100, 127));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->archiveName, Vex::PString("base"));
    EXPECT_EQ(record->archivePath, "group one");
    EXPECT_TRUE(record->statusFlags.Test(kStatusBuiltIn));
    EXPECT_TRUE(record->locationFlags.Test(kLocArchiveRoot));
    // ScanFolder adds the key after a successful add, so a later scan with the same set would skip
    // the folder.
    EXPECT_EQ(known.count(MakeLocationKey(Vex::PString("base"), "group one")), 1u);
    // The stored record and the base asset; the local and editing folders are not scanned in this
    // test, and "packed" adds nothing.
    EXPECT_EQ(GetAssetIndex().RecordCount(), 2);
}

TEST(LocationKeys, StoredAndScannedSpellingsMeet) {
    ContentRootFixture root;
    root.MakeFolder("local/hash-0A/Kuid 5 5");
    QDBAssetRecord record;
    // Mixes letter case, both separators, a doubled one and a trailing one. After the first 6
    // characters are cut, the rest must come out as "hash-0A\Kuid 5 5", the spelling on disk.
    record.localPath = "LOCAL\\HASH-0a//kuid 5 5\\";
    record.editingPath = "editing/My Asset";
    record.archiveName = Vex::PString("Builtin\\1");
    record.archivePath = "group/asset";
    KnownLocationKeys known;
    AddRecordLocationKeys(record, known);
    EXPECT_EQ(known.count(MakeLocationKey(Vex::PString("local"), "hash-0A\\Kuid 5 5")), 1u);
    EXPECT_EQ(known.count(MakeLocationKey(Vex::PString("editing"), "My Asset")), 1u);
    // The root name differs in case and separator on the two sides, yet both reduce to one
    // lower-case form.
    EXPECT_EQ(known.count(MakeLocationKey(Vex::PString("builtin/1"), "group\\asset")), 1u);
    EXPECT_EQ(known.size(), 3u);

    // Paths of at most "local\" and "editing\" give no key.
    QDBAssetRecord bare;
    // Exactly 6 and 8 characters, the lengths that must be exceeded before a key is made.
    bare.localPath = "local\\";
    bare.editingPath = "editing\\";
    KnownLocationKeys none;
    AddRecordLocationKeys(bare, none);
    EXPECT_TRUE(none.empty());
}

} // namespace
