#pragma once
// What the HTTP requests send as the program's identity in their User-Agent line: the tool
// name and build number of the application state. The application shell registers the
// source; until it does, the program's own name and build 0 are sent.
#include <cstdint>

#include "vex/base/string.h"

struct HttpAgentIdentity {
    Vex::String toolName;
    int32_t buildNumber;
};
using HttpAgentIdentitySource = HttpAgentIdentity (*)();

void RegisterHttpAgentIdentitySource(HttpAgentIdentitySource source);
HttpAgentIdentity GetHttpAgentIdentity();
