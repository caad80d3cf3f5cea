#pragma once
// A scripted HTTP peer on 127.0.0.1 for the download tests: it accepts connections (each on
// its own thread, a bounded number in all), reads requests and lets the test's handler
// answer each one, over plain TCP or TLS. It records every request and the most connections
// it ever had open at once. Every wait is bounded; the peer stops by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/loopback_peer_test_fixture.h"

namespace loopback {

// One accepted connection, plain or TLS.
class PeerLink {
public:
    PeerLink(int fd, SSL_CTX* tls, const std::atomic<bool>* stop = nullptr) : fd_(fd), stop_(stop) {
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (tls) {
            ssl_ = AcceptTls(tls, fd);
            ok_ = ssl_ != nullptr;
        }
    }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }

    bool Send(const std::string& bytes) {
        if (ssl_) return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
        return SendBytes(fd_, bytes);
    }
    // The head of the next request up to its empty line; empty when the client closed.
    std::string ReadHead() {
        std::string head;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerLimitMs);
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            if (std::chrono::steady_clock::now() > end || head.size() > 65536) return std::string();
            // A peer told to stop gives up on a client that keeps its connection idle.
            if (stop_ && stop_->load() && head.empty()) return std::string();
            char c;
            int n;
            if (!ssl_ || SSL_pending(ssl_.get()) == 0) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) == 0) continue;
            }
            if (ssl_) {
                n = SSL_read(ssl_.get(), &c, 1);
            } else {
                n = static_cast<int>(recv(fd_, &c, 1, 0));
            }
            if (n != 1) return std::string();
            // Empty lines before a request line are skipped, as servers do (the probe of a
            // kept-alive connection sends two).
            if (head.empty() && (c == '\r' || c == '\n')) continue;
            head += c;
        }
        return head;
    }
    // Blocks until the client closes the connection (bounded).
    void WaitForClientClose() {
        if (ssl_) {
            char c;
            while (SSL_read(ssl_.get(), &c, 1) == 1) {}
            return;
        }
        WaitForClose(fd_);
    }

private:
    int fd_;
    const std::atomic<bool>* stop_;
    std::shared_ptr<SSL> ssl_;
    bool ok_ = true;
};

struct PeerRequest {
    std::string target;   // the request target of the request line
    std::string head;     // the whole head
    int connection = 0;   // the number of the connection it came on, from 1
};

// "HTTP/1.1 <status>" with a body and Content-Length, plus extra header lines.
inline std::string HttpReply(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ScriptedHttpPeer {
public:
    // Answers one request; returns false to close the connection afterwards.
    using Handler = std::function<bool(const PeerRequest&, PeerLink&)>;

    explicit ScriptedHttpPeer(Handler handler, int maxConnections = 64, SSL_CTX* tls = nullptr)
        : handler_(std::move(handler)), left_(maxConnections), tls_(tls) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 64);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Run(); });
    }
    ~ScriptedHttpPeer() {
        stop_ = true;
        acceptor_.join();
        std::vector<std::thread> sessions;
        {
            std::lock_guard<std::mutex> hold(m_);
            sessions.swap(sessions_);
        }
        for (std::thread& t : sessions) t.join();
        close(listener_);
    }
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Base(const std::string& host = "127.0.0.1") const {
        return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
    }
    int Connections() const { return connections_.load(); }
    int MostOpenAtOnce() const { return mostOpen_.load(); }
    std::vector<PeerRequest> Requests() {
        std::lock_guard<std::mutex> hold(m_);
        return requests_;
    }
    size_t RequestCount() {
        std::lock_guard<std::mutex> hold(m_);
        return requests_.size();
    }

private:
    void Run() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerLimitMs);
        while (left_ > 0 && !stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            --left_;
            const int number = ++connections_;
            std::lock_guard<std::mutex> hold(m_);
            sessions_.emplace_back([this, fd, number] { Session(fd, number); });
        }
    }

    void Session(int fd, int number) {
        const int open = ++open_;
        int seen = mostOpen_.load();
        while (open > seen && !mostOpen_.compare_exchange_weak(seen, open)) {}
        {
            PeerLink link(fd, tls_, &stop_);
            for (int i = 0; link.ok() && i < 64; ++i) {
                PeerRequest request;
                request.head = link.ReadHead();
                if (request.head.empty()) break;
                const size_t sp = request.head.find(' ');
                const size_t sp2 = request.head.find(' ', sp + 1);
                request.target = request.head.substr(sp + 1, sp2 - sp - 1);
                request.connection = number;
                {
                    std::lock_guard<std::mutex> hold(m_);
                    requests_.push_back(request);
                }
                if (!handler_(request, link)) break;
            }
        }
        --open_;
        close(fd);
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    int left_;
    SSL_CTX* tls_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> open_{0};
    std::atomic<int> mostOpen_{0};
    std::mutex m_;
    std::vector<PeerRequest> requests_;
    std::vector<std::thread> sessions_;
    std::thread acceptor_;
};

} // namespace loopback
