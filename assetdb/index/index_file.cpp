/*
 * Turns the asset index and the process-wide tables beside it into one binary image and back. The
 * body carries no tags, so WriteDatabase and ReadBody must handle the same items in the same
 * order; version tests in the reader account for items that older layouts lack or still hold.
 * IndexReader counts down the bytes left, and after a table has read the body stream itself,
 * Resync corrects that count. ReadDatabase checks the plain header first and clears everything
 * again when ReadBody fails. Saving builds the image in memory before the file is opened.
 */
#include "assetdb/index/index_file.h"

#include <cstring>
#include <string>

#include "assetdb/app_state_hooks.h"
#include "assetdb/archives/asset_archive_list.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/installation_id.h"
#include "assetdb/tables/author_table.h"
#include "assetdb/tables/dependency_table.h"
#include "core/log/korval_log.h"
#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "core/streams/stream_obfuscated.h"
#include "media/texture/texture_convert_job.h"
#include "net/station/download_station.h"
#include "vex/base/buffer.h"
#include "vex/base/file.h"

namespace {

constexpr uint32_t kMaxText = TStream::kMaxStringBytes;

// Reads fields from the index body, bounded by the bytes the file has left. The first short
// read, or an error on either stream, fails this and every later read.
class IndexReader {
public:
    IndexReader(TStream& body, TStream& file, uint64_t left) : body_(body), file_(file), left_(left) {}

    // The bound is tested before the stream is touched, so a refused length consumes nothing. With
    // n of 0 the stream is not read, but Check still runs, so an earlier stream error is noticed
    // even by an empty field.
    bool Bytes(void* dst, uint32_t n) {
        if (failed_ || n > left_) return Fail();
        if (n != 0 && body_.Read(dst, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) return Fail();
        left_ -= n;
        return Check();
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // Low byte first: DB A2 EB CE gives 0xCEEBA2DB. The top byte is made unsigned before its
        // shift, because 0x80 or more moved up by 24 bits does not fit a signed int.
        v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi)) return false;
        v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    }
    bool F32(float& v) {
        uint32_t bits = 0;
        if (!U32(bits)) return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool Kuid(KUID& k) {
        uint32_t content = 0, packed = 0;
        if (!U32(content) || !U32(packed)) return false;
        k = KUID::Unpack(packed, static_cast<int32_t>(content));
        return true;
    }
    // u32 n and n bytes, cut at the first NUL. The writer never stores more than kMaxText.
    bool Text(std::string& out) {
        uint32_t n = 0;
        if (!U32(n)) return false;
        // Both limits are tested before the resize, so a wrong length fails here instead of
        // causing a huge allocation.
        if (n > kMaxText || n > left_) return Fail();
        out.resize(n);
        if (!Bytes(out.data(), n)) return false;
        // Only the result is cut. All n bytes have been consumed by now, so the next field still
        // starts at the right place: a length of 5 holding "ab", a NUL and "cd" gives "ab".
        const size_t nul = out.find('\0');
        if (nul != std::string::npos) out.resize(nul);
        return true;
    }
    bool String(Vex::String& out) { return Text(out); }
    bool PString(Vex::PString& out) {
        std::string text;
        uint32_t n = 0;
        if (!U32(n)) return false;
        if (n == 0) {
            out = Vex::PString();
            return true;
        }
        if (n > kMaxText || n > left_) return Fail();
        text.resize(n);
        if (!Bytes(text.data(), n)) return false;
        const size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        out = Vex::PString(std::string_view(text));
        return true;
    }
    // A reserved string: a length above kMaxText is skipped, as long as the file holds it.
    bool SkipCounted() {
        uint32_t n = 0;
        if (!U32(n)) return false;
        if (n > left_) return Fail();
        char scratch[512];
        // Consumes the text in pieces through the scratch buffer, so its length never decides an
        // allocation: 1300 bytes go as 512, 512 and 276.
        while (n > 0) {
            const uint32_t step = n < sizeof scratch ? n : static_cast<uint32_t>(sizeof scratch);
            if (!Bytes(scratch, step)) return false;
            n -= step;
        }
        return true;
    }
    // After a table's own reader ran on the body stream: recounts what is left.
    bool Resync(uint64_t total) {
        if (failed_) return false;
        // The position counts from the start of the file, as total does: with total 1000 and
        // position 900, 100 bytes are left. A position past total is refused first, since the
        // unsigned subtraction would wrap.
        const int64_t at = body_.Tell();
        if (at < 0 || static_cast<uint64_t>(at) > total) return Fail();
        left_ = total - static_cast<uint64_t>(at);
        return Check();
    }
    // Dividing avoids the overflow that count * each could have. With 1000 bytes left and 112
    // bytes each, 8 items pass and 9 do not.
    bool CanHold(uint64_t count, uint64_t each) const { return each == 0 || count <= left_ / each; }
    uint64_t Left() const { return left_; }
    bool Failed() const { return failed_; }

private:
    bool Fail() {
        failed_ = true;
        return false;
    }
    bool Check() {
        if (body_.GetError() != 0 || file_.GetError() != 0) return Fail();
        return true;
    }

    TStream& body_;
    TStream& file_;
    uint64_t left_;
    bool failed_ = false;
};

// Load and Store are two separate steps. That is enough here because ReadRecord works on a record
// that has not yet been added to the index.
void SetBit(CopyableAtomic<uint8_t>& flags, uint8_t bit, bool on) {
    const uint8_t v = flags.Load();
    flags.Store(on ? static_cast<uint8_t>(v | bit) : static_cast<uint8_t>(v & ~bit));
}

bool ReadBit(IndexReader& in, CopyableAtomic<uint8_t>& flags, uint8_t bit) {
    uint8_t b = 0;
    if (!in.U8(b)) return false;
    SetBit(flags, bit, b != 0);
    return true;
}

void WriteBit(TStream& out, uint8_t flags, uint8_t bit) { out.WriteInt8((flags & bit) ? 1 : 0); }

void WriteKuid(TStream& out, const KUID& k) {
    out.WriteInt32(static_cast<uint32_t>(k.contentId));
    out.WriteInt32(k.Pack());
}

// Takes the fields in the order WriteRecord stores them. A field that the given version lacks
// keeps the value the new record started with. On false the record is only partly filled, and
// ReadBody discards it.
bool ReadRecord(IndexReader& in, uint32_t version, uint32_t generation, QDBAssetRecord& r) {
    if (!in.Kuid(r.kuid) || !in.String(r.kindTags) || !in.String(r.name) || !in.String(r.regionList) ||
        !in.String(r.eraList) || !in.String(r.keywords) || !in.String(r.editingPath) ||
        !in.String(r.archivePath) || !in.PString(r.archiveName) || !in.String(r.localPath) ||
        !in.Kuid(r.mapKuid))
        return false;
    for (int bit = 0; bit < 8; ++bit) {
        if (!ReadBit(in, r.locationFlags, static_cast<uint8_t>(1u << bit))) return false;
    }
    // The archive-root and built-in bits stand only with an archive path.
    if (r.archivePath.empty()) SetBit(r.locationFlags, kLocArchiveRoot, false);
    if (!ReadBit(in, r.statusFlags, kStatusBuiltIn)) return false;
    if (r.archivePath.empty()) SetBit(r.statusFlags, kStatusBuiltIn, false);
    if (!ReadBit(in, r.statusFlags, kStatusMissingDeps) || !ReadBit(in, r.statusFlags, kStatusMissingKnown) ||
        !ReadBit(in, r.statusFlags, kStatusFaulty))
        return false;
    if (version >= 28 && !ReadBit(in, r.statusFlags, kStatusWarnings)) return false;
    if (!ReadBit(in, r.statusFlags, kStatusFaultyDeps) || !ReadBit(in, r.statusFlags, kStatusFaultyKnown))
        return false;
    if (version >= 23) {
        if (!ReadBit(in, r.statusFlags, kStatusReplaced)) return false;
        uint8_t current = 0;
        if (!in.U8(current)) return false;
        // The file holds just whether the mark belonged to the writer's current generation. It is
        // translated to the reading index's own generation, so the mark stays current after a load
        // even if the two numbers differ.
        r.replacedGeneration.Store(current != 0 ? generation : 0);
    }
    if (!ReadBit(in, r.privilegeFlags, kPrivPermitCommit) || !ReadBit(in, r.privilegeFlags, kPrivPermitEdit) ||
        !ReadBit(in, r.privilegeFlags, kPrivListing))
        return false;
    // The stored bit is overridden for these versions, so this must follow both the archive name
    // and the commit bit.
    if (version <= 36 && r.archiveName == BaseRootName()) SetBit(r.privilegeFlags, kPrivPermitCommit, false);
    if (version >= 29) {
        if (!ReadBit(in, r.privilegeFlags, kPrivRequiresOthers) ||
            !ReadBit(in, r.privilegeFlags, kPrivRequiredByOthers))
            return false;
    }
    if (version >= 33 && !in.U8(r.hasScripts)) return false;
    uint32_t size = 0;
    if (!in.U32(size) || !in.F32(r.build) || !in.U8(r.rating) || !in.U64(r.installedTime) ||
        !in.U64(r.modifiedTime) || !in.String(r.reservedText) || !in.String(r.altName))
        return false;
    r.sizeOnDisk = static_cast<int32_t>(size);
    if (version >= 21 && !in.U32(r.folderSignature)) return false;
    return true;
}

// Stores the newest layout only, so none of the version tests of ReadRecord appear here. A field
// added here needs a new file version, a matching test in ReadRecord and its bytes in
// MinimumRecordBytes.
void WriteRecord(TStream& out, const QDBAssetRecord& r, uint32_t generation) {
    WriteKuid(out, r.kuid);
    out.WriteString(r.kindTags);
    out.WriteString(r.name);
    out.WriteString(r.regionList);
    out.WriteString(r.eraList);
    out.WriteString(r.keywords);
    out.WriteString(r.editingPath);
    out.WriteString(r.archivePath);
    out.WritePString(r.archiveName);
    out.WriteString(r.localPath);
    WriteKuid(out, r.mapKuid);
    const uint8_t loc = r.locationFlags.Load();
    for (int bit = 0; bit < 8; ++bit) WriteBit(out, loc, static_cast<uint8_t>(1u << bit));
    const uint8_t st = r.statusFlags.Load();
    // One byte for each bit, lowest first, while ReadRecord takes these eight bytes by name from
    // built-in to replaced. The file format therefore fixes the numbering of the status bits;
    // renumbering them would mix up the flags.
    for (int bit = 0; bit < 8; ++bit) WriteBit(out, st, static_cast<uint8_t>(1u << bit));
    // Compared with the index's generation at the time of writing: with generation 5, a record
    // marked 5 stores 1 and one marked 4 stores 0.
    out.WriteInt8(r.replacedGeneration.Load() == generation ? 1 : 0);
    const uint8_t pr = r.privilegeFlags.Load();
    WriteBit(out, pr, kPrivPermitCommit);
    WriteBit(out, pr, kPrivPermitEdit);
    WriteBit(out, pr, kPrivListing);
    WriteBit(out, pr, kPrivRequiresOthers);
    WriteBit(out, pr, kPrivRequiredByOthers);
    out.WriteInt8(r.hasScripts != 0 ? 1 : 0);
    out.WriteInt32(r.sizeOnDisk);
    uint32_t bits = 0;
    // Copies the float's bit pattern, so the value comes back exactly rather than rounded to an
    // integer; F32 does the reverse.
    std::memcpy(&bits, &r.build, 4);
    out.WriteInt32(bits);
    out.WriteInt8(r.rating);
    // The times go out as they lie in memory, which agrees with the low-half-first U64 of the
    // reader on a little-endian machine.
    out.Write(&r.installedTime, 8);
    out.Write(&r.modifiedTime, 8);
    out.WriteString(r.reservedText);
    out.WriteString(r.altName);
    out.WriteInt32(r.folderSignature);
}

// A complete binary soup; a soup without children is its 16-byte header with body size 0.
bool ReadSoup(IndexReader& in, TStream& body, uint64_t total, ACSChunkRef& out) {
    // Resetting first means that a soup without content leaves out empty while the result is still
    // true; false is kept for a block that does not parse or does not fit.
    out.Reset();
    uint32_t words[4] = {};
    for (uint32_t& w : words) {
        if (!in.U32(w)) return false;
    }
    // The last header word is the body size. It is held against the bytes left before it sizes the
    // string below.
    if (words[0] != kSoupMagic || words[3] > in.Left()) return false;
    if (words[3] == 0) return true;
    // Hand the whole soup to the soup reader: its header is rebuilt in a buffer in front of
    // the body bytes, which are read here first.
    TBuffer soup;
    soup.Write(words, static_cast<int32_t>(sizeof words));
    std::string bytes(words[3], '\0');
    if (!in.Bytes(bytes.data(), words[3])) return false;
    soup.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing left the buffer's position at its end, so it goes back to the start before the soup
    // reader takes over.
    soup.Seek(0, 0);
    RefPtr<TDBBinaryFile> file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    if (!file->Read(soup)) return false;
    ACSChunkRef root = file->GetRoot();
    if (root && !root.IsEmpty()) out = std::move(root);
    (void)body;
    (void)total;
    return true;
}

// An absent soup still has to take its place in the untagged body, so a bare header stands in for
// it. ReadSoup reads those 16 bytes and returns an empty soup.
void WriteSoup(TStream& out, const ACSChunkRef& soup) {
    if (soup && !soup.IsEmpty() && soup.GetChildCount() > 0 && WriteBinarySoup(soup, out)) return;
    out.WriteInt32(kSoupMagic);
    out.WriteInt32(1u);
    out.WriteInt32(0u);
    out.WriteInt32(0u);
}

// Rounds a seed read from the plain header into the reader's mode-1 attach.
bool ReadBody(TStream& file, TStreamObfuscated& body, uint32_t version, uint64_t total, QDBAssetIndex& index) {
    // ReadDatabase has already checked that the body position is not past total, so this
    // subtraction cannot wrap. What remains excludes the plain header and whatever the attach
    // consumed.
    IndexReader in(body, file, total - static_cast<uint64_t>(body.Tell()));
    uint32_t count = 0;
    // A count of 0 is refused, which agrees with WriteDatabase: it never writes an image without
    // records.
    if (!in.U32(count) || count == 0) return false;
    // Tested before Reserve, so the memory set aside stays in proportion to the file. A version 42
    // body with 1120 bytes left can claim at most 10 records.
    if (!in.CanHold(count, MinimumRecordBytes(version))) return false;
    index.Reserve(count);
    const uint32_t generation = index.Generation();
    for (uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<QDBAssetRecord>();
        if (!ReadRecord(in, version, generation, *record)) return false;
        record->BuildSearchText();
        // Copied before the record is moved away, because the log line for a duplicate still needs
        // it. A duplicate does not fail the read: its bytes are consumed and the loop goes on.
        const KUID kuid = record->kuid;
        if (!index.AddRecord(std::move(record)))
            LogMessage("ReadDatabase> duplicate record %s dropped", kuid.ToTagText().c_str());
    }
    // The tables beside the records read themselves from the body stream.
    if (!index.replacementMap.Read(body) || !in.Resync(total)) return false;
    if (version >= 26 && (!index.obsoleteMap.Read(body) || !in.Resync(total))) return false;
    if (!GetDependencyTable().ReadDependencyTable(body) || !in.Resync(total)) return false;
    if (!GetAuthorTable().Read(body) || !in.Resync(total)) return false;
    if (version >= 35 && (!QDBLog::Instance().Read(body) || !in.Resync(total))) return false;
    // Nothing is kept from these reserved texts, but they must be consumed to reach the next item.
    // Version 36 holds two of them, the other versions in this range one.
    if (version >= 24 && version <= 37) {
        if (!in.SkipCounted()) return false;
        if (version == 36 && !in.SkipCounted()) return false;
    }
    if (version >= 36 && !in.U8(index.flagA)) return false;
    ACSChunkRef soup;
    // The writer puts an empty soup here. Whatever is found is dropped, since the later use of the
    // same variable starts with a reset.
    if (version >= 38 && !ReadSoup(in, body, total, soup)) return false;
    if (version >= 40) {
        if (!ReadSoup(in, body, total, index.productBuilds)) return false;
        // The installed builds: ",%d" for each entry of 0 or more, in soup order.
        std::string builds;
        for (uint32_t i = 0; i < index.productBuilds.GetChildCount(); ++i) {
            // The default of -1 makes an entry without a usable number fall out along with
            // negative ones: 5, -1 and 7 give ",5,7".
            const int32_t build = index.productBuilds.GetInt(index.productBuilds.GetChildName(i), -1);
            if (build >= 0) builds += "," + std::to_string(build);
        }
        if (auto publish = GetAppStateHooks().publishBuildList) publish(Vex::PString(std::string_view(builds)));
    }
    if (version >= 25) {
        if (!in.U8(index.flagB)) return false;
        // A zero byte lets the texture conversion modify bump maps.
        SetTextureAccelerationOff(index.flagB != 0);
    }
    if (version >= 30 && version <= 40) {
        uint32_t skipped = 0;
        if (!in.U32(skipped) || !in.U32(skipped)) return false;
    }
    if (version >= 41) {
        if (!ReadSoup(in, body, total, soup)) return false;
        // A stored list of another version is not taken; the kept one is version 0 either way.
        if (soup.GetInt("version", 0) == 0) {
            ACSChunkRef copy;
            copy.AssignCopyOf(soup);
            index.patchList = copy;
        }
        // Set in both cases, so an index that refused the stored list also ends up with a version
        // 0 list.
        index.patchList.SetInt("version", 0);
    }
    if (version >= 31) {
        if (!in.U64(index.loginDate)) return false;
        if (auto keep = GetAppStateHooks().keepLoginDate) keep(index.loginDate);
    }
    if (version >= 27) {
        if (!ReadSoup(in, body, total, index.settings)) return false;
        RaisePendingChangeBits(0x40);
    }
    // The settings are filled in before this call. WriteDatabase locks around them once
    // SettingsReleased answers true.
    index.ReleaseSettings();
    index.loadedHere.store(1);
    if (!ReadSoup(in, body, total, index.authorAssets)) return false;
    if (!AssetArchiveList::Read(body) || !in.Resync(total)) return false;
    if (version <= 31) {
        uint32_t skipped = 0;
        if (!in.U32(skipped)) return false;
    }
    if (version >= 32) {
        uint64_t check = 0;
        if (!in.U64(check)) return false;
        // Stored as unsigned and converted back, so a negative time survives: -1 travels as 64 one
        // bits.
        index.productCheckTime = static_cast<int64_t>(check);
    }
    if (!QDBDownloadStation::Read(body) || !in.Resync(total)) return false;
    for (int i = 0; i < 3; ++i) {
        uint32_t reserved = 0;
        if (!in.U32(reserved)) return false;
    }
    // A wrong magic still consumes the identifier's bytes; only a short read fails.
    ReadInstallationId(body);
    // The result of ReadInstallationId is not used, so this recount is what catches a stream that
    // ended inside the identifier.
    if (!in.Resync(total)) return false;
    // An index that came from another machine gets a new identifier here. It is published
    // afterwards, so the application sees the one that stays in force.
    if (!InstallationIdMatchesMachine()) CreateInstallationId();
    if (auto publish = GetAppStateHooks().publishInstallationId)
        publish(Vex::PString(std::string_view(InstallationIdText())));
    uint32_t level = 0;
    if (version >= 42) {
        if (!in.U32(level)) return false;
    } else {
        uint8_t b = 0;
        if (!in.U8(b)) return false;
        // Before version 42 the level was a yes or no byte; a set byte becomes level 100.
        level = b != 0 ? 100 : 0;
    }
    // Every byte must be accounted for. Leftover bytes mean that the reader and the file disagree
    // about the layout, even if each single read succeeded.
    if (in.Left() != 0) return false;
    // Sorting waits until all records are in and the layout has been checked, and comes before the
    // signal, so whoever receives that finds the sorted order ready.
    index.SortRecords();
    if (auto signal = GetAppStateHooks().signalIndexLoaded) signal();
    // The change is announced only when the level differs, so a reload of the same level raises
    // nothing.
    if (level != index.repairLevel) {
        index.repairLevel = level;
        RaisePendingChangeBits(0x10);
    }
    return true;
}

// The dependency table, the author table, the archive list and the log history live outside the
// index object, so emptying the index alone would leave their entries from an earlier load.
void ClearTables(QDBAssetIndex& index) {
    index.Clear();
    GetDependencyTable().DeleteAll();
    GetAuthorTable().Clear();
    AssetArchiveList::ClearAll();
    QDBLog::Instance().ClearHistory();
}

} // namespace

// ReadBody uses this to bound the record count, so it must never exceed what ReadRecord consumes
// for that version, or a good file would be refused. Version 20 needs 102 bytes; version 42 needs
// 102 + 4 + 2 + 1 + 2 + 1 = 112.
uint32_t MinimumRecordBytes(uint32_t version) {
    // KUID, eight texts, the archive name, the map KUID, 8 location and 6 status bytes, three
    // privilege bytes, size, build, rating, two times and two texts.
    uint32_t n = 8 + 8 * 4 + 4 + 8 + 8 + 6 + 3 + 4 + 4 + 1 + 16 + 2 * 4;
    if (version >= 21) n += 4;
    if (version >= 23) n += 2;
    if (version >= 28) n += 1;
    if (version >= 29) n += 2;
    if (version >= 33) n += 1;
    return n;
}

bool IsReadableIndexVersion(uint32_t version) {
    return version >= 20 && version <= kIndexFileVersion && version != 37 && version != 39;
}

bool WriteDatabase(QDBAssetIndex& index, TStream& stream) {
    if (index.RecordCount() == 0) return true;
    // The length counts from here, header included. ReadDatabase accepts only an image that starts
    // at position 0 and fills its stream, so one meant to be read back must be written alone.
    const int32_t start = stream.Tell();
    stream.WriteInt32(kIndexFileMagic);
    stream.WriteInt32(kIndexFileVersion);
    const int32_t lengthAt = stream.WriteSizePlaceholder();
    TStreamObfuscated body;
    // Attached after the three header words, which therefore stay plain; the reader needs them to
    // choose its mode before it can read the body.
    body.Attach(true, &stream, 1);
    body.WriteInt32(static_cast<uint32_t>(index.RecordCount()));
    const uint32_t generation = index.Generation();
    for (int32_t i = 0; i < index.RecordCount(); ++i) WriteRecord(body, *index.RecordAt(i), generation);
    index.replacementMap.Write(body);
    index.obsoleteMap.Write(body);
    GetDependencyTable().WriteDependencyTable(body);
    GetAuthorTable().Write(body);
    QDBLog::Instance().Write(body);
    body.WriteInt8(index.flagA);
    WriteSoup(body, ACSChunkRef());
    WriteSoup(body, index.productBuilds);
    body.WriteInt8(index.flagB);
    WriteSoup(body, index.patchList);
    body.Write(&index.loginDate, 8);
    {
        // The settings soup is written while nobody else may use it.
        const bool released = index.SettingsReleased();
        // The answer is kept in a variable, so the unlock below matches the lock even if the state
        // changes in between.
        if (released) index.SettingsLock().Lock();
        WriteSoup(body, index.settings);
        if (released) index.SettingsLock().Unlock();
    }
    WriteSoup(body, index.authorAssets);
    AssetArchiveList::Write(body);
    const uint64_t check = static_cast<uint64_t>(index.productCheckTime);
    body.Write(&check, 8);
    QDBDownloadStation::Write(body);
    for (int i = 0; i < 3; ++i) body.WriteInt32(0u);
    WriteInstallationId(body);
    body.WriteInt32(index.repairLevel);
    // The body stream is detached before the end is measured; only then is the length patched into
    // the header.
    body.Attach(false, nullptr, 0);
    const int32_t end = stream.Tell();
    stream.PatchInt32(end - start, lengthAt);
    return stream.GetError() == 0 && body.GetError() == 0;
}

bool ReadDatabase(TStream& stream, QDBAssetIndex& index) {
    ClearTables(index);
    const int32_t start = stream.Tell();
    uint32_t magic = 0, version = 0, length = 0;
    // The three reads are not checked one by one. The variables start at 0 and GetError is asked
    // once below, so a short header fails there.
    stream.ReadInt32(magic);
    stream.ReadInt32(version);
    stream.ReadInt32(length);
    const int64_t size = stream.Size();
    bool ok = stream.GetError() == 0 && magic == kIndexFileMagic && start == 0 &&
              static_cast<int64_t>(length) == size && IsReadableIndexVersion(version);
    if (ok) {
        TStreamObfuscated body;
        // Must agree with how the version was written: from 34 on the attach uses mode 1, earlier
        // versions use mode 0.
        body.Attach(false, &stream, version > 33 ? 1 : 0);
        ok = stream.GetError() == 0 && static_cast<uint64_t>(body.Tell()) <= length &&
             ReadBody(stream, body, version, length, index);
        body.Attach(false, nullptr, 0);
    }
    if (!ok) {
        ClearTables(index);
        return false;
    }
    return true;
}

bool WriteIndexFile(QDBAssetIndex& index, const char* path) {
    // The index is put together in memory, then written in one go: the body is made of
    // millions of small fields.
    TBuffer memory;
    // The image is finished before the file is opened, so a failure up to here leaves an existing
    // file as it was. An index without records passes and leaves an empty file, which
    // ReadIndexFile then refuses.
    if (!WriteDatabase(index, memory)) return false;
    const Vex::DynamicBuffer* bytes = memory.GetBuffer();
    Vex::File file;
    if (file.Open(path, Vex::File::ModeWrite | Vex::File::ModeCreate | Vex::File::ModePlain) != 0) return false;
    const int64_t total = bytes->Length();
    bool ok = true;
    for (int64_t done = 0; ok && done < total;) {
        // Pieces of at most 1 MiB, so the step fits the int32_t: 2.5 MiB goes as 1, 1 and 0.5. A
        // short write ends the loop through ok.
        const int32_t step = static_cast<int32_t>(total - done < (1 << 20) ? total - done : (1 << 20));
        ok = file.Write(bytes->Data() + done, step) == step;
        done += step;
    }
    // Sync is skipped after a failed write, but the file is closed either way.
    ok = ok && file.Sync();
    file.Close();
    return ok;
}

bool ReadIndexFile(QDBAssetIndex& index, const char* path) {
    TFile stream;
    if (!stream.Open(nullptr, path, TFile::kModeReadPlain)) {
        // A file that cannot be opened leaves the same empty state as one that cannot be parsed,
        // so a caller has one failure case to handle.
        ClearTables(index);
        return false;
    }
    return ReadDatabase(stream, index);
}
