#pragma once
// The fault guard: processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) end the process at once
// with a chosen exit status after flushing stdout and stderr. The handler runs on an
// alternate stack, so a stack overflow is caught too. With VEX_NO_FAULT_HANDLER=1 in the
// environment nothing is installed and faults keep their default handling (core dumps,
// sanitizers).

namespace Vex {

// Installs the handler for the whole process (or changes its exit status). False when it
// was not installed (disabled through the environment, or the system refused).
bool InstallFatalSignalHandler(int status);

// Installs the handler with the given status for the lifetime of the object and restores
// what was there before when it ends. Used around one command.
class FatalSignalScope {
public:
    explicit FatalSignalScope(int status);
    ~FatalSignalScope();
    FatalSignalScope(const FatalSignalScope&) = delete;
    FatalSignalScope& operator=(const FatalSignalScope&) = delete;

    bool IsActive() const { return active_; }

private:
    bool active_ = false;
    int previousStatus_ = 0;
    bool previousInstalled_ = false;
};

} // namespace Vex
