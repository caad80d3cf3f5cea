#pragma once
// The engine file: one open file with a position, plus the static file-system queries.
// Paths keep the program's spelling ("\" and "/" are equal); "\" becomes "/" only when a
// system call is made. Positions and sizes are 64-bit here; the byte streams above decide
// what they can address.
#include <cstdint>

#include "vex/base/string.h"

namespace Vex {

class File {
public:
    // Open-mode bits. No write bit means read.
    enum : uint32_t {
        ModeWrite = 0x001,      // open for writing (and reading back)
        ModeContainer = 0x010,  // look the path up inside the named container
        ModePlain = 0x020,      // the plain file system
        ModeCreate = 0x100,     // create or truncate (with ModeWrite)
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the file; 0 on success, non-zero on failure (the file is then closed).
    // An empty or missing root name means the plain file system.
    int Open(const char* rootName, const char* path, uint32_t mode, uint32_t flags = 0);
    int Open(const char* path, uint32_t mode, uint32_t flags = 0);
    void Close();

    bool IsValid() const { return fd_ >= 0; }

    // Transfer at the position, which advances by the count moved. Short counts mean the
    // end of the file or a failure.
    int32_t Read(void* dst, int32_t n);
    int32_t Write(const void* src, int32_t n);

    // Origin 0 from the start, 1 from the position, 2 from the end. A target before the
    // start fails and leaves the position unchanged.
    bool Seek(int64_t offset, int origin);
    int64_t Tell() const { return IsValid() ? position_ : 0; }
    int64_t Size() const;
    // True when the position is at or past the size.
    bool Eof() const;
    // Flushes the file's data to its device.
    bool Sync();

    // What the file was opened with, in the caller's spelling.
    const String& GetPath() const { return path_; }
    const String& GetRootName() const { return rootName_; }
    uint32_t GetMode() const { return mode_; }

    // Files and folders alike.
    static bool Exists(const char* path);
    static bool Exists(const char* rootName, const char* path);
    // Creates the folder and any missing parents; true when the folder exists afterwards.
    static bool Md(const char* path);

    // The Linux path for a program path: separators turned to "/", runs of them collapsed,
    // "X:" drive forms mapped through VEX_DRIVE_<X>. False when the text cannot be mapped
    // (an unmapped drive, or 4096 bytes or more).
    static bool ToNativePath(const char* path, String& out);

private:
    // Resolves root name and path to a Linux path, or fails.
    static bool Resolve(const char* rootName, const char* path, String& out);

    int fd_ = -1;
    int64_t position_ = 0;
    uint32_t mode_ = 0;
    String path_;
    String rootName_;
};

} // namespace Vex
