/*
 * Checks the TCP and TLS transports against scripted peers that run on their own threads on the
 * loopback address. The tests cover plain traffic, refused connections, proxy tunnels, certificate
 * checks and closing during a read. A peer's destructor joins its session, so what a session
 * captures is declared before the peer, and a session that waits for the client to close needs the
 * transport closed or destroyed first. Otherwise the join lasts until the session's own time
 * limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/loopback_peer_test_fixture.h"
#include "net/transport/network_startup.h"
#include "net/transport/ssl_transport.h"
#include "net/transport/tcp_transport.h"
#include "vex/base/time.h"
#include "vex/testing/wait_until.h"

namespace {

using loopback::ScriptedPeer;

// The certificates are made once for the suite because each one costs runs of the openssl command,
// while the network is started and stopped around each test.
class Transports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new loopback::TestCertificates;
        certs_->MakeServer("good", "DNS:localhost");
        certs_->MakeServer("wrongname", "DNS:wrong.example");
        // Self-signed with the right name, whereas "wrongname" is signed by the authority with the
        // wrong name. Each therefore breaks just one of the two checks.
        certs_->MakeServer("stranger", "DNS:localhost", true);
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << "the openssl command could not make the test authority";
        NetworkSettings settings;
        // Naming the authority's file keeps the system's store out of use, so the test authority
        // is the one trusted here.
        settings.caFile = certs_->CaFile();
        ASSERT_TRUE(StartNetworkForTesting(settings));
    }
    void TearDown() override { StopNetworkForTesting(); }

    static loopback::TestCertificates* certs_;
};
loopback::TestCertificates* Transports::certs_ = nullptr;

// Collects bytes until Read returns 0 or less, so the result alone does not tell an orderly close
// from a failure.
std::string ReadAll(NetTransport& t) {
    std::string out;
    char buffer[64];
    int n;
    while ((n = t.Read(buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

TEST_F(Transports, TcpReadsPeeksWritesAndCloses) {
    ScriptedPeer peer([](int fd) {
        const std::string got = loopback::ReadUntil(fd, "ping");
        loopback::SendBytes(fd, got == "ping" ? "pong" : "bad");
        // Holding the connection open means that the later HasData check sees an empty stream, not
        // an ended one.
        loopback::WaitForClose(fd);
        close(fd);
    });
    TCPTransport t("localhost", peer.Port(), "", 0);
    ASSERT_EQ(t.GetError(), kNetErrorNone);
    EXPECT_STREQ(t.GetHost(), "localhost");
    EXPECT_EQ(t.GetPort(), peer.Port());
    EXPECT_EQ(t.Write("ping", 4), 4);
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return t.HasData(); }));
    char peeked[4];
    EXPECT_EQ(t.Peek(peeked, 4), 4);
    EXPECT_EQ(std::string(peeked, 4), "pong");
    char got[4];
    // Getting the same four bytes again shows that Peek left them in the stream.
    EXPECT_EQ(t.Read(got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "pong");
    EXPECT_FALSE(t.HasData());
    t.Close();
    EXPECT_EQ(t.GetError(), kNetErrorClosed);
    EXPECT_EQ(t.GetSocket(), -1);
    // Close has put -1 in the socket field, so the receive fails without reaching the old
    // connection.
    EXPECT_LT(t.Read(got, 4), 0);
    EXPECT_EQ(t.GetError(), kNetErrorClosed);  // a failed read keeps the code already set
}

TEST_F(Transports, FailedTcpReadRecordsSevenButTlsReadRecordsNothing) {
    ScriptedPeer peer([](int fd) { loopback::ResetAndClose(fd); });
    TCPTransport t("127.0.0.1", peer.Port(), nullptr, 0);
    ASSERT_EQ(t.GetError(), kNetErrorNone);
    char c;
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return peer.Accepted() == 1; }));
    // The peer counts a connection before it runs the session, so the count can reach 1 before the
    // reset is sent. The pause gives the reset time to arrive.
    Vex::Time::Delay(50);
    EXPECT_LT(t.Read(&c, 1), 0);
    EXPECT_EQ(t.GetError(), kNetErrorRead);

    auto ctx = certs_->ServerContext("good");
    // The handshake completes and the connection is then reset without a close notice, so the
    // client's read gives -1 and not the 0 of an orderly end.
    ScriptedPeer tlsPeer([&](int fd) {
        auto tls = loopback::AcceptTls(ctx.get(), fd);
        loopback::ResetAndClose(fd);
    });
    SSLTransport s("localhost", tlsPeer.Port(), nullptr, 0);
    ASSERT_EQ(s.GetError(), kNetErrorNone);
    EXPECT_LT(s.Read(&c, 1), 0);
    EXPECT_EQ(s.GetError(), kNetErrorNone);
}

TEST_F(Transports, RefusedConnectionIsErrorTwo) {
    const uint16_t port = loopback::UnusedPort();
    TCPTransport t("localhost", port, "", 0);
    EXPECT_EQ(t.GetError(), kNetErrorConnect);
    EXPECT_EQ(t.GetSocket(), -1);
    SSLTransport s("localhost", port, "", 0);
    EXPECT_EQ(s.GetError(), kNetErrorConnect);
    EXPECT_EQ(s.GetSocket(), -1);
    char c;
    // The constructor returned before making a TLS handle, so Read and Write answer -1 from their
    // first check.
    EXPECT_EQ(s.Read(&c, 1), -1);
    EXPECT_EQ(s.Write("x", 1), -1);
}

TEST_F(Transports, DataConnectionGoesToTheRecordedHostWithoutProxy) {
    ScriptedPeer data([](int fd) {
        loopback::SendBytes(fd, "data");
        close(fd);
    });
    ScriptedPeer control([](int fd) {
        loopback::WaitForClose(fd);
        close(fd);
    });
    // Declared after the control peer and so destroyed before it: the closing socket ends that
    // peer's wait, and its join returns promptly.
    TCPTransport t("127.0.0.1", control.Port(), "", 0);
    ASSERT_EQ(t.GetError(), kNetErrorNone);
    std::unique_ptr<NetTransport> d(t.OpenDataConnection(data.Port()));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetError(), kNetErrorNone);
    EXPECT_EQ(ReadAll(*d), "data");
    EXPECT_STREQ(static_cast<TCPTransport&>(*d).GetHost(), "127.0.0.1");
    EXPECT_EQ(static_cast<TCPTransport&>(*d).GetPort(), data.Port());
}

// A scripted CONNECT proxy records the request and answers with the canned reply; unless it
// closes after the reply, it then sends "TUNNEL" through the tunnel.
struct ProxyCase {
    const char* name;
    std::string reply;
    // Needed for replies without an empty line, since the client reads on until it finds one or
    // the connection ends.
    bool closeAfterReply;
    bool opens;
};

TEST_F(Transports, ConnectRepliesOpenOrRefuseTheTunnel) {
    // A status counts only when its three digits start with 2 and are followed by a blank or the
    // end. "2000" yields the digits 200 and then another 0, so it is refused, while "200 OK"
    // passes.
    const ProxyCase cases[] = {
        {"bare 200", "HTTP/1.0 200 OK\r\n\r\n", false, true},
        {"200 plus header", "HTTP/1.1 200 Connection established\r\nProxy-agent: p\r\n\r\n", false, true},
        {"200 with bare line feeds", "HTTP/1.0 200 OK\nVia: p\n\n", false, true},
        {"403 plus close", "HTTP/1.0 403 Forbidden\r\n", true, false},
        {"403 plus header", "HTTP/1.0 403 Forbidden\r\nX-Reason: no\r\n\r\n", false, false},
        {"close mid-line", "HTTP/1.0 20", true, false},
        {"not a status line", "hello\r\n\r\n", false, false},
        {"2000 is no status", "HTTP/1.0 2000 OK\r\n\r\n", false, false},
    };
    for (const ProxyCase& c : cases) {
        // Sending single bytes splits the reply at each position, so the outcome must not depend
        // on how it is cut up.
        for (bool bytePerSend : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bytePerSend ? " (one byte per send)" : " (whole)"));
            std::string request;
            auto proxy = std::make_unique<ScriptedPeer>([&](int fd) {
                request = loopback::ReadUntil(fd, "\r\n\r\n");
                loopback::SendBytes(fd, c.reply, bytePerSend);
                if (!c.closeAfterReply) {
                    // Sent right behind the reply, so these bytes may already be queued while the
                    // client still parses the head. Had it read past the empty line, the first
                    // letters would be missing below.
                    loopback::SendBytes(fd, "TUNNEL");
                    loopback::WaitForClose(fd);
                }
                close(fd);
            });
            // Only the proxy's address is resolved here; the target name just travels inside the
            // CONNECT request, so it need not exist.
            TCPTransport t("target.example", 443, "127.0.0.1", proxy->Port());
            EXPECT_STREQ(t.GetHost(), "127.0.0.1");
            EXPECT_EQ(t.GetPort(), proxy->Port());
            if (c.opens) {
                ASSERT_EQ(t.GetError(), kNetErrorNone);
                char got[6];
                int n = 0;
                // One Read may return fewer bytes than asked for, above all when they were sent
                // separately.
                while (n < 6) {
                    const int r = t.Read(got + n, 6 - n);
                    if (r <= 0) break;
                    n += r;
                }
                EXPECT_EQ(std::string(got, static_cast<size_t>(n)), "TUNNEL");
            } else {
                EXPECT_EQ(t.GetError(), kNetErrorProxy);
                EXPECT_EQ(t.GetSocket(), -1);
            }
            // Ends the session's wait for the client to close; without it the join in the reset
            // below would last until the wait's limit.
            t.Close();
            proxy.reset();  // the session has ended: its view of the request is complete
            EXPECT_EQ(request, "CONNECT target.example:443 HTTP/1.0\r\n\r\n");
        }
    }
    // An unreachable proxy gives error 1, where a refused direct connection gives 2.
    TCPTransport noProxy("target.example", 443, "localhost", loopback::UnusedPort());
    EXPECT_EQ(noProxy.GetError(), kNetErrorProxy);
    EXPECT_EQ(noProxy.GetSocket(), -1);
}

TEST_F(Transports, TlsVerifiesTheTargetNameEvenThroughAProxy) {
    auto good = certs_->ServerContext("good");
    ScriptedPeer direct([&](int fd) {
        auto tls = loopback::AcceptTls(good.get(), fd);
        if (tls) {
            char buffer[4];
            if (SSL_read(tls.get(), buffer, 4) == 4) SSL_write(tls.get(), buffer, 4);
            // Sends the close notice that makes the client's Read return 0, which ends ReadAll.
            SSL_shutdown(tls.get());
        }
        close(fd);
    });
    SSLTransport t("localhost", direct.Port(), "", 0);
    ASSERT_EQ(t.GetError(), kNetErrorNone);
    // The TLS transport keeps the base class's answer, which is true whether or not bytes wait.
    EXPECT_TRUE(t.HasData());
    EXPECT_EQ(t.OpenDataConnection(21), nullptr);
    EXPECT_EQ(t.Write("echo", 4), 4);
    EXPECT_EQ(ReadAll(t), "echo");

    // The proxy answers, then serves the target's certificate itself: the name checked must
    // be the target's ("localhost"), not the proxy's ("127.0.0.1").
    ScriptedPeer proxy([&](int fd) {
        // Reads byte by byte and stops at the empty line, so the client's handshake bytes stay in
        // the socket for AcceptTls.
        loopback::ReadUntil(fd, "\r\n\r\n");
        loopback::SendBytes(fd, "HTTP/1.0 200 OK\r\n\r\n");
        auto tls = loopback::AcceptTls(good.get(), fd);
        if (tls) {
            SSL_write(tls.get(), "via", 3);
            SSL_shutdown(tls.get());
        }
        close(fd);
    });
    // Port 443 appears only in the CONNECT request; the socket itself goes to the proxy's port.
    SSLTransport tunnelled("localhost", 443, "127.0.0.1", proxy.Port());
    ASSERT_EQ(tunnelled.GetError(), kNetErrorNone);
    EXPECT_STREQ(tunnelled.GetHost(), "127.0.0.1");
    EXPECT_EQ(ReadAll(tunnelled), "via");
}

TEST_F(Transports, UntrustedOrWrongNameCertificatesAreRefused) {
    for (const char* name : {"wrongname", "stranger"}) {
        SCOPED_TRACE(name);
        auto ctx = certs_->ServerContext(name);
        ScriptedPeer peer([&](int fd) {
            auto tls = loopback::AcceptTls(ctx.get(), fd);
            close(fd);
        });
        SSLTransport t("localhost", peer.Port(), "", 0);
        // A failed verification fails the handshake and so gives the same code as a refused
        // connection.
        EXPECT_EQ(t.GetError(), kNetErrorConnect);
    }
    // The good certificate names localhost, not the address.
    auto good = certs_->ServerContext("good");
    ScriptedPeer peer([&](int fd) {
        auto tls = loopback::AcceptTls(good.get(), fd);
        close(fd);
    });
    // An IPv4 literal is compared with the certificate's address entries, and this certificate has
    // only a DNS name.
    SSLTransport byAddress("127.0.0.1", peer.Port(), "", 0);
    EXPECT_EQ(byAddress.GetError(), kNetErrorConnect);
}

TEST_F(Transports, CloseUnblocksABlockedReadAtOnce) {
    auto good = certs_->ServerContext("good");
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "TCP");
        ScriptedPeer silent([&](int fd) {
            auto session = tls ? loopback::AcceptTls(good.get(), fd) : nullptr;
            loopback::WaitForClose(fd);
            close(fd);
        });
        std::unique_ptr<NetTransport> t;
        if (tls)
            t = std::make_unique<SSLTransport>("localhost", silent.Port(), "", 0);
        else
            t = std::make_unique<TCPTransport>("localhost", silent.Port(), "", 0);
        ASSERT_EQ(t->GetError(), kNetErrorNone);
        std::atomic<int64_t> returnedAt{0};
        // Starts at 1, a value the check below rejects, so the check passes only if Read has
        // stored its own result.
        std::atomic<int> result{1};
        std::thread reader([&] {
            char c;
            result = t->Read(&c, 1);
            returnedAt = Vex::Time::Ms();
        });
        // Gives the reader time to enter Read; a returnedAt still at 0 then shows that it has not
        // come back.
        Vex::Time::Delay(100);
        EXPECT_EQ(returnedAt.load(), 0);  // really blocked
        const int64_t closedAt = Vex::Time::Ms();
        t->Close();
        reader.join();
        EXPECT_LT(returnedAt.load() - closedAt, 100);
        // Both 0 and a negative result are accepted, since a shut-down socket can read as an end
        // of stream on TCP, while TLS reports an end without a close notice as -1.
        EXPECT_LE(result.load(), 0);
        EXPECT_EQ(t->GetError(), kNetErrorClosed);
    }
}

} // namespace
