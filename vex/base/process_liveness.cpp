#include "vex/base/process_liveness.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Vex {

namespace {

// The state letter of /proc/<pid>/stat: the field after the command name, which is enclosed
// in parentheses and may itself hold spaces and ')'. 'X' when the entry has gone (the process
// ended between kill and here), 0 when nothing can be learnt (no /proc, an unreadable entry).
char ReadProcessState(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && ::access("/proc/self/stat", R_OK) == 0) return 'X';
        return 0;
    }
    char buffer[512];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 0;
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')');
    if (!close || close[1] != ' ' || close[2] == '\0') return 0;
    return close[2];
}

} // namespace

bool IsProcessAlive(int pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    char state = ReadProcessState(pid);
    return state != 'Z' && state != 'X' && state != 'x';
}

} // namespace Vex
