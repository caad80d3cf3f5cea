#include "vex/sys/internal/named_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Vex {
namespace internal {

namespace {

std::mutex gFolderLock;
std::string gTestFolder;

// The folder of the object files when shared memory is not used, else empty.
std::string FallbackFolder() {
    {
        std::lock_guard<std::mutex> guard(gFolderLock);
        if (!gTestFolder.empty()) return gTestFolder;
    }
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) return std::string();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return runtime;
    return "/tmp";
}

// folder: empty for shared memory, else the folder of the object files.
int OpenByName(const std::string& folder, const std::string& name, int flags) {
    int fd;
    do {
        if (folder.empty())
            fd = ::shm_open(name.c_str(), flags | O_CLOEXEC, 0600);
        else
            fd = ::open((folder + name).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void UnlinkByName(const std::string& folder, const std::string& name) {
    if (folder.empty())
        ::shm_unlink(name.c_str());
    else
        ::unlink((folder + name).c_str());
}

// True when the name still refers to the file open on fd: a holder that was last out may
// have unlinked it (and another process created a new one) while this one waited for the gate.
bool NameStillRefersTo(int fd, const std::string& folder, const std::string& name) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0) return false;
    int again = OpenByName(folder, name, O_RDWR);
    if (again < 0) return false;
    struct stat named;
    bool same = ::fstat(again, &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
    ::close(again);  // an OFD lock belongs to its own description, so this drops none of fd's
    return same;
}

} // namespace

std::string NamedObjectName(std::string_view text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "/korval-%u-%016llx", static_cast<unsigned>(::geteuid()),
                  static_cast<unsigned long long>(Fnv1a64(text)));
    return buffer;
}

bool LockObjectByte(int fd, off_t byte, short type, bool wait) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    lock.l_pid = 0;  // required for OFD locks
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

short ProbeObjectByte(int fd, off_t byte, short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    lock.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
    return lock.l_type;
}

bool NamedObject::Open(const std::string& systemName,
                       const std::function<bool(int fd, bool isNew)>& prepare) {
    Close();
    const std::string folder = FallbackFolder();
    // A few rounds at most: each retry means a last holder unlinked the name meanwhile.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int fd = OpenByName(folder, systemName, O_RDWR | O_CREAT);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
            // Another user's object under our name: never share it.
            ::close(fd);
            return false;
        }
        // A umask may have narrowed the creation mode; the object is its user's, read-write.
        if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
        if (!LockObjectByte(fd, kGateByte, F_WRLCK, true)) {
            ::close(fd);
            return false;
        }
        if (!NameStillRefersTo(fd, folder, systemName)) {
            ::close(fd);
            continue;
        }
        bool isNew = LockObjectByte(fd, kPresenceByte, F_WRLCK, false);
        if (!LockObjectByte(fd, kPresenceByte, F_RDLCK, false)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        name_ = systemName;
        folder_ = folder;
        if (prepare && !prepare(fd, isNew)) {
            LeaveUnderGate();
            return false;
        }
        LockObjectByte(fd, kGateByte, F_UNLCK, false);
        return true;
    }
    return false;
}

void NamedObject::Close() {
    if (fd_ < 0) return;
    LockObjectByte(fd_, kGateByte, F_WRLCK, true);
    LeaveUnderGate();
}

void NamedObject::LeaveUnderGate() {
    // The presence read lock turns into a write lock only when no other description holds one.
    if (LockObjectByte(fd_, kPresenceByte, F_WRLCK, false)) UnlinkByName(folder_, name_);
    ::close(fd_);  // drops every lock of this description, the gate included
    fd_ = -1;
    name_.clear();
    folder_.clear();
}

std::string NamedObject::FilePath(const std::string& systemName) {
    std::string folder = FallbackFolder();
    return (folder.empty() ? std::string("/dev/shm") : folder) + systemName;
}

void NamedObject::SetFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> guard(gFolderLock);
    gTestFolder = folder;
}

} // namespace internal
} // namespace Vex
