#pragma once
// Ownership of the asset database between processes.
//
// Several processes share one database folder; exactly one at a time owns it. A named mutex
// guards a 32-byte shared block in which the processes record who owns the database, who
// waits for it next, and how often the index file has been written. The process entry
// attaches first, opening the database attaches again (a no-op), the database lock takes
// ownership before it touches the index, the index writer raises the change counter and hands
// ownership over, and closing the database detaches.
//
// On Linux the objects are per user (mode 0600): other users cannot share a database. A
// process that dies is cleared from the block by any process that waits for the database.
#include <cstdint>

#include "vex/base/string.h"

// The shared block. Its layout is fixed: every program that shares the database reads it.
struct DatabaseOwnershipBlock {
    int32_t primary;        // process with the primary role, -1 none
    int32_t owner;          // process owning the database, -1 none
    int32_t requester;      // process waiting for it next, -1 none
    int32_t changeCounter;  // +1 per index file written
    uint32_t protocol;      // 2, written by the creator
    uint8_t attachCount;    // 1 at creation, +1 per later attach, -1 when the primary detaches
    uint8_t unused1[3];
    uint32_t exclusive;     // non-zero: no further process may attach
    uint8_t patchPermit;    // non-zero: a patching process may attach despite exclusive
    uint8_t unused2[3];
};
static_assert(sizeof(DatabaseOwnershipBlock) == 32, "the block's layout is shared");

// The texts of the two shared objects of a database.
struct DatabaseOwnershipNames {
    Vex::String folder;     // the database folder as given (the index path without "\assets.tdx")
    Vex::String mutexName;  // fixed identifier joined with lower(realpath(folder)), "\" -> "/"
    Vex::String blockName;  // the mutex name joined with "-ipc2"
};

// Checks the index path (it must end in "assets.tdx", in any case, and its folder must exist)
// and forms the object texts. False when the path is refused.
bool FormDatabaseOwnershipNames(const Vex::String& indexPath, DatabaseOwnershipNames& names);

// Attach: true when this process is attached afterwards (at once when it already was). The
// patch flag lets it attach to a block marked exclusive whose holder permits patching.
bool OpenDatabaseOwnership(const Vex::String& indexPath, bool patch);

// Detach: 1 when the channel was closed, 0 when this process was not attached. Clears this
// process from the owner and requester words and gives up the primary role. Must not run
// while another thread of the process waits in AcquireDatabase.
int CloseDatabaseOwnership();

// True when this process owns the database afterwards; never waits. With registerAsRequester
// a process that finds the database taken enters itself as the requester when nobody waits.
bool TryAcquireDatabase(uint8_t registerAsRequester);

// Waits until this process owns the database (returns at once when not attached). Between
// polls of 50 ms it runs IPCIdle, so an owner or requester that died is cleared. While the
// database is closing the wait gives up (without ownership), so that close can join the
// threads that wait here.
void AcquireDatabase();
void SetDatabaseClosing(bool closing);
bool IsDatabaseClosing();

// One pass of the clean-up: a process without the primary role takes it when the primary is
// gone; a dead owner or requester is cleared (with a log line); a requester entry of this
// process that owns the database already is dropped. Nothing when not attached.
void IPCIdle();

bool OwnsDatabase();           // the owner word holds this process (false while not attached)
bool OwnerHasRequester();      // this process owns the database and someone waits for it
void ReleaseDatabase();        // owner := -1 when it is this process
void SyncChangeCounter();      // copy := the shared change counter
bool ChangeCounterMoved();     // the copy differs from the shared counter (false when detached)
void BumpChangeCounter();      // shared counter + 1, copy := the new value
int32_t GetChangeCounterCopy();  // -1 before the index was first loaded and after a detach

bool IsDatabaseOwnershipAttached();
bool IsDatabaseOwnershipPrimary();

// A copy of the block's words (all zero while not attached), for diagnostics.
DatabaseOwnershipBlock ReadDatabaseOwnershipBlock();

// Test seam: the sleep between two polls of a wait (Vex::Time::Delay when null).
using OwnershipPollDelay = void (*)(int32_t ms);
void SetOwnershipPollDelay(OwnershipPollDelay delay);
