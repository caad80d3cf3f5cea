/*
 * Checks asset records from their defaults through path forms, merging, cached dependency and
 * replacement answers to size measuring, then the handle that points at a record. Tests that
 * depend on folders set the data path first and empty it at their end, since it outlives a single
 * test. Tests of cached answers fill a TestIndex and the dependency table, drop the states known
 * so far and only then ask the records. Rules with several inputs are written as case tables,
 * where output variables start with stale values so that a result left unwritten shows up.
 */
#include "assetdb/records/asset_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "assetdb/records/asset_handle.h"
#include "assetdb/records/asset_info.h"
#include "assetdb/records/test_index.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

// The first number is the same for all of them, so two test KUIDs differ exactly when n does.
KUID K(int n) { return KUID(300, n); }

KUIDList List(std::initializer_list<int> ns) {
    KUIDList list;
    for (int n : ns) list.PushBack(K(n));
    return list;
}

TEST(AssetRecord, NewRecordAndSnapshotDefaults) {
    const QDBAssetRecord r;
    EXPECT_TRUE(r.kuid.IsNull());
    EXPECT_TRUE(r.mapKuid.IsNull());
    EXPECT_EQ(r.sizeOnDisk, -1);
    EXPECT_EQ(r.rating, 255);
    EXPECT_EQ(r.locationFlags.Load(), 0x22);
    EXPECT_EQ(r.statusFlags.Load(), 0);
    EXPECT_EQ(r.privilegeFlags.Load(), 0x1C);
    EXPECT_TRUE(r.archiveName.IsNull());
    // The location flags are not zero in a new record, yet it counts as having no location.
    EXPECT_FALSE(r.HasAnyLocation());

    QDBAssetInfo info;
    // Dirtied first, so that the checks on these two fields show Reset at work and not just the
    // initial values.
    info.statusBits = 7;
    info.exists = 1;
    info.Reset();
    EXPECT_EQ(info.locationBits, 1);
    EXPECT_EQ(info.statusBits, 0);
    EXPECT_EQ(info.sizeOnDisk, -1);
    EXPECT_EQ(info.rating, 255);
    EXPECT_EQ(info.exists, 0);
    EXPECT_EQ(info.categoryText, nullptr);
}

TEST(AssetRecord, DisplayNameSortOrderAndSearchText) {
    QDBAssetRecord a, b;
    a.name = "zeta";
    a.altName = "Alpha";
    b.name = "beta";
    EXPECT_EQ(a.DisplayName(), "Alpha");
    EXPECT_EQ(b.DisplayName(), "beta");
    // The display names decide: "Alpha" comes before "beta", whereas the plain names "zeta" and
    // "beta" would give the opposite order.
    EXPECT_TRUE(RecordSortsBefore(a, b));
    EXPECT_FALSE(RecordSortsBefore(b, a));

    QDBAssetRecord r;
    r.keywords = "steam;red";
    r.name = "Red (Steam) Loco, \"Class 5\"";
    r.kindTags = "LOCO;ROLL;tend";   // codes match exactly: "tend" is no TEND
    r.BuildSearchText();
    // Keywords come first, then the words of the name in lower case without punctuation, then the
    // words for the kind codes. "red" and "steam" from the name are already there and are not
    // added twice; LOCO gives "locomotive" and ROLL gives "rollingstock".
    EXPECT_EQ(r.searchText, "steam;red;loco;class;5;locomotive;rollingstock");
}

TEST(AssetRecord, FolderForms) {
    SetDataPath("/content");
    QDBAssetRecord r;
    // Any value but 0 would do: a new local folder must reset the signature taken from the former
    // one.
    r.folderSignature = 9;
    r.SetLocalFolder("/content/local/hash-0A/x/");
    // The record keeps the path relative to the content root, without the trailing slash and with
    // its letter case intact.
    EXPECT_EQ(r.localPath, "local/hash-0A/x");
    EXPECT_EQ(r.folderSignature, 0u);
    r.SetLocalFolder("/elsewhere/x");   // outside the content root: unchanged
    EXPECT_EQ(r.localPath, "local/hash-0A/x");
    // Filled beforehand to show that the call clears it: a local folder lies in the plain file
    // system, which a null root stands for.
    Vex::PString root("old");
    Vex::String path;
    r.GetLocalFolder(root, path);
    EXPECT_TRUE(root.IsNull());
    EXPECT_EQ(Vex::FilePath(path).ReplaceBackSlashes().Text(), "/content/local/hash-0A/x");
    r.GetEditingFolder(root, path);
    // path still held the local folder, so a record without an editing folder has to empty it, not
    // leave it alone.
    EXPECT_EQ(path, "");

    r.SetEditingFolder("/content/editing/x");
    EXPECT_EQ(r.editingPath, "editing/x");
    EXPECT_NE(r.installedTime, 0u);
    // The first editing folder has stamped the time. A recognisable value now shows that a later
    // folder leaves a time already set as it is.
    r.installedTime = 5;
    r.SetEditingFolder("/content/editing/y");
    EXPECT_EQ(r.installedTime, 5u);

    r.localPath = "local\\hash-0A\\x";
    r.MoveLocalPathToArchiveForm();
    // The path is split at its first separator: "local" becomes the root name and the rest the
    // path inside that root.
    EXPECT_EQ(r.archiveName, Vex::PString("local"));
    EXPECT_EQ(r.archivePath, "hash-0A\\x");
    EXPECT_TRUE(r.localPath.empty());
    r.localPath = "local\\y";
    r.MoveLocalPathToArchiveForm();   // an archive location exists already
    EXPECT_EQ(r.localPath, "local\\y");

    // Both bits describe the archive location, so they have to go together with it.
    r.statusFlags.Set(kStatusBuiltIn);
    r.locationFlags.Set(kLocArchiveRoot);
    r.folderSignature = 3;
    r.ClearArchiveLocation();
    EXPECT_FALSE(r.HasArchiveLocation());
    EXPECT_EQ(r.folderSignature, 3u);   // the local folder still stands
    EXPECT_FALSE(r.statusFlags.Test(kStatusBuiltIn));
    EXPECT_FALSE(r.locationFlags.Test(kLocArchiveRoot));
    SetDataPath("");
}

// Only root may be null, which leaves archiveName unset; a path that is absent is written as "".
struct MergeSide {
    const char* root;
    const char* archive;
    const char* local;
    const char* editing;
};

QDBAssetRecord MakeSide(const MergeSide& s) {
    QDBAssetRecord r;
    // Both sides need the same KUID, because MergeInto refuses records of different assets.
    r.kuid = K(1);
    if (s.root) r.archiveName = Vex::PString(s.root);
    r.archivePath = s.archive;
    r.localPath = s.local;
    r.editingPath = s.editing;
    return r;
}

// Of two archive locations "base" wins, else the root that sorts first; with equal roots the paths
// must agree or the merge is refused. A local folder is taken over when the existing record has
// none, and two different local or editing folders refuse the merge.
TEST(AssetRecord, MergeIntoRules) {
    struct Case {
        const char* what;
        MergeSide incoming, existing;
        bool ok;
        const char* root;      // the merged root (null: none)
        const char* archive;
        const char* local;
        bool changed;
    };
    const Case cases[] = {
        {"base wins over a built-in root", {"base", "a", "", ""}, {"builtin\\1", "b", "", ""}, true, "base", "a", "", true},
        {"base is kept", {"builtin\\1", "a", "", ""}, {"base", "b", "", ""}, true, "base", "b", "", false},
        {"the root that sorts first is taken", {"builtin\\1", "a", "", ""}, {"builtin\\2", "b", "", ""}, true, "builtin\\1", "a", "", true},
        {"the root that sorts first is kept", {"builtin\\2", "a", "", ""}, {"builtin\\1", "b", "", ""}, true, "builtin\\1", "b", "", false},
        {"sorting is bytewise", {"builtin\\rmx", "a", "", ""}, {"builtin\\Port", "b", "", ""}, true, "builtin\\Port", "b", "", false},
        {"incoming without archive location", {nullptr, "", "", ""}, {"builtin\\1", "b", "", ""}, true, "builtin\\1", "b", "", false},
        {"existing without archive location", {"builtin\\1", "a", "", ""}, {nullptr, "", "local\\x", ""}, true, "builtin\\1", "a", "local\\x", true},
        {"same root, same path", {"local", "x", "", ""}, {"local", "x", "", ""}, true, "local", "x", "", false},
        {"same root, other path", {"local", "x", "", ""}, {"local", "y", "", ""}, false, "local", "y", "", false},
        {"local folder taken", {nullptr, "", "local\\x", ""}, {nullptr, "", "", "editing\\x"}, true, nullptr, "", "local\\x", true},
        {"two local folders", {nullptr, "", "local\\x", ""}, {nullptr, "", "local\\y", ""}, false, nullptr, "", "local\\y", false},
        {"two editing folders", {nullptr, "", "", "editing\\a"}, {nullptr, "", "local\\y", "editing\\b"}, false, nullptr, "", "local\\y", false},
    };
    for (const Case& c : cases) {
        const QDBAssetRecord incoming = MakeSide(c.incoming);
        QDBAssetRecord existing = MakeSide(c.existing);
        // The incoming name is empty, so this shows that merging moves locations and leaves the
        // descriptive fields of the existing record alone.
        existing.name = "kept";
        // A refused merge must leave the record as it was; this copy supplies the expected values
        // that have no column in the table.
        const QDBAssetRecord before(existing);
        // Starts as true so that an expected false proves MergeInto wrote it, on refusal as well.
        bool changed = true;
        EXPECT_EQ(QDBAssetRecord::MergeInto(incoming, existing, changed), c.ok) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(existing.archiveName, c.root ? Vex::PString(c.root) : Vex::PString()) << c.what;
        EXPECT_EQ(existing.archivePath, c.archive) << c.what;
        EXPECT_EQ(existing.localPath, c.local) << c.what;
        EXPECT_EQ(existing.name, "kept") << c.what;
        if (!c.ok) {
            EXPECT_EQ(existing.editingPath, before.editingPath) << c.what;
            EXPECT_EQ(existing.locationFlags.Load(), before.locationFlags.Load()) << c.what;
        }
        // Whatever lands in "base" never permits commits.
        EXPECT_EQ(existing.privilegeFlags.Test(kPrivPermitCommit), existing.archiveName != BaseRootName()) << c.what;
    }
}

TEST(AssetRecord, MergeIntoFlagsAndIdentity) {
    QDBAssetRecord incoming, existing;
    incoming.kuid = existing.kuid = K(1);
    incoming.locationFlags = kLocDownloadStation | kLocArchiveRoot | kLocFavourite;
    incoming.statusFlags = kStatusBuiltIn | kStatusFaulty;
    existing.locationFlags = kLocInArchiveKnown | kLocInArchive | kLocLocallyEnabled;
    bool changed = true;
    ASSERT_TRUE(QDBAssetRecord::MergeInto(incoming, existing, changed));
    // Neither side has a path, so no location moves; flag bits taken over do not count as a
    // change.
    EXPECT_FALSE(changed);
    // The download-station and archive-root bits come from the incoming record, while its
    // favourite bit is dropped. The existing record keeps its in-archive and locally-enabled bits
    // but loses the in-archive-known bit, so that answer has to be found again.
    EXPECT_EQ(existing.locationFlags.Load(), kLocDownloadStation | kLocArchiveRoot | kLocInArchive | kLocLocallyEnabled);
    // Built-in is carried over, faulty is not: it remains a matter of the record it was set on.
    EXPECT_EQ(existing.statusFlags.Load(), kStatusBuiltIn);

    incoming.kuid = K(2);
    EXPECT_FALSE(QDBAssetRecord::MergeInto(incoming, existing, changed));
}

TEST(AssetRecord, DependencyStatesFollowTheTable) {
    TestIndex index;
    QDBDependencyTable& table = GetDependencyTable();
    // 1 -> 2 -> 1 is a cycle; 3 -> 4 with no record for 4; 5 -> 6, 6 faulty; 7 -> 8 replaced by 9.
    index.Add(K(1));
    index.Add(K(2));
    index.Add(K(3));
    index.Add(K(5));
    index.Add(K(6)).statusFlags.Set(kStatusFaulty);
    index.Add(K(7));
    index.Add(K(9));
    index.Add(K(10), "");   // no location at all
    index.replacements.Add(K(8), K(9), K(9));
    table.SetAssetDependencies(K(1), List({2}));
    table.SetAssetDependencies(K(2), List({1}));
    table.SetAssetDependencies(K(3), List({4}));
    table.SetAssetDependencies(K(5), List({6}));
    table.SetAssetDependencies(K(7), List({8}));
    table.SetAssetDependencies(K(10), List({4}));
    // As a refresh would: nothing is known yet, so the walks really run (and 1 and 2 meet
    // each other again).
    for (auto& [kuid, record] : index.records) record.DropDependencyStates();

    struct Case { int kuid; bool missing, faulty; };
    // 7 misses nothing because 9 stands in for 8. 10 depends on the absent 4 just as 3 does, but
    // reports nothing missing since it has no location itself.
    const Case cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {5, false, true},
                          {7, false, false}, {10, false, false}};
    for (const Case& c : cases) {
        QDBAssetRecord& r = *index.FindRecord(K(c.kuid));
        EXPECT_EQ(r.HasMissingDependencies(), c.missing) << c.kuid;
        EXPECT_EQ(r.HasFaultyDependencies(), c.faulty) << c.kuid;
        // A false answer has to be marked as known too, else it could not be told from one never
        // computed and the walk would run on every call.
        EXPECT_TRUE(r.statusFlags.Test(kStatusMissingKnown) && r.statusFlags.Test(kStatusFaultyKnown)) << c.kuid;
    }
    // Computed once, answered from the cache afterwards.
    index.noted = 0;
    for (const Case& c : cases) {
        QDBAssetRecord& r = *index.FindRecord(K(c.kuid));
        EXPECT_EQ(r.HasMissingDependencies(), c.missing) << c.kuid;
        EXPECT_EQ(r.HasFaultyDependencies(), c.faulty) << c.kuid;
    }
    // Storing a newly computed state notes an index change, so zero means that both answers came
    // from the cached bits.
    EXPECT_EQ(index.noted, 0u);
    QDBAssetRecord& five = *index.FindRecord(K(5));
    // Clearing the faulty bit of 6 touches that record alone. The answer cached in 5 would stay
    // true unless it is dropped.
    five.DropDependencyStates();
    index.FindRecord(K(6))->statusFlags.Clear(kStatusFaulty);
    EXPECT_FALSE(five.HasFaultyDependencies());
    EXPECT_EQ(index.noted, kIndexChangedDependencyStates);
}

TEST(AssetRecord, CopiesAndInvariants) {
    QDBAssetRecord r;
    r.kuid = K(1);
    r.statusFlags = kStatusBuiltIn | kStatusFaulty;
    r.locationFlags = kLocArchiveRoot;
    r.replacedGeneration = 7;
    r.searchText = "s";
    QDBAssetRecord copy;
    // A std::atomic cannot be copied, so member-wise assignment works only because CopyableAtomic
    // loads the source and stores into the target. The values differ from the defaults, so a field
    // left out would be noticed.
    copy = r;
    EXPECT_EQ(copy.statusFlags.Load(), kStatusBuiltIn | kStatusFaulty);
    EXPECT_EQ(copy.locationFlags.Load(), kLocArchiveRoot);
    EXPECT_EQ(copy.replacedGeneration.Load(), 7u);
    EXPECT_EQ(copy.searchText, "s");

    // Without an archive path the archive-root and built-in bits go; "base" loses permit-commit.
    copy.EnforceLocationInvariants();
    EXPECT_EQ(copy.statusFlags.Load(), kStatusFaulty);
    EXPECT_EQ(copy.locationFlags.Load(), 0);
    r.archiveName = BaseRootName();
    r.archivePath = "x";
    r.EnforceLocationInvariants();
    // With an archive path in place the built-in bit is legitimate and survives the same call.
    EXPECT_TRUE(r.statusFlags.Test(kStatusBuiltIn));
    EXPECT_FALSE(r.privilegeFlags.Test(kPrivPermitCommit));
}

TEST(AssetRecord, CachedBitsWrittenFromTwoThreadsKeepEachOther) {
    QDBAssetRecord r;
    constexpr int kRounds = 200000;
    // Each thread changes only its own bit, but both bits share one value. With a separate load
    // and store, one thread could write back a value read before the other's update and undo it;
    // fetch_or and fetch_and rule that out.
    auto toggle = [&](uint8_t bit) {
        for (int i = 0; i < kRounds; ++i) {
            r.statusFlags.Set(bit);
            r.statusFlags.Clear(bit);
        }
        // Each round ends with the bit cleared, so this last Set fixes the final state: both bits
        // must be present after the joins.
        r.statusFlags.Set(bit);
    };
    std::thread a(toggle, kStatusMissingKnown), b(toggle, kStatusFaultyKnown);
    a.join();
    b.join();
    EXPECT_EQ(r.statusFlags.Load(), kStatusMissingKnown | kStatusFaultyKnown);
}

// A walk that called itself once per dependency would nest 100,000 calls deep here, so the walk
// must keep its pending records elsewhere than on the call stack.
TEST(AssetRecord, LongDependencyChainsDoNotExhaustTheStack) {
    // 0 -> 1 -> ... -> n-1 -> n, where n has no record and n-1 is faulty.
    constexpr int kLength = 100000;
    TestIndex index;
    QDBDependencyTable& table = GetDependencyTable();
    for (int i = 0; i < kLength; ++i) {
        index.Add(K(i));
        table.SetAssetDependencies(K(i), List({i + 1}));
    }
    index.FindRecord(K(kLength - 1))->statusFlags.Set(kStatusFaulty);
    // Without this, answers cached while the chain was being built could cut the walk from record
    // 0 short.
    for (auto& [kuid, record] : index.records) record.DropDependencyStates();
    EXPECT_TRUE(index.FindRecord(K(0))->HasMissingDependencies());
    EXPECT_TRUE(index.FindRecord(K(0))->HasFaultyDependencies());
    // Every record on the way keeps its answer.
    EXPECT_EQ(index.FindRecord(K(kLength / 2))->statusFlags & (kStatusMissingKnown | kStatusMissingDeps),
              kStatusMissingKnown | kStatusMissingDeps);
    // Its own faulty bit does not count, only those of its dependencies; the single one it has
    // lacks a record, which makes it missing, not faulty.
    EXPECT_FALSE(index.FindRecord(K(kLength - 1))->HasFaultyDependencies());
}

TEST(AssetRecord, ReplacedAndUpToDate) {
    TestIndex index;
    QDBAssetRecord& r = index.Add(K(1));
    index.replacements.Add(K(1), K(2), K(2));
    index.obsolete.Add(K(1), K(3), K(3));
    EXPECT_TRUE(r.IsReplaced());
    // IsReplaced left its answer in the record together with the generation it was computed under,
    // here 1.
    EXPECT_TRUE(r.CachedReplaced(1));
    EXPECT_FALSE(r.CachedReplaced(2));   // another generation: the bit says nothing
    EXPECT_FALSE(r.IsUpToDate());
    index.replacements.Clear();
    index.obsolete.Clear();
    // The cached answer belongs to generation 1. Moving on to 2 makes it stale, so IsReplaced
    // looks into the emptied maps again and clears the bit.
    index.generation = 2;
    EXPECT_FALSE(r.IsReplaced());
    EXPECT_FALSE(r.statusFlags.Test(kStatusReplaced));
    EXPECT_TRUE(r.IsUpToDate());
}

TEST(AssetHandle, SharesOneBlockAndNeverFreesTheRecord) {
    QDBAssetRecord record;
    record.kuid = K(4);
    QDBAssetHandle a(&record, false);
    EXPECT_TRUE(a.IsValid());
    {
        QDBAssetHandle b(a);
        QDBAssetHandle c;
        c = b;
        // Assigning a handle to itself must neither give up nor add a share, or the count below
        // would not be 3 for a, b and c.
        c = c;
        EXPECT_EQ(a.ShareCount(), 3);
        EXPECT_EQ(c.GetKuid(), K(4));
    }
    EXPECT_EQ(a.ShareCount(), 1);
    QDBAssetHandle empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetKuid(), KUID::Null);
    // A handle made for a null record is as invalid as an empty one, and asking for its KUID must
    // not reach through the null pointer.
    QDBAssetHandle noRecord(nullptr, true);
    EXPECT_FALSE(noRecord.IsValid());
    EXPECT_EQ(noRecord.GetKuid(), KUID::Null);
    // This gives up the last share. The record lives on the stack, so the handle may release its
    // block but must never delete the record, which is read once more below.
    a = empty;
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(record.kuid, K(4));
}

TEST(AssetHandle, GetPathMatrix) {
    SetDataPath("/content");
    // An editing handle looks at the editing folder alone and fails without one, even if other
    // locations exist. For other handles permit-commit sets the order: with it the local folder
    // comes before the archive, without it after; a sole location is used either way.
    struct Case {
        bool local, archive, permitCommit, editing;
        const char* root;   // expected root; "" for none (then the path is the local one)
        const char* path;   // expected path; null when GetPath fails
    };
    const Case cases[] = {
        {false, false, true, false, "", nullptr},
        {true, false, true, false, "", "/content/local/a"},
        {false, true, true, false, "builtin\\1", "b"},
        {true, true, true, false, "", "/content/local/a"},
        {false, false, false, false, "", nullptr},
        {true, false, false, false, "", "/content/local/a"},
        {false, true, false, false, "builtin\\1", "b"},
        {true, true, false, false, "builtin\\1", "b"},   // no permit-commit: the archive first
        {true, true, true, true, "", "/content/editing/e"},
        {true, true, false, true, "", nullptr},          // editing handle without editing folder
    };
    for (const Case& c : cases) {
        QDBAssetRecord r;
        if (c.local) r.localPath = "local/a";
        if (c.archive) {
            r.archiveName = Vex::PString("builtin\\1");
            r.archivePath = "b";
        }
        if (!c.permitCommit) r.privilegeFlags.Clear(kPrivPermitCommit);
        // The editing folder is set only where success is expected, which leaves the last case
        // with an editing handle and nothing to find.
        const bool withEditing = c.editing && c.path;
        if (withEditing) r.editingPath = "editing/e";
        QDBAssetHandle h(&r, c.editing);
        // GetPath has to overwrite both outputs, on failure too, where root must end up null and
        // path empty.
        Vex::PString root("stale");
        Vex::String path("stale");
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case.
        const std::string label = std::to_string(&c - cases);
        EXPECT_EQ(h.GetPath(root, path), c.path != nullptr) << label;
        EXPECT_EQ(root, *c.root ? Vex::PString(c.root) : Vex::PString()) << label;
        EXPECT_EQ(Vex::FilePath(path).ReplaceBackSlashes().Text(), c.path ? c.path : "") << label;
    }
    SetDataPath("");
}

TEST(AssetRecord, MeasureSizeAndScripts) {
    Vex::Testing::TempFolder temp("korval-record");
    ASSERT_TRUE(Vex::FileOps::Md(temp / "local/a/sub"));
    ASSERT_TRUE(Vex::FileOps::Md(temp / "arch/b"));
    std::ofstream(temp / "local/a/one.txt") << "12345";
    // The upper-case extension and the subfolder are deliberate: the script search has to ignore
    // case and to descend. "x.gsl" below only begins like a script extension and must not match.
    std::ofstream(temp / "local/a/sub/two.GSE") << "123";
    std::ofstream(temp / "arch/b/x.gsl") << "1234567";
    SetDataPath(temp.Path().c_str());
    Vex::FileOps::Subst("korvalarch", temp / "arch", true);

    QDBAssetRecord r;
    EXPECT_EQ(r.MeasureSize(), -1);
    r.statusFlags.Set(kStatusBuiltIn);
    // A built-in record measures 0 even without a location, while -1 is left for an ordinary
    // record that has nothing to measure.
    EXPECT_EQ(r.MeasureSize(), 0);
    r.archiveName = Vex::PString("korvalarch");
    r.archivePath = "b";
    EXPECT_EQ(r.MeasureSize(), 0);      // built-in: not measured in its archive
    r.statusFlags.Clear(kStatusBuiltIn);
    EXPECT_EQ(r.MeasureSize(), 7);
    // From here on the local folder is measured in place of the archive: 5 bytes plus 3 in the
    // subfolder give 8, not the archive's 7.
    r.localPath = "local\\a";
    EXPECT_EQ(r.MeasureSize(), 8);
    EXPECT_TRUE(QDBAssetRecord::FolderHasScripts(Vex::PString(), (temp / "local/a").c_str()));
    EXPECT_FALSE(QDBAssetRecord::FolderHasScripts(r.archiveName, "b"));

    // Over 2 GiB in total: the stored size is the largest int32, never a wrapped value.
    {
        std::ofstream big(temp / "local/a/big.bin", std::ios::binary);
        // Seeking to 3 GiB and writing one byte makes a file of 3,221,225,473 bytes without
        // writing them all. With the other 8 bytes, a plain cast to int32 would give
        // -1,073,741,815. The enclosing block closes the stream, so the full size is on disk
        // before it is measured.
        big.seekp(3LL << 30);
        big.put('x');
    }
    EXPECT_EQ(r.MeasureSize(), kMaxStoredSize);
    Vex::FileOps::Subst("korvalarch");
    SetDataPath("");
}

} // namespace
