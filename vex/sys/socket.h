#pragma once
// Sockets and IPv4 name look-up for the network transports. A socket is an int and the
// invalid socket is -1. Sending never raises SIGPIPE.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace Vex {
namespace Net {

using SOCKET = int;
constexpr SOCKET kInvalidSocket = -1;

// The first IPv4 address of the host (getaddrinfo with AF_INET), with the port in network
// byte order and the padding zero. False when the name has no IPv4 address.
bool LookupIPv4(const char* host, uint16_t port, sockaddr_in& out);

// True when the text is a dotted IPv4 address.
bool IsIPv4Literal(const char* text);

// A new socket of the given kind, or -1.
SOCKET Socket(int family, int type, int protocol);
// Connects the socket; false on failure.
bool Connect(SOCKET s, const sockaddr_in& address);
// Ends both directions first, so a thread blocked on the socket returns at once, then
// closes the handle. -1 is ignored.
// Ends both directions: a thread blocked reading the socket returns, and the number stays
// the socket's own until CloseSocket, so no other file can take it meanwhile.
void ShutdownSocket(SOCKET s);
void CloseSocket(SOCKET s);

// Bytes received (0 when the peer closed, -1 on failure); flags as for recv (MSG_PEEK).
int Recv(SOCKET s, void* buffer, int length, int flags = 0);
// Bytes sent, -1 on failure; never raises SIGPIPE.
int Send(SOCKET s, const void* buffer, int length);
// Bytes waiting to be read (FIONREAD), 0 when none or on failure.
int BytesAvailable(SOCKET s);

// Sets SIGPIPE to be ignored process-wide: the TLS library writes to its socket with write().
void IgnoreBrokenPipe();

} // namespace Net
} // namespace Vex
