#pragma once
// Test peers on 127.0.0.1 only: a scripted peer that accepts a bounded number of
// connections on an ephemeral port and runs a session on each, helpers that send canned
// bytes whole or one byte per send, a throw-away certificate authority made with the
// openssl command at test time, and a TLS server side for sessions. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "vex/testing/temp_folder.h"

namespace loopback {

// How long a peer waits for anything before it gives up by itself.
constexpr int kPeerLimitMs = 20000;

inline void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Sends the bytes whole, or one byte per send (with TCP_NODELAY so each leaves alone).
inline bool SendBytes(int fd, const std::string& bytes, bool bytePerSend = false) {
    if (bytePerSend) SetNoDelay(fd);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const size_t chunk = bytePerSend ? 1 : bytes.size() - sent;
        const ssize_t n = send(fd, bytes.data() + sent, chunk, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the text ends with the marker, the peer closes or the limit passes.
inline std::string ReadUntil(int fd, const std::string& marker, int limitMs = kPeerLimitMs) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char c;
        if (recv(fd, &c, 1, 0) != 1) break;
        got += c;
    }
    return got;
}

// Waits until the other side closes (or the limit passes); for sessions that must hold the
// connection open while the client works.
inline void WaitForClose(int fd, int limitMs = kPeerLimitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buffer[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) < 0) return;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

// Closes with a reset instead of an orderly end, so the client's next receive fails.
inline void ResetAndClose(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// Accepts up to maxConnections connections on 127.0.0.1 and runs the session on each in
// turn; the session owns the socket and closes it. Stops by itself after the limit, or when
// destroyed once no connection is waiting.
class ScriptedPeer {
public:
    using Session = std::function<void(int fd)>;

    explicit ScriptedPeer(Session session, int maxConnections = 1)
        : session_(std::move(session)), left_(maxConnections) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 8);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }

private:
    void Run() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerLimitMs);
        while (left_ > 0 && std::chrono::steady_clock::now() < end) {
            // A connection that is already waiting is served even after the stop request,
            // so a client that connected and left before the peer got to it is still seen.
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                if (stop_) break;
                continue;
            }
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            --left_;
            ++accepted_;
            session_(fd);
        }
    }

    Session session_;
    int listener_ = -1;
    uint16_t port_ = 0;
    int left_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound and closed again).
inline uint16_t UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A certificate authority made for one test run, with server certificates it signs.
class TestCertificates {
public:
    TestCertificates() : folder_("korval-net-ca") {
        Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            " -keyout " + folder_ / "ca.key" + " -out " + CaFile() + " -days 2"
            " -subj /CN=KorvalTestCA -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
    }

    const std::string CaFile() const { return folder_ / "ca.pem"; }

    // Makes <name>.pem and <name>.key for the subject alternative names given (for
    // example "DNS:localhost"); selfSigned makes one that no authority vouches for.
    void MakeServer(const std::string& name, const std::string& altNames, bool selfSigned = false) {
        const std::string key = folder_ / (name + ".key");
        const std::string pem = folder_ / (name + ".pem");
        const std::string csr = folder_ / (name + ".csr");
        const std::string ext = folder_ / (name + ".ext");
        std::ofstream(ext) << "subjectAltName=" << altNames << "\nbasicConstraints=CA:FALSE\n";
        if (selfSigned) {
            Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
                key + " -out " + pem + " -days 2 -subj /CN=" + name + " -addext subjectAltName=" + altNames);
            return;
        }
        Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + key +
            " -out " + csr + " -subj /CN=" + name);
        Run("openssl x509 -req -in " + csr + " -CA " + CaFile() + " -CAkey " + folder_ / "ca.key" +
            " -CAcreateserial -out " + pem + " -days 2 -extfile " + ext);
    }

    // A TLS server context for a certificate made by MakeServer.
    std::shared_ptr<SSL_CTX> ServerContext(const std::string& name) const {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx, (folder_ / (name + ".pem")).c_str());
        SSL_CTX_use_PrivateKey_file(ctx, (folder_ / (name + ".key")).c_str(), SSL_FILETYPE_PEM);
        return std::shared_ptr<SSL_CTX>(ctx, SSL_CTX_free);
    }

    bool ok() const { return ok_; }

private:
    void Run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) ok_ = false;
    }

    Vex::Testing::TempFolder folder_;
    bool ok_ = true;
};

// Runs the server side of a TLS handshake on an accepted socket; null when it failed.
// The socket gets a receive limit so a session never hangs on a silent client.
inline std::shared_ptr<SSL> AcceptTls(SSL_CTX* ctx, int fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    return std::shared_ptr<SSL>(ssl, SSL_free);
}

} // namespace loopback
