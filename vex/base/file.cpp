#include "vex/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vex/base/log.h"

namespace Vex {

namespace {

constexpr size_t kPathCapacity = 4096;

LogClient& FileLog() {
    static LogClient& client = Log::GetClient("Vex::File");
    return client;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Accepts exactly the combinations the program uses: reads (0, 0x010, 0x020) and writes
// with or without create, by plain path or inside a container.
bool ModeIsValid(uint32_t mode) {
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
    const char* p = path;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        char name[] = "VEX_DRIVE_X";
        name[10] = static_cast<char>(p[0] & ~0x20);
        const char* mapped = std::getenv(name);
        if (!mapped || !*mapped) return false;
        out = mapped;
        p += 2;
        if (*p && !IsSeparator(*p)) out += '/';  // "X:name" is relative to the drive's folder
    }
    for (; *p; ++p) {
        if (IsSeparator(*p)) {
            if (out.empty() || out.back() != '/') out += '/';
        } else {
            out += *p;
        }
    }
    if (out.size() >= kPathCapacity) {
        FileLog().OutputString("File::ToNativePath> path of %zu bytes does not fit", out.size());
        out.clear();
        return false;
    }
    return true;
}

bool File::Resolve(const char* rootName, const char* path, String& out) {
    // Named containers come with the root table; until a root is known every name fails.
    if (rootName && *rootName) return false;
    return ToNativePath(path, out);
}

int File::Open(const char* path, uint32_t mode, uint32_t flags) { return Open(nullptr, path, mode, flags); }

int File::Open(const char* rootName, const char* path, uint32_t mode, uint32_t /*flags*/) {
    Close();
    if (!ModeIsValid(mode)) return 1;
    String native;
    if (!Resolve((mode & ModePlain) ? nullptr : rootName, path, native)) return 2;
    int oflags = O_CLOEXEC;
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
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 4;
    }
    fd_ = fd;
    position_ = 0;
    mode_ = mode;
    path_ = path;
    rootName_ = (rootName && !(mode & ModePlain)) ? rootName : "";
    return 0;
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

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
    const int64_t target = base + offset;
    if (target < 0) return false;
    position_ = target;
    return true;
}

int64_t File::Size() const {
    if (!IsValid()) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool File::Eof() const { return !IsValid() || position_ >= Size(); }

bool File::Sync() { return IsValid() && ::fsync(fd_) == 0; }

bool File::Exists(const char* path) { return Exists(nullptr, path); }

bool File::Exists(const char* rootName, const char* path) {
    String native;
    if (!Resolve(rootName, path, native)) return false;
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

bool File::Md(const char* path) {
    String native;
    if (!ToNativePath(path, native)) return false;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    if (::stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Create each missing parent in turn, then the folder itself.
    for (size_t i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') continue;
        String part = native.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace Vex
