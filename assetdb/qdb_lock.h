#pragma once
// The scoped guard through which every read or change of the asset index is made. It takes,
// in this order, the database's reader/writer lock, ownership of the database between
// processes and, when another process has written the index since this process last read
// it, a reload of the index. Released, an exclusive guard hands the change bits raised while
// it was held to the change callback once the lock is free. While the database is not open
// a guard takes nothing.
#include <cstdint>

enum QDBLockFlag : uint32_t {
    kQDBLockTry = 1,          // take the reader/writer lock without waiting
    kQDBLockTimed = 2,        // wait at most kTimedWaitMs for it
    kQDBLockNoRequester = 4,  // when another process owns the database, do not queue for it
    kQDBLockWriter = 8,       // passed by the index writer; changes nothing
};

class QDBLock {
public:
    static constexpr int32_t kTimedWaitMs = 3000;
    // Sleep of a releasing thread that finds the main thread waiting for the lock.
    static constexpr int32_t kMainThreadTurnMs = 10;

    // A try or timed guard fails where it would have to wait for the lock (beyond its time),
    // for another process, or for a reload (it starts the synchronisation thread then). A
    // waiting guard only fails by an exception, and then holds nothing: the upgrade error of
    // the reader/writer lock (a shared guard of this thread shares the lock with other threads
    // and the index must be reloaded), or an error raised by the reload itself.
    explicit QDBLock(bool exclusive, uint32_t flags = 0);
    ~QDBLock() { Release(); }
    QDBLock(const QDBLock&) = delete;
    QDBLock& operator=(const QDBLock&) = delete;

    bool IsHeld() const { return (state_ & kHeld) != 0; }
    // Held exclusively (a shared guard that had to reload is exclusive from then on).
    bool IsExclusive() const { return (state_ & (kHeld | kExclusive)) == (kHeld | kExclusive); }
    // Gives the lock back; nothing when not held.
    void Release();

private:
    static constexpr uint8_t kHeld = 1;
    static constexpr uint8_t kExclusive = 2;

    bool TakeOwnership(uint32_t flags);

    uint8_t state_ = 0;
};
