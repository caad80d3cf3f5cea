#include "assetdb/kuid_generator.h"

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "core/soup/soup_file.h"
#include "vex/base/rand.h"

namespace {

// Written in lower case on every path, so that a file system that tells case apart keeps
// one file.
constexpr const char* kKuidFile = "settings/kuid.txt";
constexpr int32_t kLastContentId = 0x7FFFFFFF;

struct KuidGeneratorState {
    Vex::String folder;
    KUID base = KUID::Null;
    int32_t userId = -2;
};

KuidGeneratorState& State() {
    static KuidGeneratorState* state = new KuidGeneratorState;
    return *state;
}

// Top seven bits all 0 or all 1.
bool FitsUserId(int32_t userId) { return userId >= -(1 << 24) && userId < (1 << 24); }

int32_t VersionFor(int32_t userId) { return userId < 0 ? 127 : 0; }

Vex::String KuidFilePath() {
    Vex::String path = GetKuidUserFolder();
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
    path += kKuidFile;
    return path;
}

// A base of another user id is replaced by that user's first base; false when it could not.
bool Rebase() {
    KuidGeneratorState& s = State();
    if (s.base.userId == s.userId) return true;
    if (!FitsUserId(s.userId)) return false;
    return SaveBaseKuid(KUID(s.userId, 1000, VersionFor(s.userId)));
}

} // namespace

void SetKuidUserFolder(const Vex::String& folder) { State().folder = folder; }

void InitKuidGenerator(const Vex::String& folder) {
    SetKuidUserFolder(folder);
    LoadBaseKuid();
}

void LoadBaseKuid() {
    KuidGeneratorState& s = State();
    ACSChunkRef soup;
    s.base = KUID::Null;
    if (LoadSoupFile(soup, nullptr, KuidFilePath().c_str())) s.base = soup.GetKUID(Vex::PString("base-kuid"), KUID::Null);
    if (!s.base.IsNull() && s.base.userId != -2) s.userId = s.base.userId;
}

const Vex::String& GetKuidUserFolder() {
    static const Vex::String unset("-foobar-");
    const Vex::String& folder = State().folder;
    return folder.empty() ? unset : folder;
}

bool SaveBaseKuid(const KUID& kuid) {
    if (kuid.IsNull()) return false;
    KuidGeneratorState& s = State();
    s.base = kuid;
    s.userId = kuid.userId;
    ACSChunkRef soup;
    soup.SetKUID(Vex::PString("base-kuid"), kuid);
    return SaveSoupFile(soup, nullptr, KuidFilePath().c_str());
}

int32_t GetUserAuthorId() {
    Rebase();
    const KUID& base = State().base;
    if (base.IsNull()) return -1;
    if (base.userId >= -9 && base.userId <= 0) return -1;
    return base.userId;
}

KUID GenerateKuid() {
    QDBLock lock(true);
    // Another process may have handed out KUIDs since this one last read the file.
    LoadBaseKuid();
    KuidGeneratorState& s = State();
    // A failed save is reported, or every run would hand out the same KUID.
    if (s.base.userId != s.userId && FitsUserId(s.userId) && !Rebase()) return KUID::Null;
    if (s.base.IsNull()) {
        // The process generator, so that VEX_RANDOM_SEED makes the first id reproducible.
        s.base = KUID(-2, static_cast<int32_t>(Vex::Rand::Next() >> 1), 127);
        s.userId = -2;
    }
    if (!FitsUserId(s.base.userId)) return KUID::Null;
    QDBAssetIndex& index = GetAssetIndex();
    KUID candidate = s.base;
    do {
        // The range ends at the largest content id.
        if (candidate.contentId >= kLastContentId) return KUID::Null;
        candidate = KUID(candidate.userId, candidate.contentId + 1, VersionFor(candidate.userId));
        s.base = candidate;
    } while (!index.obsoleteMap.Lookup(candidate).IsNull() || FindRecord(candidate) != nullptr);
    if (!SaveBaseKuid(candidate)) return KUID::Null;
    return candidate;
}
