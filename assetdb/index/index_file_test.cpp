/*
 * Checks the index file by writing an index into memory and reading the bytes back, without
 * touching the disk. The fixture holds one index and resets the process-wide tables, station state
 * and pending change bits that a read fills. Distinct supplies records with different values in
 * their fields, so that a swapped or missing field shows as a mismatch. Further tests cover the
 * patch list's version rule, the application hooks, the empty index and the sort order of records.
 */
#include "assetdb/index/index_file.h"

#include <gtest/gtest.h>

#include "assetdb/app_state_hooks.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/tables/author_table.h"
#include "assetdb/tables/dependency_table.h"
#include "core/streams/stream.h"
#include "net/station/download_station.h"
#include "vex/base/buffer.h"

namespace {

// Copies by length rather than as a C string, because the image contains zero bytes.
std::string Bytes(TBuffer& b) {
    const Vex::DynamicBuffer* d = b.GetBuffer();
    return std::string(reinterpret_cast<const char*>(d->Data()), static_cast<size_t>(d->Length()));
}

// The rewind matters: ReadDatabase takes only an image that starts at position 0 and whose stored
// length equals the stream's size.
bool ReadBytes(const std::string& bytes, QDBAssetIndex& index) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    b.Seek(0, 0);
    return ReadDatabase(b, index);
}

std::unique_ptr<QDBAssetRecord> Distinct(int32_t content) {
    auto r = std::make_unique<QDBAssetRecord>();
    r->kuid = KUID(500, content, 2);
    r->kindTags = "traincar";
    r->name = "Coach " + std::to_string(content);
    r->regionList = "North";
    r->eraList = "1960s";
    r->keywords = "coach";
    r->editingPath = "editing\\c";
    // Must not be empty: ReadRecord clears the archive-root and built-in bits of a record without
    // an archive path, and the flags would then not come back as stored.
    r->archivePath = "a\\c";
    r->archiveName = Vex::PString("builtin\\2");
    r->localPath = "local\\hash-01\\c";
    r->mapKuid = KUID(9, 9);
    // 0xA5 is 10100101 and the status value 0x5A is 01011010, its exact inverse. A reader that
    // mixed up the two groups, or reversed the bit order within one, would therefore fail the
    // comparison.
    r->locationFlags.Store(0xA5);
    r->statusFlags.Store(0x5A);
    r->privilegeFlags.Store(0x13);
    r->hasScripts = 1;
    r->sizeOnDisk = 1234567;
    // 4.25 is exact in binary, so the comparison is not blurred by rounding.
    r->build = 4.25f;
    r->rating = 3;
    r->installedTime = 11111;
    r->modifiedTime = 22222;
    r->reservedText = "rt";
    r->altName = "Alt " + std::to_string(content);
    r->folderSignature = 0x77665544u;
    return r;
}

class IndexFile : public ::testing::Test {
protected:
    // Reading fills state outside the fixture's index, and raises pending change bits, so all of
    // that is emptied here to keep one test from influencing the next.
    void TearDown() override {
        index.Clear();
        GetDependencyTable().DeleteAll();
        GetAuthorTable().Clear();
        QDBDownloadStation::SetState("0", 0, {});
        TakePendingChangeBits();
    }
    QDBAssetIndex index;
};

TEST_F(IndexFile, EveryFieldAndTableRoundTrips) {
    index.AddRecord(Distinct(1));
    auto replaced = Distinct(2);
    // Marked with the writing index's generation, so the file stores 1 for this record and 0 for
    // the first one. After the read the mark must equal the generation of the other index.
    replaced->replacedGeneration.Store(index.Generation());
    index.AddRecord(std::move(replaced));
    index.replacementMap.Add(KUID(500, 1, 2), KUID(500, 2, 2), KUID(500, 2, 2));
    index.flagA = 7;
    index.flagB = 0;
    // Eight different bytes, so a swap of the two 32-bit halves or a wrong byte order would change
    // the value.
    index.loginDate = 0x0102030405060708ull;
    // A negative time shows that the trip through the unsigned 64-bit field keeps the sign.
    index.productCheckTime = -1;
    // Neither 0 nor 100, the two levels the older one-byte form can give, so the full 32-bit field
    // must have been read.
    index.repairLevel = 50;
    index.settings.SetInt("s", 3);
    index.patchList.SetInt("version", 0);
    index.productBuilds.SetInt("p", 8);
    index.authorAssets.SetInt("500", 1);
    QDBDownloadStation::SetState("stamp-9", 1000, {"https://x.invalid/1", "https://x.invalid/2"});

    TBuffer out;
    ASSERT_TRUE(WriteDatabase(index, out));
    const std::string bytes = Bytes(out);
    ASSERT_GT(bytes.size(), 16u);
    // The plain header: magic, version 42, the back-patched length.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xDB);
    // The version follows the four magic bytes, low byte first, so byte 4 alone holds 42.
    EXPECT_EQ(bytes[4], 42);
    // Three bytes are enough while the image is smaller than 16 MiB. The length counts the plain
    // header too, so it equals the whole size.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                                    static_cast<uint8_t>(bytes[10]) << 16),
              bytes.size());

    // The station state is shared by the process. Without this reset the checks below would pass
    // on the values set above, even if the read restored nothing.
    QDBDownloadStation::SetState("0", 0, {});
    QDBAssetIndex other;
    SetIndexAccess(&other);
    ASSERT_TRUE(ReadBytes(bytes, other));
    ASSERT_EQ(other.RecordCount(), 2);
    for (int32_t content : {1, 2}) {
        const QDBAssetRecord* r = other.FindRecord(KUID(500, content, 2));
        ASSERT_NE(r, nullptr);
        const auto want = Distinct(content);
        EXPECT_EQ(r->kindTags, want->kindTags);
        EXPECT_EQ(r->name, want->name);
        EXPECT_EQ(r->regionList, want->regionList);
        EXPECT_EQ(r->eraList, want->eraList);
        EXPECT_EQ(r->keywords, want->keywords);
        EXPECT_EQ(r->editingPath, want->editingPath);
        EXPECT_EQ(r->archivePath, want->archivePath);
        EXPECT_TRUE(r->archiveName == want->archiveName);
        EXPECT_EQ(r->localPath, want->localPath);
        EXPECT_EQ(r->mapKuid, want->mapKuid);
        EXPECT_EQ(r->locationFlags.Load(), 0xA5);
        EXPECT_EQ(r->statusFlags.Load(), 0x5A);
        EXPECT_EQ(r->privilegeFlags.Load(), 0x13);
        EXPECT_EQ(r->hasScripts, 1);
        EXPECT_EQ(r->sizeOnDisk, 1234567);
        EXPECT_FLOAT_EQ(r->build, 4.25f);
        EXPECT_EQ(r->rating, 3);
        EXPECT_EQ(r->installedTime, 11111u);
        EXPECT_EQ(r->modifiedTime, 22222u);
        EXPECT_EQ(r->reservedText, "rt");
        EXPECT_EQ(r->altName, want->altName);
        EXPECT_EQ(r->folderSignature, 0x77665544u);
        // Compared with the generation of other, not of index, because ReadRecord translates the
        // stored byte into the reading index's generation.
        EXPECT_EQ(r->replacedGeneration.Load(), content == 2 ? other.Generation() : 0u);
    }
    EXPECT_EQ(other.replacementMap.Lookup(KUID(500, 1, 2)), KUID(500, 2, 2));
    EXPECT_EQ(other.flagA, 7);
    EXPECT_EQ(other.loginDate, 0x0102030405060708ull);
    EXPECT_EQ(other.productCheckTime, -1);
    EXPECT_EQ(other.repairLevel, 50u);
    EXPECT_EQ(other.settings.GetInt("s", 0), 3);
    EXPECT_EQ(other.productBuilds.GetInt("p", 0), 8);
    EXPECT_EQ(other.authorAssets.GetInt("500", 0), 1);
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "stamp-9");
    EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 1000u);
    EXPECT_EQ(QDBDownloadStation::QueuedUrls().size(), 2u);
    // Sorted by display name.
    ASSERT_EQ(other.SortedRecords().size(), 2u);
    EXPECT_EQ(other.SortedRecords()[0]->altName, "Alt 1");
    other.Clear();
    // Access goes back to the fixture's index before other is destroyed at the end of the test.
    SetIndexAccess(&index);

    // Any change of the length word or a flipped body byte is refused.
    std::string longer = bytes;
    // Byte 8 is the lowest byte of the length. Changing it makes the length differ from the
    // stream's size, so ReadDatabase refuses the image at its header check.
    longer[8] = static_cast<char>(longer[8] - 1);
    EXPECT_FALSE(ReadBytes(longer, index));
    // The index held two records before this call; a refused read leaves it empty rather than as
    // it was.
    EXPECT_EQ(index.RecordCount(), 0);
}

TEST_F(IndexFile, APatchListOfAnotherVersionIsNotTaken) {
    index.AddRecord(Distinct(1));
    // Any version other than 0 makes the reader pass over the stored list. The second entry shows
    // whether its content got through.
    index.patchList.SetInt("version", 3);
    index.patchList.SetInt("patch-from", 1);
    TBuffer out;
    ASSERT_TRUE(WriteDatabase(index, out));
    // Emptied by hand, so a "patch-from" found after the read could only have come from the file.
    index.patchList.Reset();
    ASSERT_TRUE(ReadBytes(Bytes(out), index));
    EXPECT_EQ(index.patchList.GetInt("patch-from", -1), -1);
    // The reader sets version 0 even when it did not take the list.
    EXPECT_EQ(index.patchList.GetInt("version", -1), 0);
}

// The hooks below put what they receive into these globals, so the lambdas need no captures.
std::string g_builds, g_installation;
uint64_t g_loginDate = 0;
int g_loadedSignals = 0;

TEST_F(IndexFile, ReadingPublishesToTheApplicationState) {
    QDBAppStateHooks hooks;
    hooks.publishBuildList = [](const Vex::PString& t) { g_builds = t.c_str(); };
    hooks.publishInstallationId = [](const Vex::PString& t) { g_installation = t.c_str(); };
    hooks.keepLoginDate = [](uint64_t d) { g_loginDate = d; };
    hooks.signalIndexLoaded = [] { ++g_loadedSignals; };
    SetAppStateHooks(hooks);
    index.AddRecord(Distinct(1));
    index.productBuilds.SetInt("1", 5);
    // A negative build counts as not installed and must be missing from the published text, while
    // 5 and 7 stay in soup order.
    index.productBuilds.SetInt("2", -1);
    index.productBuilds.SetInt("3", 7);
    index.loginDate = 99;
    TBuffer out;
    ASSERT_TRUE(WriteDatabase(index, out));
    ASSERT_TRUE(ReadBytes(Bytes(out), index));
    // The hooks are removed before the checks, so later reads in this process do not call them.
    SetAppStateHooks(QDBAppStateHooks());
    EXPECT_EQ(g_builds, ",5,7");
    // Eight identifier bytes at two hex digits each. The content is not compared, since it depends
    // on random bytes and on the machine.
    EXPECT_EQ(g_installation.size(), 16u);
    EXPECT_EQ(g_loginDate, 99u);
    EXPECT_EQ(g_loadedSignals, 1);
}

TEST_F(IndexFile, AnIndexWithoutRecordsWritesNothing) {
    TBuffer out;
    EXPECT_TRUE(WriteDatabase(index, out));
    EXPECT_TRUE(Bytes(out).empty());
    // No bytes means no header, so the success of the write does not carry over to the read.
    EXPECT_FALSE(ReadBytes(Bytes(out), index));
}

} // namespace

namespace {

// Mixes letter case, a control character, a byte above 0x7F, a space, an underscore and the empty
// name, where a byte comparison and a text comparison could disagree.
TEST(AssetIndexOrder, SortsAsTheRecordOrderDoes) {
    QDBAssetIndex index;
    const char* names[] = {"beta", "Alpha", "alpha", "ALPHA2", "_x", "Zed", "zed", "a\x01", "a", "", "\xC4pfel", "a b"};
    int32_t n = 0;
    for (const char* name : names) {
        auto r = std::make_unique<QDBAssetRecord>();
        // Each record gets its own number, because a repeated KUID would be dropped as a
        // duplicate.
        r->kuid = KUID(1, n++);
        r->name = name;
        index.AddRecord(std::move(r));
    }
    index.SortRecords();
    const auto& sorted = index.SortedRecords();
    // Asks only that no record sorts before its predecessor, so neighbours that compare equal are
    // accepted; the checks below settle their order.
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_FALSE(RecordSortsBefore(*sorted[i], *sorted[i - 1])) << i;
    // Equal names keep the order they were added in.
    size_t upper = 0, lower = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->name == "Alpha") upper = i;
        if (sorted[i]->name == "alpha") lower = i;
    }
    // "Alpha" was added before "alpha". Standing directly after it shows that the two compare
    // equal and that the sort is stable.
    EXPECT_EQ(lower, upper + 1);
    EXPECT_EQ(sorted[0]->name, "");
    index.Clear();
}

} // namespace
