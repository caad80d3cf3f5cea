#pragma once
// The computer's name and the processor facts that the system information record gives.
#include <cstdint>
#include <string>
#include <string_view>

namespace Vex {

// Processor architecture codes, as the Windows system information record has them.
enum : uint16_t {
    ProcessorArchitectureIntel = 0,
    ProcessorArchitectureAmd64 = 9,
    ProcessorArchitectureArm64 = 12,
    ProcessorArchitectureUnknown = 0xFFFF,
};

struct SystemInfo {
    uint32_t numberOfProcessors = 0;     // configured processors
    uint16_t processorArchitecture = ProcessorArchitectureUnknown;
    uint16_t processorLevel = 0;         // "cpu family", 0 when absent
    uint16_t processorRevision = 0;      // (model << 8) | stepping, 0 when absent
};

// The host name, at most 260 bytes; empty when it cannot be read.
std::string GetComputerName();

SystemInfo GetSystemInfo();

// Level and revision from the first processor of /proc/cpuinfo text.
void ParseCpuInfo(std::string_view text, uint16_t& level, uint16_t& revision);

} // namespace Vex
