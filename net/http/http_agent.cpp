/*
 * Holds the registered identity callback atomically and loads it once per query, so null test and
 * call agree.
 */
#include "net/http/http_agent.h"

#include <atomic>

namespace {
std::atomic<HttpAgentIdentitySource> g_source{nullptr};
}

void RegisterHttpAgentIdentitySource(HttpAgentIdentitySource source) { g_source.store(source); }

HttpAgentIdentity GetHttpAgentIdentity() {
    const HttpAgentIdentitySource source = g_source.load();
    return source ? source() : HttpAgentIdentity{"KorvalUtil", 0};
}
