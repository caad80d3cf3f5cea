/*
 * Keeps one open regular file behind a descriptor with its own 64-bit position, and answers path
 * questions through FileOps. Open turns root name and path into a Linux path, opens it and fills
 * in the fields only after the checks have passed. Read and Write then use pread and pwrite at
 * position_, so the kernel's own offset plays no part and Seek only changes a number. No lock
 * guards this state, so threads sharing one File must take turns.
 */
#include "vex/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "vex/base/file_system.h"
#include "vex/base/internal/case_resolver.h"
#include "vex/base/log.h"

namespace Vex {

namespace {

LogClient& FileLog() {
    static LogClient& client = Log::GetClient("Vex::File");
    return client;
}

// Accepts exactly the combinations the program uses: reads (0, 0x010, 0x020) and writes
// with or without create, by plain path or inside a container.
bool ModeIsValid(uint32_t mode) {
    // Unknown bits fail first. 0x101 passes, while 0x200, 0x030 (both kinds of lookup) and 0x100
    // (create without write) are refused.
    if (mode & ~(File::ModeWrite | File::ModeContainer | File::ModePlain | File::ModeCreate)) return false;
    if ((mode & File::ModeContainer) && (mode & File::ModePlain)) return false;
    if ((mode & File::ModeCreate) && !(mode & File::ModeWrite)) return false;
    return true;
}

} // namespace

File::~File() { Close(); }

bool File::ToNativePath(const char* path, String& out) {
    out.clear();
    if (!path || !*path) return false;
    auto native = internal::ToNative(path);
    if (!native) {
        FileLog().OutputString("File::ToNativePath> path cannot be mapped or does not fit 4096 bytes");
        return false;
    }
    out = *native;
    return true;
}

bool File::Resolve(const char* rootName, const char* path, String& out, bool forCreate) {
    out.clear();
    if (!path) return false;
    std::optional<std::string> native = (rootName && *rootName)
                                            ? FileOps::ResolveRooted(rootName, path, forCreate)
                                            : internal::Resolve(path, forCreate);
    if (!native) return false;
    out = *native;
    return true;
}

int File::Open(const char* path, uint32_t mode, uint32_t flags) { return Open(nullptr, path, mode, flags); }

// Closes the previous file before checking anything, so even a refused call ends with no file
// open. The result tells the steps apart: 1 for a bad mode, 2 for a path that does not resolve, 3
// when the system cannot open it, 4 when it is not a regular file.
int File::Open(const char* rootName, const char* path, uint32_t mode, uint32_t /*flags*/) {
    Close();
    if (!ModeIsValid(mode)) return 1;
    String native;
    const bool creates = (mode & ModeWrite) && (mode & ModeCreate);
    if (!Resolve((mode & ModePlain) ? nullptr : rootName, path, native, creates)) return 2;
    // Non-blocking only for the open itself, so that a pipe or device in a content folder
    // cannot stall it; anything but a regular file is then refused.
    int oflags = O_CLOEXEC | O_NONBLOCK;
    if (mode & ModeWrite) {
        oflags |= O_RDWR;
        if (mode & ModeCreate) oflags |= O_CREAT | O_TRUNC;
    } else {
        oflags |= O_RDONLY;
    }
    int fd;
    do {
        fd = ::open(native.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 3;
    // Comes before the file type check, because the open may already have added a name to the
    // folder.
    if (creates) internal::InvalidateParentOf(native);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 4;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    position_ = 0;
    mode_ = mode;
    path_ = path;
    rootName_ = (rootName && !(mode & ModePlain)) ? rootName : "";
    return 0;
}

// Path, root name and mode stay as they were, so their getters still answer afterwards. A second
// call changes nothing.
void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

// Loops because pread may deliver less than asked. With a 100-byte file, position 90 and n 30, the
// first call gives 10, the next 0, and 10 is returned with the position at 100.
int32_t File::Read(void* dst, int32_t n) {
    if (!IsValid() || n <= 0) return 0;
    int32_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd_, static_cast<char*>(dst) + done, static_cast<size_t>(n - done), position_);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<int32_t>(r);
        position_ += r;
    }
    return done;
}

int32_t File::Write(const void* src, int32_t n) {
    if (!IsValid() || n <= 0 || !(mode_ & ModeWrite)) return 0;
    int32_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd_, static_cast<const char*>(src) + done, static_cast<size_t>(n - done), position_);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<int32_t>(r);
        position_ += r;
    }
    return done;
}

bool File::Seek(int64_t offset, int origin) {
    if (!IsValid()) return false;
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = Size(); break;
    default: return false;
    }
    // The base is never negative, so only a target past INT64_MAX or before 0 is refused.
    if (offset > INT64_MAX - base || base + offset < 0) return false;
    // The target may lie past the end: with size 100 and origin 2, offset -10 gives 90 and 20
    // gives 120, while -101 is refused.
    const int64_t target = base + offset;
    position_ = target;
    return true;
}

// Asks the system on each call, so growth through another descriptor is seen, by Eof as well.
int64_t File::Size() const {
    if (!IsValid()) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool File::Eof() const { return !IsValid() || position_ >= Size(); }

bool File::Sync() { return IsValid() && ::fsync(fd_) == 0; }

bool File::Exists(const char* path) { return path && FileOps::Exists(path); }

bool File::Exists(const char* rootName, const char* path) {
    if (!path) return false;
    return (rootName && *rootName) ? FileOps::Exists(rootName, path) : FileOps::Exists(path);
}

bool File::Md(const char* path) { return path && FileOps::Md(path); }

} // namespace Vex
