#include "assetdb/folders/folder_transform.h"

#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/records/record_config.h"
#include "core/files/file_helpers.h"
#include "core/soup/soup_file.h"
#include "media/texture/convert_folder_textures.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

// A root opened through the archive cache for the length of a transform.
Vex::FilePath Join(const char* folder, const char* name) {
    Vex::FilePath path(folder);
    path.AddPath(name);
    return path;
}

std::string LastComponent(const char* folder) {
    std::string text(folder ? folder : "");
    while (!text.empty() && Vex::FilePath::IsSeparator(text.back())) text.pop_back();
    return Vex::FilePath(text).GetFileName();
}

// The destination's config, when it has one, must be writable; asked without opening it,
// so a live config is never emptied by the question.
bool DestinationConfigWritable(const Vex::FilePath& destination) {
    for (const char* name : {"config.txt", "config.chump"}) {
        const Vex::FilePath path = Join(destination.c_str(), name);
        if (!path.IsValid()) return false;
        if (Vex::FileOps::GetEntryType(path.View(), false) != Vex::FileOps::EntryType::None) {
            return Vex::FileOps::CanWrite(path.View());
        }
    }
    return true;
}

bool IsFolder(const Vex::FilePath& path) {
    return Vex::FileOps::GetEntryType(path.View(), false) == Vex::FileOps::EntryType::Folder;
}

} // namespace

bool TransformAssetFolder(const Vex::PString& sourceRoot, const char* sourceFolder, const Vex::PString& destRoot,
                          const char* destFolder, ResultsLog& log, uint32_t flags) {
    if (!sourceFolder || !*sourceFolder || !destFolder || !*destFolder) return false;
    const OpenedRoot source(sourceRoot), destinationRoot(destRoot);
    if (!source.Ok() || !destinationRoot.Ok()) return false;

    Vex::FilePath destination;
    if (!MakeFullPath(destRoot, destFolder, destination) || !IsFolder(destination)) return false;
    if (!DestinationConfigWritable(destination)) return false;

    // The build folder and the parking folder, both beside the destination.
    Vex::FilePath parent(destination);
    parent.RemoveLastName();
    Vex::FilePath build, parking;
    if (parent.IsEmpty() || !CreateTemporaryFilePath(Vex::PString(), parent.c_str(), "temp", nullptr, nullptr, build)) {
        return false;
    }
    if (!CreateTemporaryFilePath(Vex::PString(), parent.c_str(), "temp", nullptr, nullptr, parking)) {
        DeleteFileOrFolder(Vex::PString(), build.c_str());
        return false;
    }
    // From here on every failure removes both; the destination has not been touched.
    auto fail = [&]() {
        DeleteFileOrFolder(Vex::PString(), build.c_str());
        DeleteFileOrFolder(Vex::PString(), parking.c_str());
        return false;
    };

    ACSChunkRef files, config;
    if (!ReadFolderFiles(files, sourceRoot, sourceFolder, "", log, false)) return fail();
    if (!LoadConfigFromFolder(sourceFolder, sourceRoot, config) || config.IsEmpty()) return fail();
    // The config saved below must be the folder's only one: a copy of the source's config in
    // the other form would be the one loaded next time (the binary form wins), and the
    // changes made in this one would be lost.
    RemoveConfigFiles(files);
    if (!WriteFilesTree(files, build.c_str(), "").empty()) return fail();
    const bool binary = (flags & kTransformBinaryConfig) != 0;

    static const Vex::PString kBuildTag("korval-build"), kFileNameTag("asset-filename");
    if (config.GetFloat(kBuildTag, 0.0f) < 2.5f && !config.HasChild(kFileNameTag)) {
        config.SetString(kFileNameTag, LastComponent(sourceFolder));
    }
    const Vex::FilePath configPath = Join(build.c_str(), binary ? "config.chump" : "config.txt");
    if (!configPath.IsValid() || !SaveSoupFile(config, nullptr, configPath.c_str())) return fail();

    if (!binary || (flags & kTransformKeepSourceTextures) != 0) {
        DeleteCompiledTextures(Vex::PString(), build.c_str());
    } else {
        if (ConvertFolderTextures(Vex::PString(), build.c_str(), log) == 1) return fail();
        DeleteEncryptedScriptTwins(Vex::PString(), build.c_str());
    }

    // The swap. The parking name is held by an empty folder, which must go before a rename
    // can take the name (a rename never replaces).
    if (!DeleteFileOrFolder(Vex::PString(), parking.c_str())) return fail();
    if (!RenameFile(Vex::PString(), destination.c_str(), parking.c_str())) return fail();
    if (!RenameFile(Vex::PString(), build.c_str(), destination.c_str())) {
        // When even the way back fails, the old folder stays under the parking name for a
        // later repair to find; it is never deleted here.
        RenameFile(Vex::PString(), parking.c_str(), destination.c_str());
        DeleteFileOrFolder(Vex::PString(), build.c_str());
        return false;
    }
    DeleteFileOrFolder(Vex::PString(), parking.c_str());
    return true;
}

bool DeleteEncryptedScriptTwins(const Vex::PString& root, const char* folder) {
    Vex::FilePath top;
    if (!folder || !MakeFullPath(root, folder, top)) return false;
    bool ok = true;
    std::vector<std::pair<std::string, int>> pending{{top.Text(), 0}};
    while (!pending.empty()) {
        auto [current, depth] = pending.back();
        pending.pop_back();
        std::vector<Vex::FindEntry> entries;
        const Vex::FilePath pattern = Join(current.c_str(), "*");
        if (!pattern.IsValid() || !Vex::FileOps::Find(pattern.View(), entries)) {
            ok = false;
            continue;
        }
        for (const Vex::FindEntry& e : entries) {
            if (IsDotEntry(e.name.c_str()) || e.isLink) continue;
            const Vex::FilePath path = Join(current.c_str(), e.name.c_str());
            if (e.isFolder) {
                if (depth < 256) pending.emplace_back(path.Text(), depth + 1);
                continue;
            }
            if (!PathHasExtension("gs", e.name.c_str())) continue;
            const Vex::FilePath twin(path.Text() + "e");  // "a.gs" -> "a.gse"
            if (!twin.IsValid() || Vex::FileOps::GetEntryType(twin.View(), false) != Vex::FileOps::EntryType::File) {
                continue;
            }
            if (!DeleteFileOrFolder(Vex::PString(), twin.c_str())) ok = false;
        }
    }
    return ok;
}
