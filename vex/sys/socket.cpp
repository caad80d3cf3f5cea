/*
 * Thin layer over the BSD socket calls that folds their errors into plain results: false, -1 or 0.
 * Negative sockets are turned away before the system sees them, so callers may pass an invalid one
 * on. Receiving and sending start again when a signal interrupts them, so EINTR does not reach the
 * caller.
 */
#include "vex/sys/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace Vex {
namespace Net {

bool LookupIPv4(const char* host, uint16_t port, sockaddr_in& out) {
    // Cleared before any check, so the padding is zero on success and a failed look-up leaves an
    // all-zero address.
    std::memset(&out, 0, sizeof out);
    if (host == nullptr || *host == '\0') return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // No service is passed, so the results carry no port; it is filled in below from the argument.
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    bool found = false;
    for (addrinfo* p = list; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        out.sin_family = AF_INET;
        out.sin_addr = a->sin_addr;
        out.sin_port = htons(port);
        found = true;
        break;
    }
    freeaddrinfo(list);
    return found;
}

bool IsIPv4Literal(const char* text) {
    in_addr address{};
    // inet_pton returns 1 only for a complete dotted address and does no name look-up, so
    // "localhost" gives false.
    return text != nullptr && inet_pton(AF_INET, text, &address) == 1;
}

SOCKET Socket(int family, int type, int protocol) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return s < 0 ? kInvalidSocket : s;
}

bool Connect(SOCKET s, const sockaddr_in& address) {
    if (s < 0) return false;
    int r;
    do {
        r = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

void ShutdownSocket(SOCKET s) {
    if (s >= 0) ::shutdown(s, SHUT_RDWR);
}

void CloseSocket(SOCKET s) {
    // Call this once per socket: after close the system may give the same number to another file.
    if (s < 0) return;
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
}

int Recv(SOCKET s, void* buffer, int length, int flags) {
    // A negative length would turn into a huge size_t in the cast below.
    if (s < 0 || length < 0) return -1;
    ssize_t r;
    do {
        r = ::recv(s, buffer, static_cast<size_t>(length), flags);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : static_cast<int>(r);
}

int Send(SOCKET s, const void* buffer, int length) {
    if (s < 0 || length < 0) return -1;
    ssize_t r;
    do {
        // May accept fewer bytes than asked; the caller has to send the rest.
        r = ::send(s, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : static_cast<int>(r);
}

int BytesAvailable(SOCKET s) {
    if (s < 0) return 0;
    int count = 0;
    if (::ioctl(s, FIONREAD, &count) != 0) return 0;
    return count;
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace Net
} // namespace Vex
