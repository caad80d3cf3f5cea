// The HTTP client against a real server on 127.0.0.1: two requests on one kept-alive
// connection, with the probe between them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "net/http/http_connection.h"
#include "net/http/loopback_nginx_test_fixture.h"
#include "net/transport/network_startup.h"
#include "net/transport/tcp_transport.h"

namespace {

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, which fails the comparison with the expected text.
std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HttpAgainstNginx, KeptAliveConnectionServesTwoRequests) {
    loopback::LoopbackNginx nginx;
    if (!nginx.Available()) GTEST_SKIP() << "nginx is not installed (set KORVAL_NGINX to its binary)";
    std::string big;
    // 100000 bytes of repeating digits, so that lost or shifted bytes show up in the comparison.
    for (int i = 0; i < 100000; ++i) big += static_cast<char>('0' + i % 10);
    // Both files must exist before Start, which makes the folder readable for the server's
    // workers.
    std::ofstream(nginx.FilePath("a.txt"), std::ios::binary) << "first file";
    std::ofstream(nginx.FilePath("b.bin"), std::ios::binary) << big;
    ASSERT_TRUE(nginx.Start());
    ASSERT_TRUE(StartNetworkForTesting(NetworkSettings{}));
    {
        // The inner block ends the connection's life, and its transport's, before the network is
        // stopped.
        HTTPConnection c;
        c.SetTransport(new TCPTransport("127.0.0.1", nginx.Port(), "", 0));
        ParseUrl(("http://127.0.0.1:" + std::to_string(nginx.Port())).c_str(), c.url);
        const int socket = c.GetTransport()->GetSocket();
        HttpSendGet(c, "/a.txt");
        ASSERT_TRUE(HttpReadResponse(c));
        // "first file" has 10 characters.
        EXPECT_EQ(c.contentLength, 10);
        ASSERT_TRUE(HttpReceiveBody(c, (nginx.Dir() + "/a.out").c_str()));
        EXPECT_EQ(ReadBack(nginx.Dir() + "/a.out"), "first file");
        EXPECT_FALSE(c.close);

        // The server keeps an idle connection open for 30 seconds, so a probe made right after the
        // first transfer must not mark it closed.
        HttpProbeConnection(c);
        EXPECT_FALSE(c.close);
        HttpSendGet(c, "/b.bin");
        ASSERT_TRUE(HttpReadResponse(c));
        ASSERT_TRUE(HttpReceiveBody(c, (nginx.Dir() + "/b.out").c_str()));
        EXPECT_EQ(c.received, 100000);
        EXPECT_EQ(ReadBack(nginx.Dir() + "/b.out"), big);
        EXPECT_EQ(c.GetTransport()->GetSocket(), socket);  // the same connection throughout

        // No file of this name was written, so the server has nothing to serve and the response
        // must be reported as a failure.
        HttpSendGet(c, "/missing");
        EXPECT_FALSE(HttpReadResponse(c));
        EXPECT_EQ(c.GetStatus(), 4);
    }
    StopNetworkForTesting();
}

} // namespace
