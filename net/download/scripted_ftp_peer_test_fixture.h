/*
 * Plays the server side of an FTP control connection, so a client can be run through login, size
 * query, restart and retrieval without a real server. ScriptedPeer hands each accepted socket to
 * Session, which keeps its own passive listener and restart offset and answers one command line at
 * a time. The file map is only read once sessions run; the two switches are atomic and the command
 * log has a mutex, since the test uses them while sessions are running. Verbs are compared
 * exactly, so "PWD" must arrive in capitals and the others in lower case.
 */
#pragma once
// A scripted FTP server on 127.0.0.1 for the download tests: it answers the commands the
// client sends, serves files from a map through a passive data connection (from the "rest"
// offset on) and can break the data off after a number of bytes. It records every command.
// Every wait is bounded; the server stops by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/transport/loopback_peer_test_fixture.h"

namespace loopback {

class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(std::map<std::string, std::string> files, int maxConnections = 8)
        : files_(std::move(files)), peer_([this](int fd) { Session(fd); }, maxConnections) {}

    uint16_t Port() const { return peer_.Port(); }
    int Connections() const { return peer_.Accepted(); }
    // Bytes sent before the next retrievals' data connections drop; npos for whole files.
    void BreakAfter(size_t bytes) { breakAfter_ = bytes; }
    // Looked up when a "pass" command arrives, so a session that has already logged in is not
    // affected.
    void RefuseLogin(bool refuse) { refuse_ = refuse; }
    // Returns a copy, so the test can inspect it while sessions go on adding commands.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> hold(m_);
        return commands_;
    }

private:
    static void Reply(int fd, const std::string& text) { SendBytes(fd, text); }

    void Session(int fd) {
        Reply(fd, "220 ready\r\n");
        int listener = -1;
        size_t rest = 0;
        for (int i = 0; i < 256; ++i) {
            std::string line = ReadUntil(fd, "\r\n", 5000);
            // Fewer than two characters cannot hold the line end, so no command came and the
            // session ends; otherwise the CRLF is cut off before parsing.
            if (line.size() < 2) break;
            line.resize(line.size() - 2);
            {
                std::lock_guard<std::mutex> hold(m_);
                commands_.push_back(line);
            }
            const std::string verb = line.substr(0, line.find(' '));
            const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "user") {
                Reply(fd, "331 password please\r\n");
            } else if (verb == "pass") {
                Reply(fd, refuse_ ? "530 no\r\n" : "230 logged in\r\n");
            } else if (verb == "type") {
                Reply(fd, "200 binary\r\n");
            } else if (verb == "PWD") {
                Reply(fd, "257 \"/\"\r\n");
            } else if (verb == "size") {
                const auto it = files_.find(arg);
                Reply(fd, it == files_.end() ? "550 none\r\n" : "213 " + std::to_string(it->second.size()) + "\r\n");
            } else if (verb == "rest") {
                // Kept until a retrieval has been answered with data; a "retr" of an unknown file
                // leaves it in place.
                rest = std::stoul(arg);
                Reply(fd, "350 restarting\r\n");
            } else if (verb == "pasv") {
                // A repeated "pasv" replaces the listener, so a session holds at most one. The
                // port in the zeroed address is 0, which lets the system pick a free one, and
                // getsockname then reads it back.
                if (listener >= 0) close(listener);
                listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
                listen(listener, 1);
                socklen_t len = sizeof a;
                getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
                const int port = ntohs(a.sin_port);
                // The port goes out as two bytes, high one first: 50000 is sent as 195,80, because
                // 195 * 256 + 80 = 50000.
                Reply(fd, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                              std::to_string(port % 256) + ")\r\n");
            } else if (verb == "retr") {
                const auto it = files_.find(arg);
                if (it == files_.end()) {
                    Reply(fd, "550 none\r\n");
                    continue;
                }
                Reply(fd, "150 sending\r\n");
                pollfd p{listener, POLLIN, 0};
                // Bounded to five seconds. Without a preceding "pasv" the descriptor is -1, which
                // poll ignores, so the wait runs out and the answer is 426.
                const int data = poll(&p, 1, 5000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
                const size_t cut = breakAfter_.load();
                // The offset is clamped to the file size because substr throws beyond it. For a
                // 10-byte file with rest 4 and a cut of 3, bytes 4 to 6 are sent.
                const std::string body = it->second.substr(rest < it->second.size() ? rest : it->second.size(), cut);
                const bool sent = data >= 0 && SendBytes(data, body);
                if (data >= 0) close(data);
                rest = 0;
                // The data socket is closed by now, so the client sees the end of the data. Any
                // cut that is set gives 426, even one longer than the file.
                Reply(fd, sent && cut == std::string::npos ? "226 done\r\n" : "426 broken\r\n");
            } else if (verb == "quit") {
                Reply(fd, "221 bye\r\n");
                break;
            } else {
                Reply(fd, "502 no\r\n");
            }
        }
        if (listener >= 0) close(listener);
        close(fd);
    }

    std::map<std::string, std::string> files_;
    std::atomic<size_t> breakAfter_{std::string::npos};
    std::atomic<bool> refuse_{false};
    std::mutex m_;
    std::vector<std::string> commands_;
    ScriptedPeer peer_;  // last: its sessions use the members above
};

} // namespace loopback
