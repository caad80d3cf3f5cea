/*
 * Holds one process-wide record that threads publish values into and read them from. The texts,
 * the login date and the kept patch list go in and out under a single lock, while the flags, the
 * thread id and the callback slots are atomics. A notifying function takes the handler out of its
 * slot first and calls it with the lock released, so a handler may call back into these functions.
 * The main thread has to be recorded before IsMainThread can recognise it.
 */
#include "app/app_state.h"

#include "core/soup/acs_chunk_ref.h"
#include "core/threads/thread_role.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

namespace {

struct AppState {
    Vex::CriticalSection lock;
    Vex::String toolName;
    std::atomic<uint32_t> mainThread{0};
    std::atomic<bool> indexLoaded{false};
    Vex::WEvent indexLoadedEvent{true, false};
    Vex::PString buildList{""};
    Vex::PString installationId{""};
    std::atomic<uint8_t> betaPatch{0};
    uint64_t loginDate = 0;
    std::atomic<LoginDateHandler> loginDateHandler{nullptr};
    std::atomic<ProductRefreshHandler> productRefreshHandler{nullptr};
    std::atomic<bool> refreshRequested{false};
    ACSChunkRef patchList;
    std::atomic<PatchListHandler> patchListHandler{nullptr};
};

// The function-local static is built on first use, once even when several threads arrive together,
// so callers need no set-up step.
AppState& State() {
    static AppState* state = new AppState;  // lives until the process ends itself
    return *state;
}

uint32_t CurrentThreadId() { return Vex::Thread::GetCurrentThreadId(); }

// The values behind the state lock are read and written through these two.
template <class T>
void StoreLocked(T AppState::*member, const T& value) {
    AppState& s = State();
    Vex::SingleLock guard(s.lock);
    s.*member = value;
}

// The return value is made before the guard is destroyed, so the read finishes under the lock.
template <class T>
T LoadLocked(T AppState::*member) {
    AppState& s = State();
    Vex::SingleLock guard(s.lock);
    return s.*member;
}

} // namespace

void SetToolName(const char* name) {
    StoreLocked(&AppState::toolName, Vex::String(name ? name : ""));
    SetMainThread();
}

Vex::String GetToolName() { return LoadLocked(&AppState::toolName); }

void SetMainThread() {
    State().mainThread.store(CurrentThreadId(), std::memory_order_release);
    // The worker call queue and the locks ask the same question through the thread role.
    ThreadRole::SetMainThreadSource(&GetMainThread);
}
uint32_t GetMainThread() { return State().mainThread.load(std::memory_order_acquire); }
bool IsMainThread() { return GetMainThread() == CurrentThreadId(); }

void SignalAssetIndexLoaded() {
    AppState& s = State();
    // The flag goes up before the event, so a thread woken by the event already finds
    // IsAssetIndexLoaded true.
    s.indexLoaded.store(true, std::memory_order_release);
    s.indexLoadedEvent.Set();
}

void WaitAssetIndexLoaded() {
    AppState& s = State();
    if (s.indexLoaded.load(std::memory_order_acquire)) return;
    s.indexLoadedEvent.Wait(-1);
}

bool IsAssetIndexLoaded() { return State().indexLoaded.load(std::memory_order_acquire); }

void SetPublishedBuildList(const Vex::PString& text) { StoreLocked(&AppState::buildList, text); }
Vex::PString GetPublishedBuildList() { return LoadLocked(&AppState::buildList); }
void SetPublishedInstallationId(const Vex::PString& text) { StoreLocked(&AppState::installationId, text); }
Vex::PString GetPublishedInstallationId() { return LoadLocked(&AppState::installationId); }
void SetBetaPatch(uint8_t value) { State().betaPatch.store(value); }
uint8_t GetBetaPatch() { return State().betaPatch.load(); }
void SetLoginDate(uint64_t date) { StoreLocked(&AppState::loginDate, date); }
uint64_t GetLoginDate() { return LoadLocked(&AppState::loginDate); }

void SetLoginDateHandler(LoginDateHandler handler) { State().loginDateHandler.store(handler); }

void NotifyLoginDateChanged(uint32_t low, uint32_t high) {
    // The slot is read once into a local; testing and calling the slot itself would let another
    // thread clear it in between.
    if (LoginDateHandler handler = State().loginDateHandler.load()) handler(low, high);
}

void KeepPatchListCopy(const ACSChunkRef& tree, bool notify) {
    AppState& s = State();
    {
        Vex::SingleLock guard(s.lock);
        ACSChunkRef copy;
        copy.AssignCopyOf(tree);
        s.patchList = copy;
    }
    if (!notify) return;
    // The handler receives the caller's tree, not the kept copy, so it needs no lock here.
    if (PatchListHandler handler = s.patchListHandler.load()) handler(tree);
}

void SetPatchListHandler(PatchListHandler handler) { State().patchListHandler.store(handler); }

void GetPatchListCopy(ACSChunkRef& out) {
    AppState& s = State();
    Vex::SingleLock guard(s.lock);
    out = ACSChunkRef();
    out.AssignCopyOf(s.patchList);
}

void SetProductRefreshHandler(ProductRefreshHandler handler) {
    // Clearing the slot does not wait for a call that AskProductRefresh has already begun, so the
    // old handler must stay callable for that long.
    AppState& s = State();
    Vex::SingleLock guard(s.lock);
    s.productRefreshHandler.store(handler);
}

bool IsProductRefreshRequested() { return State().refreshRequested.load(std::memory_order_acquire); }

void AskProductRefresh() {
    AppState& s = State();
    // The flag is raised before the slot is looked at, so a request made while no handler is set
    // can still be seen through IsProductRefreshRequested.
    s.refreshRequested.store(true, std::memory_order_release);
    ProductRefreshHandler handler;
    {
        Vex::SingleLock guard(s.lock);
        handler = s.productRefreshHandler.load();
    }
    if (handler) handler();
}

const Vex::PString& EmptyPString() {
    static const Vex::PString* empty = new Vex::PString("");
    return *empty;
}

const Vex::String& EmptyString() {
    static const Vex::String* empty = new Vex::String();
    return *empty;
}
