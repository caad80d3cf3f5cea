#pragma once
// Windows lifetime for named kernel objects on Linux.
//
// An object is a POSIX shared-memory object (a file in $XDG_RUNTIME_DIR, else /tmp, when
// /dev/shm is missing) named "/korval-<uid>-<16 hex digits of FNV-1a-64 of the text>". The
// user id gives each user a namespace of their own, as a Windows session does. The file is
// created with mode 0600, so only its own user can open it, and every fd is close-on-exec.
//
// Each holder's fd carries open-file-description locks on three bytes:
//   byte 0  the gate: a blocking write lock held for the whole of open and close;
//   byte 1  presence: every holder keeps a read lock on it;
//   byte 2  used only by the named mutex.
// Under the gate, a write lock on byte 1 that can be taken means that no live process holds
// the object: it is new, whatever a crashed holder left in the file. The kernel drops OFD
// locks when a process dies (also on SIGKILL), so a crash never leaves a holder behind. The
// last holder to close unlinks the name; a crash leaves the name until the next opener finds
// the object new.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vex/base/hash.h"

namespace Vex {
namespace internal {

using Vex::Fnv1a64;

// "/korval-<uid>-<hex>" for the object text.
std::string NamedObjectName(std::string_view text);

// The byte of the lock protocol (see above).
enum NamedObjectByte : off_t { kGateByte = 0, kPresenceByte = 1, kMutexByte = 2 };

// F_OFD_SETLK(W) on one byte; type is F_RDLCK, F_WRLCK or F_UNLCK.
bool LockObjectByte(int fd, off_t byte, short type, bool wait);

// F_OFD_GETLK on one byte: the lock type another description holds there (F_UNLCK if none).
short ProbeObjectByte(int fd, off_t byte, short type);

class NamedObject {
public:
    NamedObject() = default;
    ~NamedObject() { Close(); }
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;

    // Opens the object, creating it when needed, and becomes one of its holders. prepare
    // runs under the gate with the fd and whether the object is new; when it answers false
    // the object is closed again and Open fails.
    bool Open(const std::string& systemName, const std::function<bool(int fd, bool isNew)>& prepare);

    // Leaves the object under the gate; the last holder unlinks the name.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& SystemName() const { return name_; }

    // Where the object's file lies: "/dev/shm/korval-..." or the fallback folder's file.
    static std::string FilePath(const std::string& systemName);

    // Test seam: keep the objects as files in this folder instead (empty: the normal rule).
    static void SetFolderForTesting(const std::string& folder);

private:
    void LeaveUnderGate();

    int fd_ = -1;
    std::string name_;
    std::string folder_;  // empty for shared memory, else the folder of the object file
};

} // namespace internal
} // namespace Vex
