#pragma once
// A named mutex shared between processes, with Windows lifetime: it exists while some live
// process holds it, and when its holder dies it passes to the next waiter. Like a Windows
// mutex it also excludes the other threads of the holding process, and a thread that holds
// it may lock it again. Built on the lock bytes of the named-object protocol
// (vex/sys/internal/named_object.h): byte 2 of the object is the mutex.
#include <memory>
#include <string>
#include <string_view>

namespace Vex {

namespace internal {
class NamedObject;
struct NamedMutexShared;
} // namespace internal

class NamedMutex {
public:
    // The CreateMutexA stand-in: opens the mutex of this name, creating it when no live
    // process holds it. alreadyExisted tells which. With initialOwner the calling thread
    // holds a mutex it created (once; Unlock releases it); an existing one is not locked.
    // Null when the object cannot be opened.
    static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initialOwner,
                                              bool& alreadyExisted);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits without limit. Only the locking thread unlocks.
    void Lock();
    void Unlock();

    // Leaves the mutex (releasing it when this thread still holds it); true when it was open.
    bool Close();

    // The file that holds the mutex of this name while it exists (for diagnostics and tests).
    static std::string FilePathOf(std::string_view name);

private:
    NamedMutex();

    std::unique_ptr<internal::NamedObject> object_;
    std::shared_ptr<internal::NamedMutexShared> shared_;
};

} // namespace Vex
