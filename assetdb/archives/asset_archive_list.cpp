/*
 * Keeps the archive records in one process-wide list and moves them to and from the index block.
 * Reading clears the list, appends records as they are parsed and clears it again on the first
 * failure, so the result is the whole block or nothing. The list's public functions take the
 * database lock themselves, while Records and ClearLocked rely on their caller holding it.
 */
#include "assetdb/archives/asset_archive_list.h"

#include "assetdb/qdb_lock.h"
#include "core/streams/stream.h"
#include "vex/base/rand.h"

namespace {

using RecordList = BlockList<AssetArchiveRecord*, 16>;

RecordList& Records() {
    // Never destroyed: the process ends itself without running global destructors.
    static RecordList* records = new RecordList;
    return *records;
}

// The smallest record: version, flag, value, two empty strings, id, k and the end tag.
constexpr int64_t kMinRecordBytes = 4 + 1 + 4 + 4 + 4 + 4 + 4 + 4;
constexpr int64_t kKuidBytes = 8;

// Gives 0, not a negative number, at or past the end, so the size checks then accept only a count
// of 0.
int64_t BytesLeft(TStream& stream) {
    const int64_t position = stream.Tell();
    const int64_t size = stream.Size();
    return size > position ? size - position : 0;
}

bool ReadU32(TStream& stream, uint32_t& value) { return stream.ReadInt32(value) == 4; }

// Stops at the first bad field and leaves the record half filled; Read then discards it with the
// whole list.
bool ReadRecord(TStream& stream, AssetArchiveRecord& record) {
    uint32_t version = 0;
    if (!ReadU32(stream, version) || version != AssetArchiveRecord::kVersion) return false;
    if (stream.ReadAtLeast(&record.flag, 1, 1) != 1 || !ReadU32(stream, record.value)) return false;
    record.archivePath = stream.ReadString();
    record.name = stream.ReadString();
    uint32_t k = 0;
    // ReadString gives no status of its own, so both strings are judged here by the stream's
    // error.
    if (stream.GetError() != 0 || !ReadU32(stream, record.id) || !ReadU32(stream, k)) return false;
    // Widened before multiplying: k = 0x20000000 times 8 is 2^32, which would wrap to 0 in 32 bits
    // and pass.
    if (static_cast<int64_t>(k) * kKuidBytes > BytesLeft(stream)) return false;
    for (uint32_t i = 0; i < k; ++i) {
        const KUID kuid = KUID::Read(stream);
        if (stream.GetError() != 0) return false;
        // Null KUIDs are dropped, so a record written back can have a smaller k than the one read.
        if (!kuid.IsNull()) record.kuids.PushBack(kuid);
    }
    uint32_t tag = 0;
    return ReadU32(stream, tag) && tag == AssetArchiveRecord::kEndTag;
}

void ClearLocked() {
    RecordList& records = Records();
    for (AssetArchiveRecord* record : records) delete record;
    records.Clear();
}

} // namespace

AssetArchiveRecord::AssetArchiveRecord() : id(static_cast<uint32_t>(Vex::Rand::NextInt(0, 0x7FFFFFFF))) {}

void AssetArchiveList::ClearAll() {
    QDBLock lock(false);
    ClearLocked();
}

bool AssetArchiveList::Read(TStream& stream) {
    QDBLock lock(false);
    ClearLocked();
    uint32_t version = 0;
    uint32_t n = 0;
    // Each && matters: BytesLeft is asked after both words are read. At 29 bytes for the smallest
    // record, 100 bytes left allow n up to 3.
    bool ok = ReadU32(stream, version) && version == kVersion && ReadU32(stream, n) &&
              static_cast<int64_t>(n) <= BytesLeft(stream) / kMinRecordBytes;
    for (uint32_t i = 0; ok && i < n; ++i) {
        auto* record = new AssetArchiveRecord;
        // Joins the list before it is parsed, so ClearLocked also frees a record that fails
        // halfway.
        Records().PushBack(record);
        ok = ReadRecord(stream, *record);
        record->stored = 1;
    }
    if (!ok) ClearLocked();
    return ok;
}

void AssetArchiveList::Write(TStream& stream) {
    QDBLock lock(false);
    const RecordList& records = Records();
    uint32_t stored = 0;
    // The count precedes the records in the block, so this test must stay the same as the one in
    // the writing loop.
    for (const AssetArchiveRecord* record : records) stored += record->stored ? 1 : 0;
    stream.WriteInt32(kVersion);
    stream.WriteInt32(stored);
    for (const AssetArchiveRecord* record : records) {
        if (!record->stored) continue;
        stream.WriteInt32(AssetArchiveRecord::kVersion);
        stream.WriteInt8(record->flag);
        stream.WriteInt32(record->value);
        stream.WriteString(record->archivePath);
        stream.WriteString(record->name);
        stream.WriteInt32(record->id);
        stream.WriteInt32(static_cast<uint32_t>(record->kuids.Size()));
        for (const KUID& kuid : record->kuids) kuid.Write(stream);
        stream.WriteInt32(AssetArchiveRecord::kEndTag);
    }
}

int32_t AssetArchiveList::Count() {
    QDBLock lock(false);
    return Records().Size();
}

// The lock ends with the call; the pointer holds only until the list is next read or cleared.
const AssetArchiveRecord* AssetArchiveList::At(int32_t index) {
    QDBLock lock(false);
    AssetArchiveRecord** record = Records().At(index);
    return record ? *record : nullptr;
}

bool IsKuidInArchive(const KUID& kuid) {
    QDBLock lock(false);
    for (const AssetArchiveRecord* record : Records()) {
        if (record->kuids.Contains(kuid)) return true;
    }
    return false;
}
