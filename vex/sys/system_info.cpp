/*
 * Gathers the host name and processor facts, using zero, an empty string or the unknown code for
 * what cannot be found. GetSystemInfo takes the processor count from sysconf, the architecture
 * from the build target and the rest from /proc/cpuinfo. The parsing of that text stands apart in
 * ParseCpuInfo, so it can run on any text without the file.
 */
#include "vex/sys/system_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace Vex {

namespace {

constexpr size_t kMaxComputerName = 260;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A small decimal value; anything else counts as absent.
bool ParseNumber(std::string_view s, uint32_t& out) {
    // Nine digits reach at most 999999999, which fits uint32_t, so the loop cannot overflow. On
    // failure out keeps its value.
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    out = v;
    return true;
}

uint16_t Architecture() {
#if defined(__x86_64__)
    return ProcessorArchitectureAmd64;
#elif defined(__aarch64__)
    return ProcessorArchitectureArm64;
#elif defined(__i386__)
    return ProcessorArchitectureIntel;
#else
    return ProcessorArchitectureUnknown;
#endif
}

} // namespace

std::string GetComputerName() {
    char name[kMaxComputerName + 1] = {};
    if (::gethostname(name, sizeof name) != 0) return std::string();
    // A truncated host name need not be terminated, so the last byte is forced to zero.
    name[kMaxComputerName] = '\0';
    return std::string(name);
}

void ParseCpuInfo(std::string_view text, uint16_t& level, uint16_t& revision) {
    uint32_t family = 0, model = 0, stepping = 0;
    bool haveFamily = false, haveModel = false, haveStepping = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (Trim(line).empty()) {
            // Blank lines before the first known field are skipped; one after it ends that
            // processor's block.
            if (haveFamily || haveModel || haveStepping) break;  // the first processor only
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // Keys must match whole, so "model name" is not taken for "model". A value that does not
        // parse leaves its flag false, and a later line may still supply it.
        if (key == "cpu family" && !haveFamily) haveFamily = ParseNumber(value, family);
        else if (key == "model" && !haveModel) haveModel = ParseNumber(value, model);
        else if (key == "stepping" && !haveStepping) haveStepping = ParseNumber(value, stepping);
    }
    level = haveFamily ? static_cast<uint16_t>(family) : 0;
    // One of the two is enough; the missing one counts as 0. Model 158 with stepping 10 gives 158
    // * 256 + 10 = 40458, or 0x9E0A.
    revision = (haveModel || haveStepping) ? static_cast<uint16_t>((model << 8) | (stepping & 0xFF)) : 0;
}

SystemInfo GetSystemInfo() {
    SystemInfo info;
    const long n = ::sysconf(_SC_NPROCESSORS_CONF);
    // sysconf returns -1 on failure, which becomes 0 here.
    info.numberOfProcessors = n > 0 ? static_cast<uint32_t>(n) : 0;
    info.processorArchitecture = Architecture();
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        // The first processor's block lies near the start.
        char buffer[16384];
        const size_t got = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        ParseCpuInfo(std::string_view(buffer, got), info.processorLevel, info.processorRevision);
    }
    return info;
}

} // namespace Vex
