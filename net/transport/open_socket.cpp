#include "net/transport/open_socket.h"

#include <string>

#include "net/transport/host_resolver.h"
#include "net/transport/net_transport.h"
#include "vex/base/string.h"

namespace {

// The longest proxy reply head accepted before the tunnel counts as failed.
constexpr size_t kMaxProxyReply = 16384;

bool SendAll(Vex::Net::SOCKET s, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const int n = Vex::Net::Send(s, text.data() + sent, static_cast<int>(text.size() - sent));
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// True for a status line "HTTP/x.y 2xx" with nothing or a blank after the code.
bool IsSuccessStatus(const std::string& line) {
    if (line.compare(0, 5, "HTTP/") != 0) return false;
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || line.size() < blank + 4) return false;
    const char* code = line.c_str() + blank + 1;
    for (int i = 0; i < 3; ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    return code[0] == '2' && (code[3] == '\0' || code[3] == ' ');
}

// Reads the proxy's reply one byte at a time up to its first empty line, so that no byte of
// the tunnelled stream is taken. True when the status is 2xx.
bool ReadProxyReply(Vex::Net::SOCKET s) {
    std::string statusLine;
    std::string line;
    bool first = true;
    size_t total = 0;
    while (true) {
        char c;
        if (Vex::Net::Recv(s, &c, 1) != 1) return false;
        if (++total > kMaxProxyReply) return false;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            statusLine = line;
            first = false;
        } else if (line.empty()) {
            return IsSuccessStatus(statusLine);
        }
        line.clear();
    }
}

} // namespace

Vex::Net::SOCKET ConnectSocket(const char* host, uint16_t port) {
    sockaddr_in address{};
    if (!ResolveHost(host, port, address)) return Vex::Net::kInvalidSocket;
    const Vex::Net::SOCKET s = Vex::Net::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == Vex::Net::kInvalidSocket) return s;
    if (!Vex::Net::Connect(s, address)) {
        Vex::Net::CloseSocket(s);
        return Vex::Net::kInvalidSocket;
    }
    return s;
}

Vex::Net::SOCKET OpenSocket(uint16_t port, uint16_t proxyPort, const char* proxyHost,
                            const char* host, int32_t& error) {
    error = kNetErrorNone;
    if (proxyHost == nullptr || *proxyHost == '\0') {
        const Vex::Net::SOCKET s = ConnectSocket(host, port);
        if (s == Vex::Net::kInvalidSocket) error = kNetErrorConnect;
        return s;
    }
    const Vex::Net::SOCKET s = ConnectSocket(proxyHost, proxyPort);
    if (s == Vex::Net::kInvalidSocket) {
        error = kNetErrorProxy;
        return s;
    }
    const std::string request = Vex::String::Format("CONNECT %s:%d HTTP/1.0\r\n\r\n",
                                                    host ? host : "", static_cast<int>(port));
    if (!SendAll(s, request) || !ReadProxyReply(s)) {
        Vex::Net::CloseSocket(s);
        error = kNetErrorProxy;
        return Vex::Net::kInvalidSocket;
    }
    return s;
}
