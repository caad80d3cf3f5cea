/*
 * Writes new content into a uniquely named file next to the target and swaps it in only once it is
 * complete and synced. Begin, Write and Commit run in that order, with fd_ and temp_ carrying the
 * state between them: a non-empty temp_ means a file still needs removing. The destructor, a
 * repeated Begin and a failed Commit all clean up through Abort.
 */
#include "vex/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vex/base/file_system.h"
#include "vex/base/internal/case_resolver.h"
#include "vex/base/rand.h"

namespace Vex {

AtomicFileWrite::~AtomicFileWrite() { Abort(); }

bool AtomicFileWrite::Begin(std::string_view target) {
    Abort();
    failed_ = false;
    target_ = FileOps::ResolveNativePath(target);
    if (target_.empty()) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target_ + ".tmp-" + Rand::NextNameCharacters(8);
        // The limit leaves room for the terminating zero: 4095 characters is the longest path
        // tried.
        if (candidate.size() >= 4096) return false;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            internal::InvalidateParentOf(candidate);
            // A replaced file keeps its permissions (a private 0600 file stays private).
            struct stat existing;
            if (::stat(target_.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
            fd_ = fd;
            temp_ = std::move(candidate);
            return true;
        }
        // Only a name collision justifies another random suffix; other errors end the attempt at
        // once.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool AtomicFileWrite::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round starts 4
        // further on with 6 left.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFileWrite::Commit() {
    if (temp_.empty()) return false;
    bool ok = !failed_;
    if (fd_ < 0) fd_ = ::open(temp_.c_str(), O_WRONLY | O_CLOEXEC);  // writer closed its own handle
    if (fd_ < 0) ok = false;
    // The bytes must reach storage before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (ok && ::fsync(fd_) != 0) ok = false;
    if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
    // Cleared even when close failed, so Abort cannot close the same descriptor number twice.
    fd_ = -1;
    if (ok && !FileOps::Replace(temp_, target_)) ok = false;
    if (!ok) {
        Abort();
        return false;
    }
    // The folder of "/a/b" is "/a", of "/b" is "/", and of a bare "b" the current one.
    const size_t slash = target_.rfind('/');
    FileOps::SyncFolder(slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash)));
    temp_.clear();
    return true;
}

void AtomicFileWrite::Abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        FileOps::Unlink(temp_);
    }
    temp_.clear();
}

bool WriteWholeFile(std::string_view target, const void* data, size_t size) {
    AtomicFileWrite write;
    return write.Begin(target) && write.Write(data, size) && write.Commit();
}

} // namespace Vex
