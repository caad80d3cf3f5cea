#include "assetdb/database_ownership.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>

#include "assetdb/blocking_screen.h"
#include "core/log/korval_log.h"
#include "core/text/text_helpers.h"
#include "core/threads/thread_role.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/base/log.h"
#include "vex/base/process_liveness.h"
#include "vex/base/sync.h"
#include "vex/base/time.h"
#include "vex/sys/named_mutex.h"
#include "vex/sys/process.h"
#include "vex/sys/shared_memory.h"

namespace {

// The fixed identifier that begins the mutex name; every program sharing a database uses it.
constexpr const char* kOwnershipIdentifier = "{6F2D1C84-3B7A-4E59-9A0D-5C1E8B2F7A43}";
constexpr const char* kIndexFileName = "assets.tdx";
constexpr int32_t kNone = -1;
constexpr uint32_t kProtocol = 2;
constexpr int32_t kPollMs = 50;

struct OwnershipState {
    Vex::CriticalSection lock;  // attach and detach against each other
    std::unique_ptr<Vex::NamedMutex> mutex;
    std::unique_ptr<Vex::SharedMemory> memory;
    std::atomic<DatabaseOwnershipBlock*> block{nullptr};
    int32_t pid = kNone;
    std::atomic<bool> primary{false};
    std::atomic<int32_t> counterCopy{kNone};
    std::atomic<OwnershipPollDelay> pollDelay{nullptr};
};

OwnershipState& State() {
    static OwnershipState* state = new OwnershipState;  // never destroyed: used until _exit
    return *state;
}

// Every field of the block is read and written atomically.
int32_t Load(int32_t& field) { return std::atomic_ref<int32_t>(field).load(); }
void Store(int32_t& field, int32_t value) { std::atomic_ref<int32_t>(field).store(value); }
uint32_t Load(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(); }
void Store(uint32_t& field, uint32_t value) { std::atomic_ref<uint32_t>(field).store(value); }
uint8_t Load(uint8_t& field) { return std::atomic_ref<uint8_t>(field).load(); }
void Store(uint8_t& field, uint8_t value) { std::atomic_ref<uint8_t>(field).store(value); }

// Holds the named mutex for a scope.
class BlockGuard {
public:
    explicit BlockGuard(Vex::NamedMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~BlockGuard() { mutex_.Unlock(); }
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;

private:
    Vex::NamedMutex& mutex_;
};

void WriteCreationValues(DatabaseOwnershipBlock& b, int32_t pid) {
    Store(b.primary, pid);
    Store(b.owner, kNone);
    Store(b.requester, kNone);
    Store(b.changeCounter, 0);
    Store(b.attachCount, 1);
    Store(b.exclusive, 0u);
    Store(b.patchPermit, 0);
    Store(b.protocol, kProtocol);
}

// One poll of a wait: refresh the screen, sleep, run the clean-up.
void Poll() {
    OwnershipState& s = State();
    if (ThreadRole::OnMainThread()) BlockingScreen::Instance().Refresh();
    OwnershipPollDelay delay = s.pollDelay.load();
    if (delay)
        delay(kPollMs);
    else
        Vex::Time::Delay(kPollMs);
    IPCIdle();
}

// Takes ownership when nobody owns the database and nobody else waits for it.
bool TakeIfFree(OwnershipState& s, DatabaseOwnershipBlock& b) {
    BlockGuard guard(*s.mutex);
    int32_t requester = Load(b.requester);
    if (Load(b.owner) == kNone && (requester == s.pid || requester == kNone)) {
        Store(b.owner, s.pid);
        Store(b.requester, kNone);
        return true;
    }
    return false;
}

void ClaimRequesterSlot(OwnershipState& s, DatabaseOwnershipBlock& b) {
    BlockGuard guard(*s.mutex);
    if (Load(b.requester) == kNone) Store(b.requester, s.pid);
}

// Unmaps the block and closes the mutex; the caller holds the state lock.
int Detach(OwnershipState& s) {
    s.block.store(nullptr);
    if (s.memory) s.memory->ProcessDetach();
    s.memory.reset();
    int result = (s.mutex && s.mutex->Close()) ? 1 : 0;
    s.mutex.reset();
    s.primary.store(false);
    s.counterCopy.store(kNone);
    return result;
}

} // namespace

bool FormDatabaseOwnershipNames(const Vex::String& indexPath, DatabaseOwnershipNames& names) {
    const size_t nameLength = std::char_traits<char>::length(kIndexFileName);
    Vex::String lower = indexPath;
    LowerCaseString(lower);
    size_t first = lower.find(kIndexFileName);
    if (first == std::string::npos || first + nameLength != lower.size()) return false;
    if (indexPath.size() < nameLength + 1) return false;
    // The existence test runs on the folder as given; only the object names are lower-cased,
    // so a content root with capitals works. (Plain stat and realpath until the file layer
    // resolves names without regard to case.)
    names.folder = indexPath.substr(0, indexPath.size() - nameLength - 1);
    // The folder as given, resolved without regard to letter case; the names are formed from
    // the lower-cased canonical folder.
    if (names.folder.empty() || !Vex::File::Exists(names.folder.c_str())) return false;
    std::optional<std::string> real = Vex::FileOps::CanonicalPath(names.folder);
    if (!real) return false;
    Vex::String lowered = *real;
    LowerCaseString(lowered);
    Vex::FilePath mutexName(kOwnershipIdentifier);
    mutexName.AddPath(lowered);
    mutexName.ReplaceBackSlashes();
    Vex::FilePath blockName(mutexName);
    blockName.AddPath("-ipc2");
    blockName.ReplaceBackSlashes();
    if (!mutexName.IsValid() || !blockName.IsValid()) return false;
    names.mutexName = mutexName.Text();
    names.blockName = blockName.Text();
    return true;
}

bool OpenDatabaseOwnership(const Vex::String& indexPath, bool patch) {
    OwnershipState& s = State();
    Vex::SingleLock lock(s.lock);
    if (s.block.load()) return true;

    DatabaseOwnershipNames names;
    if (!FormDatabaseOwnershipNames(indexPath, names)) return false;

    s.pid = Vex::GetCurrentProcessId();
    bool existed = false;
    s.mutex = Vex::NamedMutex::Create(names.mutexName, true, existed);
    if (!s.mutex) return false;
    s.memory = std::make_unique<Vex::SharedMemory>();

    if (!existed) {
        // This process created the mutex, and holds it: no other process reads the block
        // before its creation values are in.
        bool mapped = s.memory->ProcessAttach(names.blockName, sizeof(DatabaseOwnershipBlock));
        if (mapped) {
            WriteCreationValues(*static_cast<DatabaseOwnershipBlock*>(s.memory->Data()), s.pid);
            s.primary.store(true);
        }
        s.mutex->Unlock();
        if (!mapped) {
            Detach(s);
            return false;
        }
        s.block.store(static_cast<DatabaseOwnershipBlock*>(s.memory->Data()));
        return true;
    }

    if (!s.memory->ProcessAttach(names.blockName, sizeof(DatabaseOwnershipBlock))) {
        Detach(s);
        return false;
    }
    auto* b = static_cast<DatabaseOwnershipBlock*>(s.memory->Data());
    bool admitted = false;
    {
        // The flags are read under the mutex too: the creator holds it until its creation
        // values are written.
        BlockGuard guard(*s.mutex);
        if (Load(b->protocol) == 0) {
            // Nobody wrote the block although the mutex lives: its creator died before it
            // got there, or the last holder left between the two objects and the block was
            // made anew. Every process that attaches writes the protocol word under this
            // mutex, so the block is this process's to set up, as its creator.
            WriteCreationValues(*b, s.pid);
            s.primary.store(true);
            admitted = true;
        } else if (Load(b->exclusive) == 0 || (patch && Load(b->patchPermit) != 0)) {
            Store(b->attachCount, uint8_t(Load(b->attachCount) + 1));
            admitted = true;
        }
    }
    if (!admitted) {
        Detach(s);
        return false;
    }
    s.block.store(b);
    return true;
}

int CloseDatabaseOwnership() {
    OwnershipState& s = State();
    Vex::SingleLock lock(s.lock);
    DatabaseOwnershipBlock* b = s.block.load();
    if (!b) return 0;
    {
        BlockGuard guard(*s.mutex);
        if (Load(b->owner) == s.pid) Store(b->owner, kNone);
        // A process that leaves no longer waits: keep nobody waiting on its behalf.
        if (Load(b->requester) == s.pid) Store(b->requester, kNone);
        if (s.primary.load()) {
            if (Load(b->primary) == s.pid) Store(b->primary, kNone);
            if (Load(b->protocol) != 0) Store(b->attachCount, uint8_t(Load(b->attachCount) - 1));
        }
    }
    return Detach(s);
}

bool TryAcquireDatabase(uint8_t registerAsRequester) {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    if (!b) return false;
    if (Load(b->owner) == s.pid) return true;
    BlockGuard guard(*s.mutex);  // recursive: one hold for the take and the registration
    if (TakeIfFree(s, *b)) return true;
    if (registerAsRequester) ClaimRequesterSlot(s, *b);
    return false;
}

namespace {
std::atomic<bool> g_databaseClosing{false};
} // namespace

void SetDatabaseClosing(bool closing) { g_databaseClosing.store(closing); }
bool IsDatabaseClosing() { return g_databaseClosing.load(); }

void AcquireDatabase() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    if (!b) return;
    BlockingScreen& screen = BlockingScreen::Instance();
    for (;;) {
        if (Load(b->owner) == s.pid) return;
        const bool onMain = ThreadRole::OnMainThread();
        if (onMain) screen.Show();
        if (TakeIfFree(s, *b)) {
            if (onMain) screen.Hide();
            return;
        }
        ClaimRequesterSlot(s, *b);

        // Wait for the requester slot.
        for (;;) {
            int32_t requester = Load(b->requester);
            if (requester == s.pid) break;
            if (requester == kNone) {
                ClaimRequesterSlot(s, *b);
            } else {
                if (IsDatabaseClosing()) break;
                Poll();
            }
        }

        if (IsDatabaseClosing()) {
            if (onMain) screen.Hide();
            return;
        }

        // Wait for the owner to go.
        bool again = false;
        for (;;) {
            int32_t owner = Load(b->owner);
            if (owner == s.pid) break;
            if (owner == kNone) {
                BlockGuard guard(*s.mutex);
                if (Load(b->owner) == kNone) {
                    Store(b->owner, s.pid);
                    if (Load(b->requester) == s.pid) Store(b->requester, kNone);
                }
                continue;
            }
            if (Load(b->requester) != s.pid) {
                // The slot was cleared and taken by another process: queue again.
                if (onMain) screen.Hide();
                if (Load(b->owner) == s.pid) return;
                again = true;
                break;
            }
            if (IsDatabaseClosing()) {
                if (onMain) screen.Hide();
                return;
            }
            Poll();
        }
        if (again) continue;
        if (onMain) screen.Hide();
        return;
    }
}

void IPCIdle() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    if (!b) return;

    if (!s.primary.load()) {
        auto primaryGone = [&](int32_t p) { return p == kNone || p == s.pid || !Vex::IsProcessAlive(p); };
        if (primaryGone(Load(b->primary))) {
            BlockGuard guard(*s.mutex);
            if (primaryGone(Load(b->primary))) {
                Store(b->primary, s.pid);
                s.primary.store(true);
            }
        }
    }

    // Any process that runs this pass (a waiting one) clears a dead owner or requester, so a
    // crashed owner never blocks the others, whether or not the primary waits too.
    int32_t owner = Load(b->owner);
    if (owner != kNone && owner != s.pid && !Vex::IsProcessAlive(owner)) {
        BlockGuard guard(*s.mutex);
        if (Load(b->owner) == owner) {
            LogMessage("IPCIdle> clearing dead database owner (owner processID was %d)", owner);
            Store(b->owner, kNone);
        }
    }
    int32_t requester = Load(b->requester);
    if (requester != kNone && requester != s.pid && !Vex::IsProcessAlive(requester)) {
        BlockGuard guard(*s.mutex);
        if (Load(b->requester) == requester) {
            LogMessage(
                "IPCIdle> clearing dead database requester (requester processID was %d)", requester);
            Store(b->requester, kNone);
        }
    }
    if (requester == s.pid && owner == s.pid) {
        BlockGuard guard(*s.mutex);
        if (Load(b->requester) == s.pid && Load(b->owner) == s.pid) Store(b->requester, kNone);
    }
}

bool OwnsDatabase() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    return b && Load(b->owner) == s.pid;
}

bool OwnerHasRequester() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    return b && Load(b->owner) == s.pid && Load(b->requester) != kNone;
}

void ReleaseDatabase() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    // The owner's own store: no other process writes the owner word while it holds our id.
    if (b && Load(b->owner) == s.pid) Store(b->owner, kNone);
}

void SyncChangeCounter() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    if (b) s.counterCopy.store(Load(b->changeCounter));
}

bool ChangeCounterMoved() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    return b && s.counterCopy.load() != Load(b->changeCounter);
}

void BumpChangeCounter() {
    OwnershipState& s = State();
    DatabaseOwnershipBlock* b = s.block.load();
    if (!b) return;
    BlockGuard guard(*s.mutex);
    int32_t next = static_cast<int32_t>(static_cast<uint32_t>(Load(b->changeCounter)) + 1u);
    Store(b->changeCounter, next);
    s.counterCopy.store(next);
}

int32_t GetChangeCounterCopy() { return State().counterCopy.load(); }

bool IsDatabaseOwnershipAttached() { return State().block.load() != nullptr; }

bool IsDatabaseOwnershipPrimary() { return State().block.load() && State().primary.load(); }

DatabaseOwnershipBlock ReadDatabaseOwnershipBlock() {
    DatabaseOwnershipBlock copy{};
    DatabaseOwnershipBlock* b = State().block.load();
    if (!b) return copy;
    copy.primary = Load(b->primary);
    copy.owner = Load(b->owner);
    copy.requester = Load(b->requester);
    copy.changeCounter = Load(b->changeCounter);
    copy.protocol = Load(b->protocol);
    copy.attachCount = Load(b->attachCount);
    copy.exclusive = Load(b->exclusive);
    copy.patchPermit = Load(b->patchPermit);
    return copy;
}

void SetOwnershipPollDelay(OwnershipPollDelay delay) { State().pollDelay.store(delay); }
