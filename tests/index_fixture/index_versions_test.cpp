// Reading index files of every layout version from bytes made by the fixture writer.
#include <gtest/gtest.h>

#include "assetdb/database_lock_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/tables/dependency_table.h"
#include "core/streams/stream.h"
#include "media/texture/texture_convert_job.h"
#include "net/station/download_station.h"
#include "tests/index_fixture/index_fixture_writer.h"
#include "vex/base/buffer.h"

namespace {

using IndexFixture::Make;
using IndexFixture::Options;
using IndexFixture::Record;

// The seek back is needed because the write leaves the position behind the last byte, and reading
// must begin at the magic.
bool ReadBytes(const std::string& bytes, QDBAssetIndex& index) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    b.Seek(0, 0);
    return ReadDatabase(b, index);
}

// Every field set away from a new record's defaults.
Record FullRecord(int32_t content = 42) {
    Record r;
    r.contentId = content;
    r.packed = KUID(1234, content, 3).Pack();
    r.kindTags = "scenery";
    r.name = "Signal box";
    r.regionList = "Korval";
    r.eraList = "1950s";
    r.keywords = "box;signal";
    r.editingPath = "editing\\box";
    r.archivePath = "arc\\path";
    r.archiveName = "builtin\\1";
    r.localPath = "local\\hash-0A\\box";
    r.mapContentId = 77;
    r.mapPacked = KUID(5, 77).Pack();
    // With each flag byte set to 1, a bit missing after the read was either not stored by that
    // version or cleared by the reader.
    for (uint8_t& b : r.location) b = 1;
    for (uint8_t& b : r.status) b = 1;
    r.replacedCurrent = 1;
    for (uint8_t& b : r.privilege) b = 1;
    r.hasScripts = 1;
    r.sizeOnDisk = 98765;
    r.build = 3.5f;
    r.rating = 4;
    r.installedTime = 1700000000;
    r.modifiedTime = 1700000500;
    r.reservedText = "reserved";
    r.altName = "Box, signal";
    r.folderSignature = 0xABCDEF01u;
    return r;
}

// The pending change bits, the download station, the dependency table and the texture switch live
// outside the index, so they are reset around each test to keep one test's result from reaching
// the next.
class IndexVersions : public ::testing::Test {
protected:
    void SetUp() override {
        TakePendingChangeBits();
        QDBDownloadStation::SetState("0", 0, {});
    }
    void TearDown() override {
        index.Clear();
        GetDependencyTable().DeleteAll();
        SetTextureAccelerationOff(false);
        TakePendingChangeBits();
    }
    QDBAssetIndex index;
};

TEST_F(IndexVersions, EachVersionReadsItsFieldsAndDefaultsTheRest) {
    const QDBAssetRecord defaults;
    // Versions 33 and 34 lie on either side of the start of scrambling, 36 carries the second
    // reserved text, 41 has a soup in place of the two plain words of 30 to 40, and 42 widens the
    // repair level to a word.
    for (uint32_t v : {20u, 25u, 33u, 34u, 36u, 38u, 41u, 42u}) {
        SCOPED_TRACE(v);
        Options o;
        o.flagA = 1;
        o.flagB = 1;
        o.loginDate = 1600000000;
        o.productCheckTime = 0xFFFFFFFFFFFFFFFFull;
        o.repairLevel = v >= 42 ? 50 : 1;
        o.settingsValue = 9;
        ASSERT_TRUE(ReadBytes(Make(v, {FullRecord()}, o), index));
        ASSERT_EQ(index.RecordCount(), 1);
        const QDBAssetRecord& r = *index.RecordAt(0);
        EXPECT_EQ(r.kuid, KUID(1234, 42, 3));
        EXPECT_EQ(r.mapKuid, KUID(5, 77));
        EXPECT_EQ(r.name, "Signal box");
        EXPECT_EQ(r.altName, "Box, signal");
        EXPECT_EQ(std::string(r.archiveName.c_str()), "builtin\\1");
        EXPECT_EQ(r.localPath, "local\\hash-0A\\box");
        EXPECT_EQ(r.sizeOnDisk, 98765);
        EXPECT_FLOAT_EQ(r.build, 3.5f);
        EXPECT_EQ(r.rating, 4);
        EXPECT_EQ(r.modifiedTime, 1700000500u);
        EXPECT_EQ(r.locationFlags.Load(), 0xFF);
        // The file stores no search text, so a non-empty one must have been built during loading.
        EXPECT_FALSE(r.searchText.empty());
        // Items a version lacks keep the new record's defaults.
        EXPECT_EQ(r.folderSignature, v >= 21 ? 0xABCDEF01u : 0u);
        // 0x6F is bits 0 to 3, 5 and 6, which all these versions store. Bit 4 joins from 28 and
        // bit 7 from 23, so version 20 expects 0x6F, version 25 expects 0xEF and version 33
        // expects 0xFF.
        uint8_t status = 0x6F;
        if (v >= 28) status |= kStatusWarnings;
        if (v >= 23) status |= kStatusReplaced;
        EXPECT_EQ(r.statusFlags.Load(), status);
        // The file holds only a yes or no byte here, from 23 on; a yes must turn into the loaded
        // index's own generation.
        EXPECT_EQ(r.replacedGeneration.Load(), v >= 23 ? index.Generation() : 0u);
        // Privilege bits 0 and 1 are stored from 29 on. Below that the expected value is taken
        // from a fresh record, so the check holds whatever the defaults are.
        const uint8_t defaultLow = defaults.privilegeFlags.Load() & (kPrivRequiresOthers | kPrivRequiredByOthers);
        EXPECT_EQ(r.privilegeFlags.Load() & (kPrivRequiresOthers | kPrivRequiredByOthers),
                  v >= 29 ? (kPrivRequiresOthers | kPrivRequiredByOthers) : defaultLow);
        EXPECT_EQ(r.hasScripts, v >= 33 ? 1 : 0);
        EXPECT_EQ(index.flagA, v >= 36 ? 1 : 0);
        EXPECT_EQ(index.flagB, v >= 25 ? 1 : 0);
        EXPECT_EQ(IsTextureAccelerationOff(), v >= 25);
        EXPECT_EQ(index.loginDate, v >= 31 ? 1600000000u : 0u);
        EXPECT_EQ(index.productCheckTime, v >= 32 ? -1 : 0);
        EXPECT_EQ(index.settings.GetInt("x", -1), v >= 27 ? 9 : -1);
        // The bits are taken once in each pass, so that one version's 0x40 is not counted for the
        // next. It is expected from 27 on, where the file holds a settings soup.
        EXPECT_EQ((TakePendingChangeBits() & 0x40) != 0, v >= 27);
        // The repair level: a byte meaning 100 below version 42, the word itself at 42.
        EXPECT_EQ(index.repairLevel, v >= 42 ? 50u : 100u);
        EXPECT_TRUE(index.SettingsReleased());
        index.Clear();
        SetTextureAccelerationOff(false);
    }
}

TEST_F(IndexVersions, BaseRecordsLosePermitCommitUpToVersion36) {
    // The file sets the privilege bytes to 1 for all four versions, so at 20 and 36 the bit can
    // only be lost through the reader's rule for the archive name "base".
    for (uint32_t v : {20u, 36u, 38u, 42u}) {
        SCOPED_TRACE(v);
        Record r = FullRecord();
        r.archiveName = "base";
        ASSERT_TRUE(ReadBytes(Make(v, {r}), index));
        EXPECT_EQ((index.RecordAt(0)->privilegeFlags.Load() & kPrivPermitCommit) != 0, v > 36);
    }
}

TEST_F(IndexVersions, ArchiveBitsNeedAnArchivePath) {
    // Both records are written with all location and status bits set and differ only in content id
    // and archive path, so bits missing from the first one come from its empty path.
    Record without = FullRecord(1);
    without.archivePath.clear();
    Record with = FullRecord(2);
    ASSERT_TRUE(ReadBytes(Make(42, {without, with}), index));
    const QDBAssetRecord* a = index.FindRecord(KUID(1234, 1, 3));
    const QDBAssetRecord* b = index.FindRecord(KUID(1234, 2, 3));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->locationFlags.Load() & kLocArchiveRoot, 0);
    EXPECT_EQ(a->statusFlags.Load() & kStatusBuiltIn, 0);
    EXPECT_NE(b->locationFlags.Load() & kLocArchiveRoot, 0);
    EXPECT_NE(b->statusFlags.Load() & kStatusBuiltIn, 0);
}

TEST_F(IndexVersions, RefusedFilesLeaveTheIndexEmpty) {
    const std::string good = Make(42, {FullRecord()});
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badMagic = good;
    badMagic[0] ^= 1;
    std::string longer = good;
    longer[8] = static_cast<char>(longer[8] + 1);
    std::string padded = good + std::string(1, '\0');
    Options zero;
    zero.forcedCount = 0;
    Options huge;
    huge.forcedCount = 1000000;
    Options station;
    station.stationVersion = 2;
    std::string trailing = Make(42, {FullRecord()});
    const std::vector<Case> cases = {
        {"version 37", Make(37, {FullRecord()})},
        {"version 39", Make(39, {FullRecord()})},
        {"version 19", Make(19, {FullRecord()})},
        {"version 43", Make(43, {FullRecord()})},
        {"wrong magic", badMagic},
        {"length word changed", longer},
        {"file longer than its length word", padded},
        {"record count 0", Make(42, {}, zero)},
        {"record count beyond the file", Make(42, {FullRecord()}, huge)},
        {"download-station block of version 2", Make(42, {FullRecord()}, station)},
        {"empty file", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A loaded index first, so emptying is seen.
        ASSERT_TRUE(ReadBytes(good, index));
        EXPECT_FALSE(ReadBytes(c.bytes, index));
        EXPECT_EQ(index.RecordCount(), 0);
        EXPECT_EQ(index.FindRecord(KUID(1234, 42, 3)), nullptr);
    }
    // Every truncation of a good file fails cleanly, the length word patched to match.
    for (size_t n = 12; n < good.size(); n += 7) {
        std::string cut = good.substr(0, n);
        // Bytes 8 to 11 hold the length word, which is not scrambled and can be patched in place;
        // starting at 12 keeps it inside the cut. With the length matching, the refusal must come
        // from the missing data. The kept bytes still decode, because scrambling depends on offset
        // and seed, not on length.
        for (int i = 0; i < 4; ++i) cut[8 + i] = static_cast<char>(static_cast<uint32_t>(n) >> (8 * i));
        EXPECT_FALSE(ReadBytes(cut, index)) << n;
        EXPECT_EQ(index.RecordCount(), 0);
    }
}

TEST_F(IndexVersions, DuplicateRecordsAreDroppedAndAWrongIdentifierMagicIsSkipped) {
    // The twin differs in name only, so the name found later tells which copy was kept: the first.
    // With content 7 as the third record, three written records give a count of 2.
    Record twin = FullRecord();
    twin.name = "Twin";
    Options o;
    o.installationMagic = 0x01020304u;
    o.urls = {"https://example.invalid/a.gz"};
    o.lastReceived = "stamp";
    ASSERT_TRUE(ReadBytes(Make(42, {FullRecord(), twin, FullRecord(7)}, o), index));
    EXPECT_EQ(index.RecordCount(), 2);
    EXPECT_EQ(index.FindRecord(KUID(1234, 42, 3))->name, "Signal box");
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "stamp");
    EXPECT_EQ(QDBDownloadStation::QueuedUrls(), std::vector<std::string>{"https://example.invalid/a.gz"});
}

} // namespace
