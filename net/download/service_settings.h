#pragma once
// The deployment settings and the process-wide values the downloads read from the program
// around them: the community service's hosts, the community credentials, the application
// clock and the application-state services of the login. The shell lives above the network
// code, so it installs these; until it does, every one answers its empty default.
//
// The service hosts come from KORVALUTIL_SERVICE_HOST and KORVALUTIL_SERVICE_TEST_HOST and
// are empty by default. An empty host matches no URL, so no login is ever attempted. A host
// setting may carry ":port", which the login then connects to instead of 443.
#include <cstdint>
#include <string>

#include "vex/base/pstring.h"

class ACSChunkRef;
struct UrlParts;

struct ServiceHosts {
    std::string host;      // "name" or "name:port"
    std::string testHost;  // the same form
};

// The current settings (read from the environment on first use).
ServiceHosts GetServiceHosts();
void SetServiceHosts(const ServiceHosts& hosts);
// The host part of a setting ("name" of "name:port").
std::string ServiceHostName(const std::string& setting);
// The port of a setting, 443 when none is given.
uint16_t ServiceHostPort(const std::string& setting);
// True when the URL's host is the service's host or its test host, ignoring case. An empty
// setting matches nothing.
bool IsServiceHost(const char* host);

// The community credentials. Nothing in the program sets them; they are never logged nor
// stored anywhere.
struct CommunityCredentials {
    std::string user;
    std::string password;
};
CommunityCredentials GetCommunityCredentials();
void SetCommunityCredentials(const CommunityCredentials& credentials);

// The application clock in seconds. It stays at 0 in this program; tests install a source
// that advances.
using ApplicationClockSource = float (*)();
void SetApplicationClockSource(ApplicationClockSource source);
float ApplicationClock();

// What the login reads from and writes to the application state. A hook left null answers
// its default: the index counts as loaded, beta patch 0, an empty build list, and the date
// and patch list go nowhere. The store hooks keep the value under the state's lock and call
// the installed callback after releasing it.
struct LoginStateHooks {
    bool (*isIndexLoaded)() = nullptr;
    void (*waitIndexLoaded)() = nullptr;
    int32_t (*betaPatch)() = nullptr;
    Vex::PString (*publishedBuildList)() = nullptr;
    void (*storeLoginDate)(int64_t date) = nullptr;
    void (*storePatchList)(const ACSChunkRef& tree) = nullptr;
};
void SetLoginStateHooks(const LoginStateHooks& hooks);
LoginStateHooks GetLoginStateHooks();
