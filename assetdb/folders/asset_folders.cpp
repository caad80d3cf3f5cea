/*
 * Creates the folders of new assets and keeps some KUID bookkeeping of the index. Both folder
 * creators follow one path: refuse a record that already has such a folder, claim a name on disk,
 * store the path in the record as the disk spells it, and only then note the change. Both depend
 * on a data path being set.
 */
#include "assetdb/folders/asset_folders.h"

#include "assetdb/asset_database.h"
#include "assetdb/folders/asset_paths.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"

namespace {

// Does nothing when no index access is installed.
void NoteChange(uint32_t bits) {
    if (QDBIndexAccess* index = GetIndexAccess()) index->NoteIndexChanged(bits);
}

// A new folder, claimed under a free name inside the absolute folder; its absolute path.
bool MakeNamedFolder(const Vex::FilePath& parent, const char* prefix, const Vex::String& preferred,
                     Vex::FilePath& out) {
    // Md also succeeds for a folder that exists, which lets a second asset use the same parent.
    if (!parent.IsValid() || !Vex::FileOps::Md(parent.View())) return false;
    return CreateTemporaryFilePath(Vex::PString(), parent.c_str(), prefix, nullptr, preferred.c_str(), out) &&
           out.IsValid();
}

} // namespace

// XORs the four bytes of userId ^ contentId into one. For 0x12345 and 0xFF, x is 0x123BA, then
// 0x123BB after the first fold, and 0xBB ^ 0x23 gives 0x98.
uint32_t LocalHashNumber(const KUID& kuid) {
    uint32_t x = static_cast<uint32_t>(kuid.userId) ^ static_cast<uint32_t>(kuid.contentId);
    x ^= x >> 16;
    return (x ^ (x >> 8)) & 0xFFu;
}

bool LocalHashFolder(const KUID& kuid, Vex::FilePath& out) {
    const char* dataPath = GetDataPath();
    // With an empty data path, "local" would be created relative to the current directory.
    if (!*dataPath) return false;
    Vex::FilePath local(dataPath);
    local.AddPath("local");
    if (!local.IsValid() || !Vex::FileOps::Md(local.View())) return false;
    out = local;
    out.AddPath(Vex::String::Format("hash-%02X", LocalHashNumber(kuid)).c_str());
    return out.IsValid() && Vex::FileOps::Md(out.View());
}

bool CreateLocalFolder(QDBAssetRecord& record) {
    if (!record.localPath.empty()) return false;
    Vex::FilePath hashFolder, folder;
    if (!LocalHashFolder(record.kuid, hashFolder)) return false;
    if (!MakeNamedFolder(hashFolder, "content ", record.kuid.ToKuidText(), folder)) return false;
    record.SetLocalFolder(CanonicalAbsolutePath(folder.View()).c_str());
    // The setter's success is read back from the field; if it stayed empty, no change is noted.
    if (record.localPath.empty()) return false;
    NoteChange(kChangedRecords);
    return true;
}

bool CreateEditingFolder(QDBAssetRecord& record) {
    if (!record.editingPath.empty()) return false;
    const char* dataPath = GetDataPath();
    if (!*dataPath) return false;
    Vex::FilePath editing(dataPath), folder;
    editing.AddPath("editing");
    // There is no hash level here, so assets that share a display name compete for the same folder
    // name.
    if (!MakeNamedFolder(editing, "edit ", record.DisplayName(), folder)) return false;
    record.SetEditingFolder(CanonicalAbsolutePath(folder.View()).c_str());
    if (record.editingPath.empty()) return false;
    NoteChange(kChangedRecords);
    return true;
}

void RemoveFromAuthorSoup(const KUID& kuid) {
    ACSChunkRef& soup = GetAssetIndex().authorAssets;
    // An empty reference is made a container first, so that the lookups and removals below have
    // one to work on.
    if (soup.IsEmpty()) soup.MakeContainer();
    const Vex::PString author(Vex::String::Format("%d", kuid.userId));
    ACSChunkRef assets = soup.GetContainer(author);
    if (!assets.IsEmpty()) assets.RemoveChild(kuid.ToTagText());
    // With 77:1 and 77:2 stored, removing the first keeps container "77" and removing the second
    // drops it too.
    if (assets.IsEmpty() || assets.GetChildCount() == 0) soup.RemoveChild(author);
    NoteChange(kChangedAuthorAssets);
}

void ResolveReplacements(KUIDList& list) {
    // Entries are overwritten in place, so two that resolve to the same KUID both stay in the
    // list.
    for (KUIDList::Iterator it = list.Begin(); !it.IsEnd(); it.Next()) *it = ResolveReplacementKuid(*it);
}

std::optional<int64_t> FindKuidInList(const KUIDList& list, const KUID& kuid) {
    int64_t position = 0;
    for (KUIDList::ConstIterator it = list.Begin(); !it.IsEnd(); it.Next(), ++position) {
        if (*it == kuid) return position;
    }
    // None is distinct from position 0, which is a valid hit.
    return std::nullopt;
}
