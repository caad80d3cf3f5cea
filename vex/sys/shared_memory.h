#pragma once
// A named block of shared memory with Windows lifetime: it exists while some live process
// has it attached, and a block that no live process holds is new and zero-filled, whatever a
// crashed holder left in it. It is its own named object (vex/sys/internal/named_object.h),
// with its own gate and presence bytes; its system name is that of its text with "-ipc2"
// appended, so that it never meets a mutex object of the same text.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Vex {

namespace internal {
class NamedObject;
}

class SharedMemory {
public:
    SharedMemory();
    ~SharedMemory();  // detaches
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens or creates the block and maps it. Under the block's gate a new block is sized
    // (zero-filled) and an existing one must be at least size bytes before it is mapped, so
    // that no access can fault past its end. False when it cannot be opened or mapped.
    bool ProcessAttach(std::string_view name, size_t size);

    // Unmaps and leaves the block; the last holder removes its name. True when attached.
    bool ProcessDetach();

    // The mapping, page-aligned (so fields can be read with std::atomic_ref); null while
    // not attached.
    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // The file that holds the block of this name while it exists (for diagnostics and tests).
    static std::string FilePathOf(std::string_view name);

    // Whether the attach found no live holder and zero-filled the block.
    bool WasCreated() const { return created_; }

private:
    std::unique_ptr<internal::NamedObject> object_;
    void* data_ = nullptr;
    size_t size_ = 0;
    bool created_ = false;
};

} // namespace Vex
