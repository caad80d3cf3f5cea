/*
 * Turns a scanned folder or a stored record into keys that can be compared as plain text. Both
 * entry points end in KeyOf; the difference lies before it, where a record's paths are first
 * matched against the disk while a scanned path has its form tidied only.
 */
#include "assetdb/scans/location_keys.h"

#include <optional>
#include <string>

#include "assetdb/folders/asset_paths.h"
#include "assetdb/records/asset_record.h"
#include "core/files/file_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

// The root is lowered but the folder keeps its case, so the caller must pass it in canonical form
// already. Root "Builtin\1" with "group\asset" gives "builtin\1:group\asset".
Vex::String KeyOf(std::string_view root, const Vex::String& canonicalFolder) {
    Vex::String key(Vex::AsciiLowered(CanonicalRelativePath(root)));
    key += ':';
    key += canonicalFolder;
    return key;
}

// The folder below the content root's sub-folder, spelled as on disk.
Vex::String BelowContentFolder(const char* folder, std::string_view relative) {
    // Without a data path there is no folder to compare with, so the text alone is made canonical.
    if (!*GetDataPath()) return CanonicalRelativePath(relative);
    Vex::FilePath base(GetDataPath());
    base.AddPath(folder);
    return CanonicalRelativePath(relative, base.IsValid() ? base.View() : std::string_view());
}

} // namespace

Vex::String MakeLocationKey(const Vex::PString& rootName, std::string_view folderPath) {
    return KeyOf(rootName.View(), CanonicalRelativePath(folderPath));
}

void AddRecordLocationKeys(const QDBAssetRecord& record, KnownLocationKeys& known) {
    // Cutting by count accepts either separator: "local/My Asset" leaves "My Asset".
    if (record.localPath.size() > 6) {
        known.insert(KeyOf("local", BelowContentFolder("local", std::string_view(record.localPath).substr(6))));
    }
    if (record.editingPath.size() > 8) {
        known.insert(KeyOf("editing", BelowContentFolder("editing", std::string_view(record.editingPath).substr(8))));
    }
    if (!record.archivePath.empty()) {
        // A root not registered yet is the folder of its name in the content root, where the
        // archive cache will open it.
        const std::optional<std::string> rootFolder = Vex::FileOps::ResolveRooted(record.archiveName.View(), "", false);
        const Vex::String folder =
            rootFolder ? CanonicalRelativePath(record.archivePath, *rootFolder)
                       : BelowContentFolder(record.archiveName.c_str(), record.archivePath);
        known.insert(KeyOf(record.archiveName.View(), folder));
    }
}
