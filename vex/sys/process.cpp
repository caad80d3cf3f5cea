/*
 * Wraps the process calls of Linux, turning a failed path query into a log line and an empty
 * optional, and a failed folder change into false.
 */
#include "vex/sys/process.h"

#include <unistd.h>

#include <cstdio>

#include "vex/base/log.h"

namespace Vex {

void TerminateProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips the stdio clean-up, so text still buffered would be lost without the two
    // flushes.
    _exit(code);
}

std::optional<std::string> GetModuleFileName() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path silently and adds no terminator, so a result of all 4096 bytes may
    // be incomplete and counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) {
        Log::GetClient("Vex").OutputString("GetModuleFileName> program path does not fit 4096 bytes");
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(n));
}

std::optional<std::string> GetCurrentFolder() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) {
        Log::GetClient("Vex").OutputString("GetCurrentFolder> current folder does not fit 4096 bytes");
        return std::nullopt;
    }
    return std::string(buffer);
}

bool SetCurrentFolder(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

int GetCurrentProcessId() { return static_cast<int>(::getpid()); }

} // namespace Vex
