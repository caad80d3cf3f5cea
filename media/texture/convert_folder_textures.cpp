/*
 * Walks a folder tree and hands each texture description to its own conversion job, or deletes the
 * compiled files that belong to the descriptions. Each folder is listed once before its jobs start
 * and keeps its own queue, oldest job first, while sub-folders are handled by recursion. A full
 * queue waits for its oldest job and the rest are waited for at the end, so a call returns only
 * after its jobs have finished. A job's plain failure only lowers the result, while one that ended
 * by an exception stops the walk of that folder.
 */
#include "media/texture/convert_folder_textures.h"

#include <deque>
#include <memory>
#include <vector>

#include "core/files/file_helpers.h"
#include "core/text/interface_text_db.h"
#include "media/texture/texture_convert_job.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

constexpr size_t kMaxJobsInFlight = 8;

bool ListFolder(const Vex::PString& archiveName, const Vex::FilePath& folder, std::vector<Vex::FindEntry>& out) {
    Vex::FilePath pattern(folder);
    pattern.AddPath("*");
    // Adding the pattern can make a valid folder path too long.
    if (!pattern.IsValid()) return false;
    return archiveName.IsEmpty() ? Vex::FileOps::Find(pattern.View(), out)
                                 : Vex::FileOps::Find(archiveName.View(), pattern.View(), out);
}

void AddSearchFailure(ResultsLog& log, const std::string& folder) {
    log.AddMessage(3, KorvalPropertyRef(), Vex::PString("Unable to search path: '$(FILE_NAME)'"),
                   {{"file_name", Vex::DisplayPath(folder)}});
}

// Ends with a leftover temporary description name ("N.convert-tex.txt").
bool IsTemporaryName(const std::string& name) {
    return PathHasExtension(QDBTextureConvertFileRPC::kTemporaryExtension, name.c_str());
}

} // namespace

int32_t ConvertFolderTextures(const Vex::PString& archiveName, const char* folderPath, ResultsLog& log) {
    const Vex::FilePath folder(folderPath ? folderPath : "");
    // The list is complete before the first job starts, so a description that a job renames for
    // the time of its work is not taken for a leftover.
    std::vector<Vex::FindEntry> entries;
    if (!folder.IsValid() || !ListFolder(archiveName, folder, entries)) {
        AddSearchFailure(log, folderPath ? folderPath : "");
        return 0;
    }

    bool allOk = true;
    std::deque<std::unique_ptr<QDBTextureConvertFileRPC>> jobs;
    // Waits for the oldest job; false when one of its steps ended by an exception.
    auto finishOldest = [&]() {
        std::unique_ptr<QDBTextureConvertFileRPC> job = std::move(jobs.front());
        jobs.pop_front();
        // The job's result is settled only once its chain is idle; the job itself is deleted on
        // leaving.
        job->GetChain().WaitIdle();
        allOk = allOk && job->Succeeded();
        return !job->GetChain().HasFailed();
    };
    auto failWithException = [&]() {
        log.AddMessage(3, KorvalPropertyRef(), GetInterfaceText(Vex::PString("$qdb_texture_compress_err")));
        // No job outlives the call: the later ones are finished and deleted too.
        while (!jobs.empty()) {
            jobs.front()->GetChain().WaitIdle();
            jobs.pop_front();
        }
        return 1;
    };
    auto startJob = [&](const Vex::FilePath& path) {
        // With 8 jobs queued the oldest is finished first; if it ended by an exception, the new
        // one is never started.
        if (jobs.size() >= kMaxJobsInFlight && !finishOldest()) return false;
        auto job = std::make_unique<QDBTextureConvertFileRPC>();
        job->Start(archiveName, path.c_str(), log);
        jobs.push_back(std::move(job));
        return true;
    };

    for (const Vex::FindEntry& entry : entries) {
        // Entering "." or ".." would recurse without end, and a link back up the tree could do the
        // same.
        if (entry.name == "." || entry.name == ".." || entry.isLink) continue;
        Vex::FilePath path(folder);
        path.AddPath(entry.name);
        if (!path.IsValid()) {
            // Too long to name: refused rather than cut.
            allOk = false;
            AddSearchFailure(log, folder.Text() + "/" + entry.name);
            continue;
        }
        if (entry.isFolder) {
            // The recursive call stands before the && so that a sub-folder is converted even after
            // an earlier failure.
            allOk = ConvertFolderTextures(archiveName, path.c_str(), log) == 2 && allOk;
            continue;
        }
        if (IsTemporaryName(entry.name)) {
            // A conversion that never finished left the description under its temporary
            // name: it gets its own name back (when that is free) and is converted.
            Vex::FilePath description(path);
            // "t.convert-tex.txt" loses ".txt", then its remaining extension is replaced, which
            // gives "t.texture.txt". The restored name is not in the list, so its job has to be
            // started here.
            description.RemoveExtension();
            description.SetExtension("texture.txt");
            if (!description.IsValid() || FileExistsAt(archiveName, description.c_str())) continue;
            if (!RenameFile(archiveName, path.c_str(), description.c_str())) continue;
            if (!startJob(description)) return failWithException();
            continue;
        }
        if (PathHasExtension("texture.txt", entry.name.c_str())) {
            if (!startJob(path)) return failWithException();
        }
    }
    while (!jobs.empty()) {
        if (!finishOldest()) return failWithException();
    }
    return allOk ? 2 : 0;
}

bool DeleteCompiledTextures(const Vex::PString& archiveName, const char* folderPath) {
    const Vex::FilePath folder(folderPath ? folderPath : "");
    std::vector<Vex::FindEntry> entries;
    if (!folder.IsValid() || !ListFolder(archiveName, folder, entries)) return false;
    bool result = true;
    for (const Vex::FindEntry& entry : entries) {
        if (entry.name == "." || entry.name == ".." || entry.isLink) continue;
        Vex::FilePath path(folder);
        path.AddPath(entry.name);
        if (!path.IsValid()) {
            result = false;
            continue;
        }
        if (entry.isFolder) {
            result = DeleteCompiledTextures(archiveName, path.c_str()) && result;
        } else if (PathHasExtension("texture.txt", entry.name.c_str())) {
            // "t.texture.txt" becomes "t.texture". A missing compiled file is no failure, and a
            // folder of that name is left alone.
            path.RemoveExtension();
            if (FileExistsAt(archiveName, path.c_str()) && !IsFolderAt(archiveName, path.c_str()))
                result = DeleteFileOrFolder(archiveName, path.c_str()) && result;
        }
    }
    return result;
}
