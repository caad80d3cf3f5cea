/*
 * Carries out one texture conversion as a chain of steps that share the job's fields. Start calls
 * Prepare at once on the calling thread: it removes the old output, works out root and path, and
 * renames the description. LoadSource then opens and locks the resource, WriteOutput compresses it
 * and restores the name, and Release undoes the locks and references. The steps are queued
 * whatever Prepare found, so each checks the state left by the earlier ones, above all loaded_.
 * Problems go to the results log, and those of severity 3 clear the success flag.
 */
#include "media/texture/texture_convert_job.h"

#include <vector>

#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "core/threads/worker_call_queue.h"
#include "core/threads/worker_callback.h"
#include "media/texture/compress_ascii_resource.h"
#include "media/texture/texture_archive_access.h"
#include "vex/base/exception.h"
#include "vex/base/file_system.h"

namespace {

std::atomic<QDBTextureConvertFileRPC::StepProbe> g_probe{nullptr};
std::atomic<bool> g_accelerationOff{false};

void Probe(QDBTextureConvertFileRPC::Step step, bool entering) {
    // The pointer is loaded once, so clearing the probe on another thread between the test and the
    // call cannot lead to a null call.
    if (auto probe = g_probe.load(std::memory_order_acquire)) probe(step, entering);
}

} // namespace

// Judges by the first entry found that is not "." or "..". A path that cannot be formed or found
// gives false, and so does a link, even one to a folder.
bool IsFolderAt(const Vex::PString& root, const char* path) {
    Vex::FilePath full;
    if (!MakeFullPath(root, path, full)) return false;
    std::vector<Vex::FindEntry> entries;
    if (!Vex::FileOps::Find(full.View(), entries)) return false;
    for (const Vex::FindEntry& e : entries) {
        if (e.name != "." && e.name != "..") return e.isFolder && !e.isLink;
    }
    return false;
}

void SetTextureAccelerationOff(bool off) { g_accelerationOff.store(off); }
bool IsTextureAccelerationOff() { return g_accelerationOff.load(); }

void QDBTextureConvertFileRPC::SetStepProbe(StepProbe probe) { g_probe.store(probe, std::memory_order_release); }

QDBTextureConvertFileRPC::QDBTextureConvertFileRPC() = default;

QDBTextureConvertFileRPC::~QDBTextureConvertFileRPC() = default;

void QDBTextureConvertFileRPC::Report(int32_t severity, const char* text, bool withFile, const std::string& file,
                                      bool withArchive) {
    NamedParameters parameters;
    if (withFile) parameters.emplace_back("file_name", Vex::DisplayPath(file));
    if (withArchive) parameters.emplace_back("archive", Vex::String(archiveName_.View()));
    log_->AddMessage(severity, KorvalPropertyRef(), Vex::PString(text), parameters);
    // Lower severities are logged without failing the job; WriteOutput uses 1 for the compressor's
    // own text after the real failure has been reported.
    if (severity >= 3) success_.store(false, std::memory_order_release);
}

void QDBTextureConvertFileRPC::Start(const Vex::PString& archiveName, const char* sourcePath, ResultsLog& log) {
    archiveName_ = archiveName;
    // Kept apart from archiveName_, which Prepare may fill in. For a path on disk this stays
    // empty, so the output is still addressed by the path the caller gave.
    outputRoot_ = archiveName;
    sourcePath_ = sourcePath ? sourcePath : "";
    log_ = &log;
    success_.store(true);
    database_ = nullptr;
    resource_ = nullptr;
    texture_ = nullptr;
    loaded_ = false;
    temporaryName_ = false;
    // Runs before anything is queued, so the steps find the paths and flags complete.
    Prepare();
    using Call = CXCallbackCPPVoidPtr<QDBTextureConvertFileRPC>;
    // The order matters: WriteOutput uses the texture that LoadSource locks, and Release must not
    // run before the compression is done with it.
    chain_.Add(kWorkerCallMainThreadOnly | kWorkerCallNoEffect | kWorkerCallNoWait,
               new Call(this, &QDBTextureConvertFileRPC::LoadSource));
    chain_.Add(kWorkerCallWorkerOnly | kWorkerCallNoWait, new Call(this, &QDBTextureConvertFileRPC::WriteOutput));
    chain_.Add(kWorkerCallMainThreadOnly | kWorkerCallNoWait, new Call(this, &QDBTextureConvertFileRPC::Release));
    chain_.Start();
}

void QDBTextureConvertFileRPC::Prepare() {
    const std::string given = sourcePath_.Text();
    // The old compiled texture goes first: it is derived data, and a failed conversion must
    // not leave a stale one behind.
    outputPath_ = sourcePath_;
    // Art\brick.texture.txt gives the output Art\brick.texture.
    outputPath_.RemoveExtension();
    if (!IsFolderAt(outputRoot_, outputPath_.c_str())) DeleteFileOrFolder(outputRoot_, outputPath_.c_str());

    if (archiveName_.IsEmpty()) {
        // A path on disk is taken apart into the root folder of the data folder it lies in
        // and the path inside that root.
        Vex::FilePath relative(sourcePath_);
        const char* dataPath = GetDataPath();
        if (!*dataPath || !sourcePath_.IsValid() || !relative.MakeRelativeTo(dataPath)) {
            Report(3, "Unable to determine relative path for '$(FILE_NAME)'", true, given, false);
            return;
        }
        // Takes the first folder off the relative path. With the data path D:\data,
        // D:\data\Art\brick.texture.txt becomes root "art" and path brick.texture.txt. A file
        // directly in the data folder has no such root and is reported.
        Vex::FilePath first = relative.ExtractFirstPath();
        if (first.IsEmpty() || relative.IsEmpty()) {
            Report(3, "Unable to determine relative path for '$(FILE_NAME)'", true, given, false);
            return;
        }
        std::string root(first.View());
        for (char& c : root) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        archiveName_ = Vex::PString(root);
        sourcePath_ = relative;
    }
    prepared_ = true;

    descriptionPath_ = sourcePath_;
    // brick.texture.txt becomes brick.texture and then brick.convert-tex.txt, the name used for
    // the rename.
    sourcePath_.RemoveExtension();
    sourcePath_.SetExtension(kTemporaryExtension);
    if (RenameFile(archiveName_, descriptionPath_.c_str(), sourcePath_.c_str())) {
        // Marks that the name must be restored. WriteOutput does that from temporaryPath_ and
        // descriptionPath_, so neither may change in between.
        temporaryName_ = true;
        temporaryPath_ = sourcePath_;
        // The resource is requested without the final extension, as brick.convert-tex.
        sourcePath_.RemoveExtension();
    } else {
        Report(3, "Unable to rename file '$(FILE_NAME)' in subst '$(ARCHIVE)'", true, descriptionPath_.Text(), true);
    }
}

void QDBTextureConvertFileRPC::LoadSource(uintptr_t) {
    Probe(Step::LoadSource, true);
    if (prepared_) {
        database_ = OpenTextureArchive(archiveName_, GetDataPath());
        if (!database_) {
            Report(3, "Unable to open subst '$(ARCHIVE)'", false, {}, true);
        } else {
            // Comes before Get, because the lookup has to know the compressing type to create it
            // for the temporary name.
            RegisterCompressTextureType();
            Vex::Resource* found = database_->Get(sourcePath_.View(), 2);
            if (found && !dynamic_cast<Vex::TextureResource*>(found)) {
                // Something other than a texture is given back here and then reported as not
                // opened. A texture of another type stays in resource_ instead, so that Release
                // can drop the reference.
                found->Release();
                found = nullptr;
            }
            resource_ = found;
            texture_ = dynamic_cast<CompressAsciiResource*>(found);
            if (!resource_) {
                Report(3, "Unable to open source texture '$(FILE_NAME)' in subst '$(ARCHIVE)'", true,
                       sourcePath_.Text(), true);
            } else if (!texture_) {
                Report(3, "Incorrect resource type for source texture '$(FILE_NAME)' in subst '$(ARCHIVE)'", true,
                       sourcePath_.Text(), true);
            } else {
                options_.Parse(kOptions);
                // The texture receives the address of a member of this job, so the options are
                // parsed first and must stay in place while it works.
                texture_->SetOptions(&options_);
                if (texture_->Lock() != 0) {
                    Report(3, "Unable to load source texture '$(FILE_NAME)' in subst '$(ARCHIVE)'", true,
                           sourcePath_.Text(), true);
                } else if (!texture_->GetBaseMipLock()) {
                    Report(3, "Lock failed for source texture '$(FILE_NAME)' in subst '$(ARCHIVE)'", true,
                           sourcePath_.Text(), true);
                    // The first lock succeeded and loaded_ stays false, so Release will not undo
                    // it; it has to be undone here.
                    texture_->Unlock();
                } else {
                    // Set when both locks are held; WriteOutput and Release rely on it and on
                    // texture_ being non-null with it.
                    loaded_ = true;
                }
            }
        }
    }
    Probe(Step::LoadSource, false);
}

void QDBTextureConvertFileRPC::WriteOutput(uintptr_t) {
    // The description gets its own name back whatever happens below, also when an
    // exception leaves this step.
    struct NameBack {
        QDBTextureConvertFileRPC& job;
        ~NameBack() {
            if (!job.temporaryName_) return;
            RenameFile(job.archiveName_, job.temporaryPath_.c_str(), job.descriptionPath_.c_str());
            job.temporaryName_ = false;
        }
    } nameBack{*this};

    Probe(Step::WriteOutput, true);
    try {
        if (loaded_) {
            Vex::FilePath full;
            bool written = false;
            // Uses outputRoot_, not archiveName_, to match the path that Prepare cleared.
            if (MakeFullPath(outputRoot_, outputPath_.c_str(), full)) {
                Probe(Step::Compress, true);
                // The acceleration switch is read at this point, so a change made after Start
                // still affects a job that has not begun compressing.
                written = texture_->CompressTextureToFile(full.c_str(), !IsTextureAccelerationOff());
                Probe(Step::Compress, false);
            }
            if (!written) {
                Report(3, "Unable to write output file '$(FILE_NAME)'", true, outputPath_.Text(), false);
                const std::string& error = texture_->GetLastCompressionError();
                // Adds the compressor's reason as a second entry when there is one; the entry
                // above has already cleared the success flag.
                if (!error.empty()) Report(1, error.c_str(), false, {}, false);
            }
        }
    } catch (const Vex::Exception& e) {
        NamedParameters parameters;
        parameters.emplace_back("error", Vex::String(e.GetReason()));
        parameters.emplace_back("file_name", Vex::DisplayPath(outputPath_.Text()));
        // Logged directly because Report has no parameter for the reason, so the success flag is
        // cleared by hand below. Exceptions of other types leave the step.
        log_->AddMessage(3, KorvalPropertyRef(), Vex::PString("Exception '$(ERROR)' thrown while processing '$(FILE_NAME)'"),
                         parameters);
        success_.store(false, std::memory_order_release);
    }
    Probe(Step::WriteOutput, false);
}

void QDBTextureConvertFileRPC::Release(uintptr_t) {
    Probe(Step::Release, true);
    // Undoes LoadSource in reverse: the mip lock, the texture lock, the resource reference and
    // finally the database. The database goes last because the resource came from it and this
    // release may destroy it.
    if (loaded_) {
        texture_->GetMipUnlock();
        texture_->Unlock();
        loaded_ = false;
    }
    // Needed separately from loaded_: a resource of the wrong type, or one that could not be
    // locked, still holds a reference.
    if (resource_) resource_->Release();
    resource_ = nullptr;
    texture_ = nullptr;
    // Does nothing for null, so a job whose database was never opened passes through here as well.
    ReleaseTextureArchive(database_);
    database_ = nullptr;
    Probe(Step::Release, false);
}
