/*
 * Exercises login, retrieval, resume, cancel and connection checks of the FTP client against a
 * server scripted on the loopback interface. Each networked test fills an FtpScript, starts a
 * FakeFtpServer with it, connects a client to its port and then compares the client's counters,
 * the local file and the list of commands the server logged. That list is shared between the
 * server's session and the test body, so it is copied out under a mutex. The reply parsers are
 * tested without a network by writing straight into the reply line.
 */
#include "net/ftp/ftp_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/loopback_peer_test_fixture.h"
#include "net/transport/network_startup.h"
#include "net/transport/tcp_transport.h"
#include "vex/base/time.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scripted FTP server on 127.0.0.1 serving one file: it answers the commands the client
// sends, opens a passive listener of its own, and sends the file (from the "rest" offset)
// in pieces, optionally throttled or broken off.
struct FtpScript {
    std::string greeting = "220-Welcome\r\n220-second line\r\n220 ready\r\n";
    std::string content;
    size_t breakAfter = std::string::npos;  // bytes of data sent before the data connection drops
    size_t piece = 65536;                   // bytes per send
    int pauseMs = 0;                        // pause after each piece
    std::string pwdReply = "257 \"/\"\r\n";
};

// The session logs each command and answers it from the script; the test body reads the log while
// the session may still be appending, hence the lock on both sides.
class FakeFtpServer {
public:
    explicit FakeFtpServer(FtpScript script)
        : script_(std::move(script)),
          peer_([this](int fd) { Session(fd); }, 2) {}

    uint16_t Port() const { return peer_.Port(); }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> hold(m_);
        return commands_;
    }

private:
    // The last argument asks for one byte per send, so the client has to assemble its reply lines
    // from fragments.
    void Reply(int fd, const std::string& text) { loopback::SendBytes(fd, text, true); }

    // Sends the greeting unasked, then answers one command per round until "quit" or the end of
    // the connection. The rest offset and the passive listener outlive a round because "retr"
    // needs what "rest" and "pasv" left behind.
    void Session(int fd) {
        Reply(fd, script_.greeting);
        int listener = -1;
        size_t rest = 0;
        while (true) {
            std::string line = loopback::ReadUntil(fd, "\r\n");
            // A full command has at least its CR LF; less means that the client has gone.
            if (line.size() < 2) break;
            line.resize(line.size() - 2);
            {
                std::lock_guard<std::mutex> hold(m_);
                // Logged before the reply is sent, so a client that has read a reply can rely on
                // its command being in the list.
                commands_.push_back(line);
            }
            // The comparison respects case: "PWD" must come in capitals and the others in lower
            // case. Without a blank the whole line is the verb.
            const std::string verb = line.substr(0, line.find(' '));
            if (verb == "user") Reply(fd, "331 password please\r\n");
            else if (verb == "pass") Reply(fd, "230 logged in\r\n");
            else if (verb == "type") Reply(fd, "200 binary\r\n");
            else if (verb == "PWD") Reply(fd, script_.pwdReply);
            else if (verb == "size") Reply(fd, "213 " + std::to_string(script_.content.size()) + "\r\n");
            else if (verb == "rest") {
                // Skips "rest " with its blank, so "rest 100" gives 100.
                rest = std::stoul(line.substr(5));
                Reply(fd, "350 restarting\r\n");
            } else if (verb == "pasv") {
                listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // The port stays 0, which lets bind pick a free one; getsockname then reads back
                // which it was.
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
                listen(listener, 1);
                socklen_t len = sizeof a;
                getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
                const int port = ntohs(a.sin_port);
                // The address in the reply is not the one connected to: the client keeps
                // to the control connection's host.
                Reply(fd, "227 Entering Passive Mode (10,9,8,7," + std::to_string(port / 256) + "," +
                              std::to_string(port % 256) + ")\r\n");
            } else if (verb == "retr") {
                Reply(fd, "150 sending\r\n");
                pollfd p{listener, POLLIN, 0};
                // The wait is bounded at five seconds, so a client that never opens the data
                // connection cannot hang the session.
                const int data = poll(&p, 1, 5000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
                // breakAfter is a length here: npos takes the rest of the content, 500 takes 500
                // bytes from the offset.
                const std::string body = script_.content.substr(rest, script_.breakAfter);
                bool sent = true;
                // substr shortens the last piece: 40000 bytes in pieces of 7000 go out as five
                // full ones and one of 5000. A failed send, as after a cancel, ends the loop.
                for (size_t at = 0; data >= 0 && sent && at < body.size(); at += script_.piece) {
                    sent = loopback::SendBytes(data, body.substr(at, script_.piece));
                    if (script_.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(script_.pauseMs));
                }
                if (data >= 0) close(data);
                Reply(fd, sent && script_.breakAfter == std::string::npos ? "226 done\r\n" : "426 broken\r\n");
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

    FtpScript script_;
    std::mutex m_;
    std::vector<std::string> commands_;
    loopback::ScriptedPeer peer_;  // last: its session uses the members above
};

// The network runs from before the test body until after it, so connections local to a test are
// destroyed while it is still up.
class Ftp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartNetworkForTesting(NetworkSettings{})); }
    void TearDown() override { StopNetworkForTesting(); }

    // The host is filled in by hand because the data connection goes to it, whatever address the
    // "227" reply names. The connection takes over the transport and deletes it.
    static void Connect(FTPConnection& c, uint16_t port) {
        std::strcpy(c.host, "127.0.0.1");
        c.SetTransport(new TCPTransport("127.0.0.1", port, "", 0));
    }
    // Repeats 23 letters; no piece size used here is a multiple of 23, so a lost or repeated piece
    // shifts the pattern and shows in the comparison.
    static std::string Content(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 23);
        return s;
    }
    Vex::Testing::TempFolder folder_{"korval-ftp"};
};

TEST_F(Ftp, LoginReadsMultiLineGreetingThenRetrieves) {
    FtpScript script;
    script.content = Content(40000);
    script.piece = 7000;
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "me", "secret"));
    const std::string local = folder_ / "file.bin";
    ASSERT_TRUE(FtpRetrieve(0, "/pub/file.bin", c, local.c_str()));
    EXPECT_EQ(c.received, 40000);
    EXPECT_EQ(c.expected, 40000);
    EXPECT_EQ(c.dataTransport, nullptr);
    EXPECT_EQ(ReadWholeFile(local), script.content);
    // Also shows that the retrieval consumed its closing "226": left unread, it would be taken for
    // the answer to "PWD".
    EXPECT_TRUE(FtpProbeConnection(c));
    EXPECT_TRUE(FTPConnection::SendQuit(c));
    const std::vector<std::string> expected = {"user me", "pass secret", "type i", "pasv",
                                               "size /pub/file.bin", "retr /pub/file.bin", "PWD", "quit"};
    // SendQuit does not wait for an answer, so the server may log "quit" a little later.
    EXPECT_TRUE(Vex::Testing::WaitUntil([&] { return server.Commands().size() >= expected.size(); }));
    EXPECT_EQ(server.Commands(), expected);
}

TEST_F(Ftp, ResumeAppendsAndCompleteFileSendsNoRetrieve) {
    FtpScript script;
    script.content = Content(1000);
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "u", "p"));
    const std::string local = folder_ / "part.bin";
    // The temporary stream is closed at the end of this statement, so the 100 bytes are on file
    // before the retrieval appends.
    std::ofstream(local, std::ios::binary) << script.content.substr(0, 100);
    ASSERT_TRUE(FtpRetrieve(100, "/f", c, local.c_str()));
    // The count includes the offset: 100 bytes already held plus 900 received.
    EXPECT_EQ(c.received, 1000);
    EXPECT_EQ(ReadWholeFile(local), script.content);

    // Already complete: no rest, no retr.
    ASSERT_TRUE(FtpRetrieve(1000, "/f", c, local.c_str()));
    EXPECT_EQ(c.received, 1000);
    EXPECT_EQ(ReadWholeFile(local), script.content);
    const std::vector<std::string> expected = {"user u", "pass p", "type i", "pasv", "size /f", "rest 100",
                                               "retr /f", "type i", "pasv", "size /f"};
    EXPECT_EQ(server.Commands(), expected);
}

// The default content is empty, so the announced size 0 equals the offset 0 and no "retr" follows.
TEST_F(Ftp, EmptyRemoteFileIsCompleteAtOnce) {
    FtpScript script;
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "u", "p"));
    const std::string local = folder_ / "empty.bin";
    EXPECT_TRUE(FtpRetrieve(0, "/e", c, local.c_str()));
    EXPECT_EQ(c.received, 0);
    EXPECT_EQ(server.Commands().back(), "size /e");
}

// The data connection closes after 500 of 1000 bytes. The call fails, but count and file agree on
// 500, the offset to resume from.
TEST_F(Ftp, BrokenDataStreamKeepsThePartForResume) {
    FtpScript script;
    script.content = Content(1000);
    script.breakAfter = 500;
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "u", "p"));
    const std::string local = folder_ / "broken.bin";
    EXPECT_FALSE(FtpRetrieve(0, "/f", c, local.c_str()));
    EXPECT_EQ(c.received, 500);
    EXPECT_EQ(ReadWholeFile(local), script.content.substr(0, 500));
    EXPECT_EQ(c.dataTransport, nullptr);
}

// 256 KiB in 64 pieces with 100 ms after each takes over six seconds, so a Close after 400 ms
// lands early in the transfer.
TEST_F(Ftp, CancelLandsMidTransfer) {
    FtpScript script;
    script.content = Content(256 * 1024);
    script.piece = 4096;
    script.pauseMs = 100;  // about 40 KB/s
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "u", "p"));
    const std::string local = folder_ / "cancel.bin";
    std::atomic<bool> result{true};
    std::atomic<int64_t> endedAt{0};
    std::thread task([&] {
        result = FtpRetrieve(0, "/f", c, local.c_str());
        endedAt = Vex::Time::Ms();
    });
    Vex::Time::Delay(400);
    const int64_t cancelledAt = Vex::Time::Ms();
    c.Close();
    // The join comes before the counters are read, since received is a plain field that the task
    // was writing.
    task.join();
    EXPECT_FALSE(result.load());
    // Far less than the seconds of transfer still to come, so the return is due to Close and not
    // to the end of the file.
    EXPECT_LT(endedAt.load() - cancelledAt, 500);
    EXPECT_GT(c.received, 0);
    EXPECT_LT(c.received, 256 * 1024);
    EXPECT_EQ(ReadWholeFile(local), script.content.substr(0, static_cast<size_t>(c.received)));
    EXPECT_EQ(c.GetStatus(), kNetErrorClosed);
}

TEST_F(Ftp, ProbeRefusedMarksDead) {
    FtpScript script;
    script.pwdReply = "421 going away\r\n";
    FakeFtpServer server(script);
    FTPConnection c;
    Connect(c, server.Port());
    ASSERT_TRUE(FtpLogin(c, "u", "p"));
    EXPECT_FALSE(FtpProbeConnection(c));
    EXPECT_TRUE(c.dead);
}

// Covers the parsers alone: 19,137 gives 19 * 256 + 137 = 5001, and fewer than six numbers or port
// 0 are refused.
TEST(FtpReplies, CodesNumbersAndPassivePorts) {
    FTPConnection c;
    auto set = [&](const char* line) { std::strcpy(c.replyLine, line); };
    uint16_t port = 0;
    set("227 Entering Passive Mode (10,0,0,5,19,137)");
    EXPECT_TRUE(FtpParsePasvPort(c, port));
    EXPECT_EQ(port, 5001);
    set("227 Entering Passive Mode (10,0,0,5,0,0)");
    EXPECT_FALSE(FtpParsePasvPort(c, port));
    set("227 (1,2,3)");
    EXPECT_FALSE(FtpParsePasvPort(c, port));
    set("227 =10,0,0,5,300,1");  // each number keeps its low byte
    EXPECT_TRUE(FtpParsePasvPort(c, port));
    // 300 keeps 44 as its low byte, so the port is 44 * 256 + 1 = 11265.
    EXPECT_EQ(port, (300 & 0xFF) << 8 | 1);

    int32_t n = -1;
    set("213 \t 1234 bytes");
    EXPECT_TRUE(FtpParseNumber(c, n));
    EXPECT_EQ(n, 1234);
    set("213 none");
    EXPECT_FALSE(FtpParseNumber(c, n));
    set("213 2147483648");  // 2 GiB and more is refused, never wrapped
    EXPECT_FALSE(FtpParseNumber(c, n));
    set("21");
    EXPECT_FALSE(FtpParseNumber(c, n));
}

} // namespace
