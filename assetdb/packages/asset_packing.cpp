/*
 * Turns an asset's config and folder into a package entry. PackAsset opens the asset by KUID,
 * refuses one that is open for edit, and hands its config and folder to PackAssetFolder, which
 * reads the files and builds the entry. The entry is first reduced to "compression" alone and gets
 * its other children only after the files are read, so a failure on the way leaves nothing that a
 * package would accept.
 */
#include "assetdb/packages/asset_packing.h"

#include <exception>

#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/records/asset_record.h"
#include "core/text/interface_text_db.h"
#include "vex/base/path.h"

namespace {

const char* CompressionOf(uint32_t flags) { return (flags & kPackCompressLzss) ? "LZSS" : ""; }

void StartEntry(ACSChunkRef& entry, uint32_t flags) {
    static const Vex::PString compression("compression");
    entry.Reset();
    entry.SetString(compression, CompressionOf(flags));
}

void LogKey(ResultsLog& log, const char* key) {
    log.AddMessage(3, KorvalPropertyRef(), GetInterfaceText(Vex::PString(key)));
}

// "korval-build" counts in hundredths, 2.5 being 250.
bool BuiltBefore250(const ACSChunkRef& config) {
    static const Vex::PString build("korval-build");
    const float value = config.GetFloat(build, 0.0f);
    // The added 0.005 rounds to the nearest hundredth before the cut: 2.4 gives 240 and counts as
    // older, 2.5 gives 250 and does not. A config without the child reads as 0 and is older too.
    return static_cast<int32_t>((value + 0.005f) * 100.0f) < 250;
}

} // namespace

bool PackAssetFolder(ACSChunkRef& entry, const ACSChunkRef& config, const Vex::PString& root, const char* folder,
                     ResultsLog& log, uint32_t flags) {
    static const Vex::PString compression("compression"), files("files"), assetFilename("asset-filename");
    StartEntry(entry, flags);
    ACSChunkRef tree;
    if (!ReadFolderFiles(tree, root, folder, CompressionOf(flags), log, false)) {
        LogKey(log, "$qdb_unable_read_files");
        return false;
    }
    RemoveConfigFiles(tree);
    if (flags & kPackRemoveGeneratedTextures) RemoveGeneratedTextures(tree);

    // A copy, so that a shared (cached) config is left as it was.
    entry.Reset();
    // The copy goes into an emptied entry, so "compression" and "files" come after the config's
    // own children.
    entry.AssignCopyOf(config);
    if (BuiltBefore250(config) && !config.HasChild(assetFilename))
        entry.SetString(assetFilename, Vex::FilePath(folder).GetFileName());
    entry.SetString(compression, CompressionOf(flags));
    entry.SetChild(files, tree);
    return true;
}

void PackAsset(ACSChunkRef& entry, const KUID& kuid, ResultsLog& log, uint32_t flags) {
    StartEntry(entry, flags);
    try {
        QDBAssetHandle handle;
        OpenAsset(handle, kuid, false, nullptr);
        if (!handle.IsValid()) {
            LogKey(log, "$qdb_unable_to_open");
            return;
        }
        if (!handle.GetRecord()->editingPath.empty()) {
            LogKey(log, "$qdb_already_open_for_edit");
            return;
        }
        ACSChunkRef config;
        GetAssetConfig(config, kuid);
        if (config.IsEmpty() || config.GetChildCount() == 0) {
            LogKey(log, "$qdb_unable_read_config");
            return;
        }
        Vex::PString root;
        Vex::String folder;
        handle.GetPath(root, folder);
        // The result can be dropped, since a failure is already logged and shows in the entry
        // itself.
        PackAssetFolder(entry, config, root, folder.c_str(), log, flags);
    } catch (const std::exception&) {
        // Packing never throws: a failure leaves the entry without "kuid".
        StartEntry(entry, flags);
    }
}
