#pragma once
// Connected TCP sockets, directly or through an HTTP proxy's CONNECT tunnel.
#include <cstdint>

#include "vex/sys/socket.h"

// Resolves the host and connects a TCP socket to it; -1 on failure.
Vex::Net::SOCKET ConnectSocket(const char* host, uint16_t port);

// A socket to host:port, directly when proxyHost is null or empty, else through the proxy's
// tunnel. error receives 0, 2 (no direct connection) or 1 (no proxy, or no tunnel).
Vex::Net::SOCKET OpenSocket(uint16_t port, uint16_t proxyPort, const char* proxyHost,
                            const char* host, int32_t& error);
