#pragma once
// Whole-file writes that either replace their target completely or leave it untouched.
// The new content goes to "<name>.tmp-<8 random>" beside the target (claimed with O_EXCL);
// Commit syncs it, renames it over the target and syncs the folder. Any failure removes the
// temporary file and leaves the old target as it was. Creating and removing the temporary
// file go through the file layer, so its cached folder listings stay current.
#include <cstddef>
#include <string>
#include <string_view>

namespace Vex {

class AtomicFileWrite {
public:
    AtomicFileWrite() = default;
    ~AtomicFileWrite();  // aborts when not committed
    AtomicFileWrite(const AtomicFileWrite&) = delete;
    AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;

    // Claims the temporary file beside the target (a path in the program's spelling).
    bool Begin(std::string_view target);
    // The temporary file's native path, for writers that open it themselves.
    const std::string& TemporaryPath() const { return temp_; }
    // Appends bytes through the descriptor opened by Begin; false on any short write.
    bool Write(const void* data, size_t size);
    // Marks the write as failed (for writers that detected an error on their own).
    void Fail() { failed_ = true; }
    // Sync, close, rename over the target, sync the folder. False when anything failed.
    bool Commit();
    void Abort();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// Writes the whole buffer atomically to the target.
bool WriteWholeFile(std::string_view target, const void* data, size_t size);

} // namespace Vex
