/*
 * Keeps one process-wide Settings object behind a mutex, and the functions copy values into or out
 * of it, so callers never hold a reference to shared state. The service hosts are taken from the
 * environment on first use unless they were set before. Host matching and port lookup work on such
 * copies, outside the lock.
 */
#include "net/download/service_settings.h"

#include <cstdlib>
#include <mutex>

#include "vex/base/ascii.h"

namespace {

struct Settings {
    std::mutex lock;
    bool hostsRead = false;
    ServiceHosts hosts;
    CommunityCredentials credentials;
    LoginStateHooks hooks;
    ApplicationClockSource clock = nullptr;
};

// The static is initialised once even when several threads call first, and it is never destroyed,
// so threads still running at exit can use it.
Settings& State() {
    static Settings* settings = new Settings;  // used until the process ends
    return *settings;
}

std::string EnvOrEmpty(const char* name) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

ServiceHosts GetServiceHosts() {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.hostsRead) {
        s.hosts.host = EnvOrEmpty("KORVALUTIL_SERVICE_HOST");
        s.hosts.testHost = EnvOrEmpty("KORVALUTIL_SERVICE_TEST_HOST");
        s.hostsRead = true;
    }
    return s.hosts;
}

void SetServiceHosts(const ServiceHosts& hosts) {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.hosts = hosts;
    // Without this flag the next GetServiceHosts would overwrite the given hosts with the
    // environment's.
    s.hostsRead = true;
}

std::string ServiceHostName(const std::string& setting) {
    const size_t colon = setting.find(':');
    return colon == std::string::npos ? setting : setting.substr(0, colon);
}

uint16_t ServiceHostPort(const std::string& setting) {
    const size_t colon = setting.find(':');
    if (colon == std::string::npos) return 443;
    // "name:8443" gives 8443. "name:", "name:0" and "name:70000" fall outside the valid range and
    // give 443.
    const long port = std::strtol(setting.c_str() + colon + 1, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 443;
}

bool IsServiceHost(const char* host) {
    if (!host || !*host) return false;
    const ServiceHosts hosts = GetServiceHosts();
    for (const std::string* setting : {&hosts.host, &hosts.testHost}) {
        // The port is removed first, so the setting "name:8443" matches the host "NAME".
        const std::string name = ServiceHostName(*setting);
        if (!name.empty() && Vex::AsciiEqualsNoCase(name, host)) return true;
    }
    return false;
}

CommunityCredentials GetCommunityCredentials() {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.credentials;
}

void SetCommunityCredentials(const CommunityCredentials& credentials) {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.credentials = credentials;
}

void SetApplicationClockSource(ApplicationClockSource source) {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.clock = source;
}

float ApplicationClock() {
    ApplicationClockSource source;
    {
        Settings& s = State();
        std::lock_guard<std::mutex> hold(s.lock);
        // Only the pointer is fetched under the lock. The call happens after release, so a source
        // may use these settings itself without deadlocking on the non-recursive mutex.
        source = s.clock;
    }
    return source ? source() : 0.0f;
}

void SetLoginStateHooks(const LoginStateHooks& hooks) {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.hooks = hooks;
}

LoginStateHooks GetLoginStateHooks() {
    Settings& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.hooks;
}
