/*
 * Copies a folder tree depth first, handling the entries of each level in the order the listing
 * gives them. A failed entry does not stop the walk: its siblings are still tried, and the failure
 * travels up through the return value.
 */
#include "assetdb/folders/folder_files_copy.h"

#include <string>
#include <vector>

#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

bool CopyLevel(const Vex::PString& root, const Vex::FilePath& source, const Vex::FilePath& target, ResultsLog& log,
               int depth) {
    std::vector<Vex::FindEntry> entries;
    Vex::FilePath pattern(source);
    pattern.AddPath("*");
    const bool listed = pattern.IsValid() && (root.IsEmpty() ? Vex::FileOps::Find(pattern.View(), entries)
                                                             : Vex::FileOps::Find(root.View(), pattern.View(), entries));
    // The top folder has depth 0, so a folder 256 levels below it is still copied, while one at
    // 257 is refused with the same message as an unreadable one.
    if (!listed || depth > 256) {
        log.AddMessage(3, KorvalPropertyRef(), Vex::PString("Unable to read folder: '$(FOLDER_PATH)'"),
                       {{"folder_path", Vex::DisplayPath(source.Text())}});
        return false;
    }
    bool ok = true;
    for (const Vex::FindEntry& e : entries) {
        if (IsDotEntry(e.name.c_str()) || e.isLink) continue;
        Vex::FilePath from(source), to(target);
        from.AddPath(e.name);
        to.AddPath(e.name);
        if (!from.IsValid() || !to.IsValid()) {
            ok = false;
            continue;
        }
        if (e.isFolder) {
            // The folder must exist before its contents can be written. The old value of ok stands
            // last, so an earlier failure does not short-circuit the copy of this sub-folder.
            ok = Vex::FileOps::Md(to.View()) && CopyLevel(root, from, to, log, depth + 1) && ok;
        } else if (!CopyFileStream(root, from.c_str(), to.c_str())) {
            log.AddMessage(3, KorvalPropertyRef(), Vex::PString("Unable to write file: '$(FILE_PATH)'"),
                           {{"file_path", Vex::DisplayPath(to.Text())}});
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool CopyFolderFiles(const Vex::PString& sourceRoot, const char* sourceFolder, const char* targetFolder,
                     ResultsLog& log) {
    if (!sourceFolder || !*sourceFolder || !targetFolder || !*targetFolder) return false;
    return CopyLevel(sourceRoot, Vex::FilePath(sourceFolder), Vex::FilePath(targetFolder), log, 0);
}
