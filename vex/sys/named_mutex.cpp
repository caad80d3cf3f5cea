#include "vex/sys/named_mutex.h"

#include <fcntl.h>

#include <map>
#include <mutex>
#include <string>

#include "vex/sys/internal/named_object.h"

namespace Vex {
namespace internal {

// What every handle of one name inside this process shares: an OFD lock belongs to its open
// file description, not to a thread, so the threads (and the handles) of the process pass a
// recursive mutex first; only the outermost level takes byte 2.
struct NamedMutexShared {
    std::recursive_mutex threads;
    int depth = 0;       // nesting of the holding thread, changed only by it
    int lockedFd = -1;   // the description holding byte 2 while depth > 0
};

} // namespace internal

namespace {

std::mutex gRegistryLock;
std::map<std::string, std::weak_ptr<internal::NamedMutexShared>> gRegistry;

std::shared_ptr<internal::NamedMutexShared> SharedFor(const std::string& systemName) {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    auto& slot = gRegistry[systemName];
    std::shared_ptr<internal::NamedMutexShared> shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<internal::NamedMutexShared>();
        slot = shared;
    }
    // Forget the names whose handles have all gone.
    for (auto it = gRegistry.begin(); it != gRegistry.end();) {
        if (it->second.expired())
            it = gRegistry.erase(it);
        else
            ++it;
    }
    return shared;
}

} // namespace

NamedMutex::NamedMutex() : object_(std::make_unique<internal::NamedObject>()) {}

NamedMutex::~NamedMutex() { Close(); }

std::string NamedMutex::FilePathOf(std::string_view name) {
    return internal::NamedObject::FilePath(internal::NamedObjectName(name));
}

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initialOwner,
                                               bool& alreadyExisted) {
    alreadyExisted = false;
    const std::string systemName = internal::NamedObjectName(name);
    std::unique_ptr<NamedMutex> mutex(new NamedMutex());
    mutex->shared_ = SharedFor(systemName);
    bool isNewObject = false;
    bool ok = mutex->object_->Open(systemName, [&](int fd, bool isNew) {
        isNewObject = isNew;
        if (isNew && initialOwner) {
            // Taken under the gate, so no other process can lock a mutex it sees as existing
            // before its creator has let go. New means no other handle exists, here either.
            mutex->shared_->threads.lock();
            if (!internal::LockObjectByte(fd, internal::kMutexByte, F_WRLCK, true)) {
                mutex->shared_->threads.unlock();
                return false;
            }
            mutex->shared_->depth = 1;
            mutex->shared_->lockedFd = fd;
        }
        return true;
    });
    if (!ok) return nullptr;
    alreadyExisted = !isNewObject;
    return mutex;
}

void NamedMutex::Lock() {
    internal::NamedMutexShared& s = *shared_;
    s.threads.lock();
    if (++s.depth == 1) {
        internal::LockObjectByte(object_->Fd(), internal::kMutexByte, F_WRLCK, true);
        s.lockedFd = object_->Fd();
    }
}

void NamedMutex::Unlock() {
    internal::NamedMutexShared& s = *shared_;
    if (s.depth <= 0) return;
    if (--s.depth == 0) {
        internal::LockObjectByte(s.lockedFd, internal::kMutexByte, F_UNLCK, false);
        s.lockedFd = -1;
    }
    s.threads.unlock();
}

bool NamedMutex::Close() {
    if (!object_->IsOpen()) return false;
    internal::NamedMutexShared& s = *shared_;
    // A thread that closes the handle it locked through lets go of the mutex first (closing
    // the description drops byte 2 anyway; the in-process side must follow). try_lock only
    // succeeds when this thread holds the recursive mutex or nobody does.
    if (s.threads.try_lock()) {
        bool mine = s.depth > 0 && s.lockedFd == object_->Fd();
        s.threads.unlock();
        if (mine) {
            while (s.depth > 0) Unlock();
        }
    }
    object_->Close();
    return true;
}

} // namespace Vex
