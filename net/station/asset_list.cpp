/*
 * Turns a gzip-compressed list of assets into updates of the shared asset index. The file is read
 * in 64 KiB pieces and inflated into memory under a size cap, and it is applied only once it has
 * decompressed to its end, so a damaged list changes nothing. Each line is then applied under its
 * own hold of the index lock, with regular pauses between holds. Callers should come without that
 * lock, since the pauses help other threads only while it is free.
 */
#include "net/station/asset_list.h"

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kuid/kuid.h"
#include "core/log/korval_log.h"
#include "core/streams/stream.h"
#include "net/station/station_index.h"
#include "vex/base/buffer.h"
#include "vex/base/file.h"
#include "vex/base/time.h"

namespace {

void DefaultPause(int) { Vex::Time::Delay(10); }
// Atomic, so the pause can be swapped while another thread applies a list.
std::atomic<AssetListPause> g_pause{DefaultPause};

void LogZlibError(const z_stream& z) {
    if (z.msg && *z.msg) LogMessage("%s", z.msg);
}

// Splits off the text up to the next single space; the rest stays in `line`.
std::string_view SplitField(std::string_view& line) {
    // Without a space the field is the whole rest and the line becomes empty, so later fields come
    // out empty too.
    const size_t space = line.find(' ');
    const std::string_view field = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return field;
}

// Holds the exclusive lock for its own lifetime: taken on construction, given back on destruction,
// on every way out of the scope.
class ScopedUnlock {
public:
    explicit ScopedUnlock(DownloadStationIndex& index) : index_(index) { index_.LockExclusive(); }
    ~ScopedUnlock() { index_.Unlock(); }
    ScopedUnlock(const ScopedUnlock&) = delete;
    ScopedUnlock& operator=(const ScopedUnlock&) = delete;

private:
    DownloadStationIndex& index_;
};

// From "K C 50 Big Loco" three splits take K, C and 50, and what remains is the name, spaces
// included. The lookups run before the lock is taken, which keeps each hold short. A line whose
// KUID is null is skipped.
void ApplyLine(DownloadStationIndex& index, std::string_view line) {
    const std::string kuidText(SplitField(line));
    const Vex::String code(SplitField(line));
    const std::string number(SplitField(line));
    const Vex::String name(line);
    const Vex::String classText = index.CategoryClass(code);
    const uint64_t time = number.empty() ? 0 : std::strtoull(number.c_str(), nullptr, 10);
    const KUID kuid = KUID::Parse(kuidText.c_str(), false);
    const Vex::String display = index.DisplayName(name);

    ScopedUnlock hold(index);
    DownloadStationIndex::RecordView record;
    if (!kuid.IsNull() && index.FindRecord(kuid, record)) {
        // Only a record without any path is offered the list's class and name, and only an
        // installed time of 0 is offered the list's time.
        const bool stationOnly = !record.hasAnyPath;
        index.UpdateRecord(kuid, record.installedTime == 0 ? &time : nullptr, stationOnly ? &classText : nullptr,
                           stationOnly ? &display : nullptr);
    } else if (!kuid.IsNull()) {
        index.AddRecord(kuid, classText, display, time);
    }
}

} // namespace

void SetAssetListPause(AssetListPause pause) { g_pause.store(pause ? pause : DefaultPause); }

bool ApplyDownloadStationAssetList(TStream& stream) {
    DownloadStationIndex* index = GetDownloadStationIndex();
    if (!index) return false;
    int lines = 0;
    Vex::String line;
    while (stream.ReadLine(line)) {
        if (line.empty()) continue;
        ApplyLine(*index, line);
        // ApplyLine has released the lock by now. 600 lines pause after the 256th and the 512th;
        // empty lines do not count.
        if (++lines % kAssetListLinesPerPause == 0) g_pause.load()(lines);
    }
    if (lines > 0) {
        ScopedUnlock hold(*index);
        index->FlagChanged(1);
    }
    return true;
}

bool ParseDownloadStationAssetList(const char* path) {
    Vex::File file;
    if (!path || file.Open(path, 0) != 0) {
        LogMessage("ParseDownloadStationAssetList> cannot open the list");
        return false;
    }
    z_stream z{};
    // 16 + MAX_WBITS: the gzip wrapper.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        LogZlibError(z);
        return false;
    }
    Vex::DynamicBuffer memory;
    std::vector<unsigned char> in(65536);
    std::vector<unsigned char> out(kAssetListPiece);
    bool ok = true;
    bool ended = false;
    bool outputFull = false;  // zlib may hold more output for the same input
    int64_t total = 0;
    for (;;) {
        // Refilling while avail_in is above 0 would overwrite bytes that are not yet inflated.
        if (z.avail_in == 0 && !outputFull) {
            const int32_t n = file.Read(in.data(), static_cast<int32_t>(in.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                // The data must end with a complete gzip member.
                ok = ended;
                break;
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        if (ended) {
            // A further gzip member follows the one that ended.
            inflateReset(&z);
            ended = false;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        LogZlibError(z);
        // A full buffer sends the loop round again without reading. If zlib had nothing left after
        // all, it answers Z_BUF_ERROR with no input, outputFull turns false and the next round
        // reads the file.
        outputFull = z.avail_out == 0 && rc != Z_STREAM_END;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        const size_t produced = out.size() - z.avail_out;
        total += static_cast<int64_t>(produced);
        // Checked before the write, so the memory buffer never grows past the cap.
        if (total > kMaxAssetListBytes) {
            LogMessage("ParseDownloadStationAssetList> list too large");
            ok = false;
            break;
        }
        if (produced > 0 && memory.Write(out.data(), static_cast<int32_t>(produced)) != static_cast<int32_t>(produced)) {
            ok = false;
            break;
        }
        if (rc == Z_STREAM_END) ended = true;
        // No progress although input remains and the output buffer was empty: another round would
        // not get further.
        if (rc == Z_BUF_ERROR && z.avail_in != 0) {
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    file.Close();
    if (!ok) return false;
    // The writes left the position at the end; reading must start at the first byte.
    memory.Seek(0);
    TBuffer stream(&memory);
    return ApplyDownloadStationAssetList(stream);
}
