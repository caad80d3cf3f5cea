#pragma once
// Whether a process id names a running process of this PID namespace.

namespace Vex {

// False for pid <= 0 (kill(0) and kill(-1) are never sent). A process counts as running when
// kill(pid, 0) succeeds or fails with EPERM, unless /proc/<pid>/stat shows it as a zombie (Z)
// or dead (X): an exited process that nobody has reaped yet is gone, as Windows sees it.
// A recycled pid looks alive; with the default pid_max that is rare and accepted.
bool IsProcessAlive(int pid);

} // namespace Vex
