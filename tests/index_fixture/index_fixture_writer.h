#pragma once
// Writes "assets.tdx" bytes of any version straight from the file layout, independent of the
// program's own writer, so that reading old versions is tested on bytes the program did not
// make. The body is scrambled here too (from version 34), with the stream's keystream:
// k = the seed's low byte rotated right by ((p / 1024) mod 8), r = (p + seed) mod 8,
// stored = (b rotated right by r) ^ (p & 0xFF) ^ k, p the byte's file offset.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace IndexFixture {

struct Record {
    int32_t contentId = 1;
    uint32_t packed = 0;   // the KUID's packed word (user id and version)
    std::string kindTags, name, regionList, eraList, keywords, editingPath, archivePath;
    std::string archiveName;  // written as u32 (length + 1), text, NUL; empty: u32 0
    std::string localPath;
    int32_t mapContentId = -1;
    uint32_t mapPacked = 0xFFFFFFFFu;
    uint8_t location[8] = {};   // bits 0 to 7
    uint8_t status[8] = {};     // bits 0 to 7
    uint8_t replacedCurrent = 0;
    uint8_t privilege[5] = {};  // bits 0 to 4
    uint8_t hasScripts = 0;
    int32_t sizeOnDisk = 0;
    float build = 0.0f;
    uint8_t rating = 0;
    uint64_t installedTime = 0, modifiedTime = 0;
    std::string reservedText, altName;
    uint32_t folderSignature = 0;
};

struct Options {
    uint32_t seed = 0x12345678u;
    uint8_t flagA = 0, flagB = 0;
    uint64_t loginDate = 0;
    uint64_t productCheckTime = 0;
    uint32_t repairLevel = 0;       // a byte (0 or the value) below version 42
    int32_t settingsValue = -1;     // >= 0: the settings soup holds integer "x"
    uint32_t stationVersion = 1;
    std::string lastReceived = "0";
    std::vector<std::string> urls;
    uint32_t installationMagic = 0xDEADD00Du;
    uint8_t installationId[8] = {1, 2, 3, 0, 0, 0, 0, 0};
    int32_t forcedCount = -1;       // >= 0: the record count word written instead
};

class Bytes {
public:
    std::string data;
    void U8(uint8_t v) { data.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Text(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        data += s;
    }
    void PText(const std::string& s) {
        if (s.empty()) return U32(0);
        U32(static_cast<uint32_t>(s.size() + 1));
        data += s;
        U8(0);
    }
    void Kuid(int32_t content, uint32_t packed) {
        U32(static_cast<uint32_t>(content));
        U32(packed);
    }
    void EmptySoup() {
        U32(0x24534341u);
        U32(1);
        U32(0);
        U32(0);
    }
    // A soup holding one integer.
    void IntSoup(const std::string& name, int32_t value) {
        U32(0x24534341u);
        U32(1);
        U32(0);
        const uint32_t rest = 1 + static_cast<uint32_t>(name.size()) + 1 + 1 + 4;
        U32(4 + rest);
        U32(rest);
        U8(static_cast<uint8_t>(name.size() + 1));
        data += name;
        U8(0);
        U8(1);
        U32(static_cast<uint32_t>(value));
    }
};

inline void WriteRecord(Bytes& b, uint32_t v, const Record& r) {
    b.Kuid(r.contentId, r.packed);
    b.Text(r.kindTags);
    b.Text(r.name);
    b.Text(r.regionList);
    b.Text(r.eraList);
    b.Text(r.keywords);
    b.Text(r.editingPath);
    b.Text(r.archivePath);
    b.PText(r.archiveName);
    b.Text(r.localPath);
    b.Kuid(r.mapContentId, r.mapPacked);
    for (uint8_t x : r.location) b.U8(x);
    for (int i = 0; i < 4; ++i) b.U8(r.status[i]);
    if (v >= 28) b.U8(r.status[4]);
    b.U8(r.status[5]);
    b.U8(r.status[6]);
    if (v >= 23) {
        b.U8(r.status[7]);
        b.U8(r.replacedCurrent);
    }
    b.U8(r.privilege[2]);
    b.U8(r.privilege[3]);
    b.U8(r.privilege[4]);
    if (v >= 29) {
        b.U8(r.privilege[0]);
        b.U8(r.privilege[1]);
    }
    if (v >= 33) b.U8(r.hasScripts);
    b.U32(static_cast<uint32_t>(r.sizeOnDisk));
    b.F32(r.build);
    b.U8(r.rating);
    b.U64(r.installedTime);
    b.U64(r.modifiedTime);
    b.Text(r.reservedText);
    b.Text(r.altName);
    if (v >= 21) b.U32(r.folderSignature);
}

inline uint8_t Ror8(uint8_t b, unsigned r) {
    r &= 7;
    return r == 0 ? b : static_cast<uint8_t>((b >> r) | (b << (8 - r)));
}

inline std::string Make(uint32_t v, const std::vector<Record>& records, const Options& o = Options()) {
    Bytes body;
    body.U32(o.forcedCount >= 0 ? static_cast<uint32_t>(o.forcedCount) : static_cast<uint32_t>(records.size()));
    for (const Record& r : records) WriteRecord(body, v, r);
    const uint32_t nullPacked = 0xFFFFFFFFu;
    // Replacement map, then (from 26) the obsolete map: flag 1 and the end marker.
    body.U32(1);
    body.Kuid(-1, nullPacked);
    if (v >= 26) {
        body.U32(1);
        body.Kuid(-1, nullPacked);
    }
    // Dependency table: u16 version 1, no nodes. Author table: version 0, no records.
    body.U8(1);
    body.U8(0);
    body.U32(0);
    body.U32(0);
    body.U32(0);
    if (v >= 35) {  // database log: u16 version 0, serial, no entries
        body.U8(0);
        body.U8(0);
        body.U32(7);
        body.U32(0);
    }
    if (v >= 24 && v <= 37) {
        body.Text("reserved");
        if (v == 36) body.Text("second");
    }
    if (v >= 36) body.U8(o.flagA);
    if (v >= 38) body.EmptySoup();
    if (v >= 40) body.EmptySoup();
    if (v >= 25) body.U8(o.flagB);
    if (v >= 30 && v <= 40) {
        body.U32(0xAAAAAAAAu);
        body.U32(0xBBBBBBBBu);
    }
    if (v >= 41) body.EmptySoup();
    if (v >= 31) body.U64(o.loginDate);
    if (v >= 27) {
        if (o.settingsValue >= 0)
            body.IntSoup("x", o.settingsValue);
        else
            body.EmptySoup();
    }
    body.EmptySoup();  // per-author asset soup
    body.U32(0);       // archive lists: version 0, no records
    body.U32(0);
    if (v <= 31) body.U32(0xCCCCCCCCu);
    if (v >= 32) body.U64(o.productCheckTime);
    body.U32(o.stationVersion);
    body.Text(o.lastReceived);
    body.U64(0);
    body.U32(static_cast<uint32_t>(o.urls.size()));
    for (const std::string& u : o.urls) body.PText(u);
    body.U32(0);
    body.U32(0);
    body.U32(0);
    body.U32(o.installationMagic);
    for (uint8_t x : o.installationId) body.U8(x);
    if (v >= 42)
        body.U32(o.repairLevel);
    else
        body.U8(static_cast<uint8_t>(o.repairLevel));

    Bytes file;
    file.U32(0xCEEBA2DBu);
    file.U32(v);
    file.U32(0);  // patched below
    if (v >= 34) file.U32(o.seed);
    const uint32_t start = static_cast<uint32_t>(file.data.size());
    for (size_t i = 0; i < body.data.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(body.data[i]);
        if (v >= 34) {
            const uint32_t p = start + static_cast<uint32_t>(i);
            const uint8_t k = Ror8(static_cast<uint8_t>(o.seed), (p / 1024) % 8);
            b = static_cast<uint8_t>(Ror8(b, (p + o.seed) % 8) ^ (p & 0xFF) ^ k);
        }
        file.U8(b);
    }
    const uint32_t total = static_cast<uint32_t>(file.data.size());
    for (int i = 0; i < 4; ++i) file.data[8 + i] = static_cast<char>(total >> (8 * i));
    return file.data;
}

} // namespace IndexFixture
