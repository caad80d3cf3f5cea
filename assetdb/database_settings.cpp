/*
 * Reads and writes text settings and product build numbers held as soups in the asset index, and
 * moves keyword text between records and soup files. The try and check wrappers deal with the
 * database lock first; the plain getter and setter then hold the settings lock around the lookup
 * itself. A changed setting or imported record is reported through NoteIndexChanged, while a
 * product build is stored without a report.
 */
#include "assetdb/database_settings.h"

#include <string_view>

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "core/soup/soup_file.h"

namespace {

constexpr int32_t kDefaultProductBuild = 41844;
constexpr std::string_view kProductBuildPrefix = "product_build_";

// A plain decimal number other than 0: digits only, no sign or blank.
bool IsNonZeroDecimal(std::string_view text) {
    if (text.empty()) return false;
    // Leading zeros are accepted, so "07" passes, while "0" and "00" are all digits but never set
    // this flag and are refused.
    bool nonZero = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        if (c != '0') nonZero = true;
    }
    return nonZero;
}

// Adds a slash only after a non-empty folder without a trailing separator: "a" and "b" give "a/b".
// An empty or null folder leaves the bare file name, since a leading slash would turn it into a
// root path.
Vex::String JoinFolder(const char* folder, const char* fileName) {
    Vex::String path = folder ? folder : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
    path += fileName ? fileName : "";
    return path;
}

} // namespace

void GetDatabaseSetting(Vex::String& out, const char* section, const char* key) {
    QDBAssetIndex& index = GetAssetIndex();
    index.SettingsLock().Lock();
    out = index.settings.GetContainer(Vex::PString(section)).GetString(Vex::PString(key));
    index.SettingsLock().Unlock();
}

void SetDatabaseSetting(const char* section, const char* key, const char* value) {
    QDBAssetIndex& index = GetAssetIndex();
    const Vex::PString sectionName(section);
    const Vex::PString keyName(key);
    // Null is handled as empty text, so for a missing key it compares equal and nothing is stored.
    const std::string_view text = value ? value : "";
    index.SettingsLock().Lock();
    ACSChunkRef entries = index.settings.GetContainer(sectionName);
    const bool changed = entries.GetString(keyName) != text;
    if (changed) {
        if (entries.IsEmpty()) {
            // A rebuilt index has no settings; the section (and the soup) are made here so
            // that the value is kept.
            ACSChunkRef fresh;
            fresh.SetString(keyName, text);
            index.settings.SetChild(sectionName, fresh);
        } else {
            entries.SetString(keyName, text);
        }
    }
    index.SettingsLock().Unlock();
    // Reported after the unlock, so the settings lock is not held during this call.
    if (changed) NoteIndexChanged(kChangedSettings);
}

bool TrySetDatabaseSetting(const char* section, const char* key, const char* value, uint32_t lockFlags) {
    // The guard lives until the return, so the exclusive lock that SetDatabaseSetting requires
    // covers both the store and its change note.
    QDBLock lock(true, lockFlags);
    if (!lock.IsHeld()) return false;
    SetDatabaseSetting(section, key, value);
    return true;
}

void GetDatabaseSettingIfAvailable(Vex::String& out, const char* section, const char* key) {
    // Cleared first so that both early returns leave empty text instead of what the caller passed
    // in.
    out.clear();
    if (!IsDatabaseOpen()) return;
    // The shared lock is needed only while loadedHere is 0. Its guard ends with this block, so the
    // read below runs under the settings lock alone.
    if (GetAssetIndex().loadedHere.load() == 0) {
        QDBLock lock(false);
        if (!lock.IsHeld()) return;
    }
    GetDatabaseSetting(out, section, key);
}

void ListProductBuilds(Vex::String& out) {
    // Taken so that the builds read are those of the loaded index.
    QDBLock lock(false);
    const ACSChunkRef& builds = GetAssetIndex().productBuilds;
    // -1 marks a missing entry, so a recorded -1 for product 0 also selects the default list.
    const int32_t first = builds.GetInt(Vex::PString("product_build_0"), -1);
    if (first == -1) {
        out = Vex::String::Format("%d,", kDefaultProductBuild);
        return;
    }
    out = Vex::String::Format("%d,", first);
    for (uint32_t i = 0; i < builds.GetChildCount(); ++i) {
        const Vex::PString name = builds.GetChildName(i);
        const std::string_view view = name.View();
        if (view.substr(0, kProductBuildPrefix.size()) != kProductBuildPrefix) continue;
        // Product 0 has the prefix too, but its number is zero, so this test keeps it from being
        // listed twice.
        if (!IsNonZeroDecimal(view.substr(kProductBuildPrefix.size()))) continue;
        out += Vex::String::Format("%d,", builds.GetInt(name, -1));
    }
}

void SetProductBuild(int32_t n, int32_t value) {
    GetAssetIndex().productBuilds.SetInt(Vex::PString(Vex::String::Format("product_build_%d", n).c_str()), value);
}

bool BackupKeywords(const char* folder, const char* fileName, const char* form) {
    ACSChunkRef soup;
    soup.MakeContainer();
    {
        // The block releases the shared lock before the file is written; the soup alone feeds the
        // save.
        QDBLock lock(false);
        for (const QDBAssetRecord* record : GetAssetIndex().SortedRecords())
            soup.SetString(record->kuid.ToTagText(), record->searchText);
    }
    return SaveSoupFile(soup, nullptr, JoinFolder(folder, fileName).c_str(), form);
}

bool ImportKeywords(const char* folder, const char* fileName, const char* form) {
    ACSChunkRef soup;
    // Loading comes before the exclusive lock, so a failed load returns without waiting for it or
    // touching a record.
    if (!LoadSoupFile(soup, nullptr, JoinFolder(folder, fileName).c_str(), form)) return false;
    QDBLock lock(true);
    for (uint32_t i = 0; i < soup.GetChildCount(); ++i) {
        const Vex::PString name = soup.GetChildName(i);
        const KUID kuid = KUID::Parse(name.c_str(), false);
        // Names that give no KUID or no record are passed over, so a true result means the file
        // loaded, not that a record matched.
        if (kuid.IsNull()) continue;
        QDBAssetRecord* record = FindRecord(kuid);
        if (!record) continue;
        record->keywords = soup.GetString(name);
        record->BuildSearchText();
        NoteIndexChanged(kChangedRecords);
    }
    return true;
}
