#include "vex/sys/fault.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vex {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);

std::atomic<int> g_status{0};
bool g_installed = false;
struct sigaction g_previous[kSignalCount];

// Big enough for the handler and for a fault that exhausted the ordinary stack.
alignas(16) char g_alternateStack[64 * 1024];

std::atomic<bool> g_inHandler{false};

void OnFatalSignal(int) {
    // A fault inside the flush below comes back here (SA_NODEFER) and ends at once.
    if (g_inHandler.exchange(true)) _exit(g_status.load(std::memory_order_relaxed));
    // The process is ending; the unlocked flush cannot wait on a lock that the faulting code
    // may have held, and output written so far still reaches a pipe.
    fflush_unlocked(stdout);
    fflush_unlocked(stderr);
    _exit(g_status.load(std::memory_order_relaxed));
}

bool Disabled() {
    const char* env = std::getenv("VEX_NO_FAULT_HANDLER");
    return env && std::strcmp(env, "1") == 0;
}

// The alternate stack belongs to the thread that installs, which is the main thread.
void EnsureAlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

bool Install(int status) {
    g_status.store(status, std::memory_order_relaxed);
    if (g_installed) return true;
    EnsureAlternateStack();
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kFaultSignals[i], &action, &g_previous[i]) != 0) {
            for (int j = 0; j < i; ++j) sigaction(kFaultSignals[j], &g_previous[j], nullptr);
            return false;
        }
    }
    g_installed = true;
    return true;
}

void Uninstall() {
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

} // namespace

bool InstallFatalSignalHandler(int status) {
    if (Disabled()) return false;
    return Install(status);
}

FatalSignalScope::FatalSignalScope(int status) {
    if (Disabled()) return;
    previousInstalled_ = g_installed;
    previousStatus_ = g_status.load(std::memory_order_relaxed);
    active_ = Install(status);
}

FatalSignalScope::~FatalSignalScope() {
    if (!active_) return;
    if (previousInstalled_) {
        g_status.store(previousStatus_, std::memory_order_relaxed);
    } else {
        Uninstall();
    }
}

} // namespace Vex
