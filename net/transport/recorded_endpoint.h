#pragma once
// The host and port a transport records: the proxy's when a proxy is used, else the target's.
#include <cstdint>
#include <cstring>

inline void RecordEndpoint(char (&host)[512], uint16_t& port, const char* target,
                           uint16_t targetPort, const char* proxyHost, uint16_t proxyPort) {
    const char* name = (proxyHost && *proxyHost) ? proxyHost : (target ? target : "");
    const size_t n = std::strlen(name) < sizeof host - 1 ? std::strlen(name) : sizeof host - 1;
    std::memcpy(host, name, n);
    host[n] = '\0';
    port = proxyPort != 0 ? proxyPort : targetPort;
}
