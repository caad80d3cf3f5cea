#pragma once
// Process services: ending the process, its own path, the current folder.
#include <optional>
#include <string>

namespace Vex {

// Flushes stdout and stderr, then ends the process with _exit(code): no destructors run.
// A Linux caller sees code & 0xFF.
[[noreturn]] void TerminateProcess(int code);

// The program's own path (links resolved), or nothing when it does not fit 4096 bytes.
std::optional<std::string> GetModuleFileName();

// The current folder, or nothing when it does not fit 4096 bytes.
std::optional<std::string> GetCurrentFolder();
bool SetCurrentFolder(const std::string& folder);

int GetCurrentProcessId();

} // namespace Vex
