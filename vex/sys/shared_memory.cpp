/*
 * Maps a named object's file into memory and ties the mapping to the holder's presence on that
 * object. Attaching does its sizing and mapping inside the callback given to Open, and the members
 * are set only once Open as a whole has succeeded. Detaching undoes this in reverse and also runs
 * from the destructor and before each new attach.
 */
#include "vex/sys/shared_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vex/sys/internal/named_object.h"

namespace Vex {

SharedMemory::SharedMemory() : object_(std::make_unique<internal::NamedObject>()) {}

SharedMemory::~SharedMemory() { ProcessDetach(); }

namespace {
std::string SystemNameOf(std::string_view name) { return internal::NamedObjectName(name) + "-ipc2"; }
} // namespace

std::string SharedMemory::FilePathOf(std::string_view name) {
    return internal::NamedObject::FilePath(SystemNameOf(name));
}

bool SharedMemory::ProcessAttach(std::string_view name, size_t size) {
    ProcessDetach();
    if (size == 0) return false;
    const std::string systemName = SystemNameOf(name);
    bool isNewBlock = false;
    void* mapping = nullptr;
    // isNew decides between resetting the file and checking its size; returning false from the
    // callback refuses the attach.
    bool ok = object_->Open(systemName, [&](int fd, bool isNew) {
        isNewBlock = isNew;
        if (isNew) {
            // Drop whatever a crashed holder left, then grow: the new bytes read as zero.
            if (::ftruncate(fd, 0) != 0) return false;
            if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
        } else {
            struct stat st;
            if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) return false;
        }
        mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED) {
            mapping = nullptr;
            return false;
        }
        return true;
    });
    if (!ok) {
        // Open can fail although the callback has already mapped the block, so the mapping is
        // released here.
        if (mapping) ::munmap(mapping, size);
        return false;
    }
    data_ = mapping;
    size_ = size;
    created_ = isNewBlock;
    return true;
}

bool SharedMemory::ProcessDetach() {
    if (!object_->IsOpen()) return false;
    // Unmapped before Close, so the object is still held for as long as the memory can be reached.
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    created_ = false;
    object_->Close();
    return true;
}

} // namespace Vex
