/*
 * Checks the HTTP client byte for byte against scripted peers on the loopback interface. The
 * request tests capture what the client sends and compare it with literal text. The response tests
 * feed a table of canned responses through Exchange, which records what the client made of each in
 * an Outcome. Every table entry runs twice, sent whole and one byte per send, and both runs must
 * agree, so the result cannot depend on how the network splits the data. Cookie handling, the
 * reuse probe and the form upload have tests of their own.
 */
#include "net/http/http_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/transport/loopback_peer_test_fixture.h"
#include "net/transport/network_startup.h"
#include "core/soup/db_tags.h"
#include "net/transport/tcp_transport.h"
#include "vex/base/time.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

// The expected outcomes name only the fields that matter to each case; the others keep their
// defaults, which g++ 12 reports although they are initialised.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using loopback::ScriptedPeer;

// A missing file reads as empty, so an empty body in an Outcome does not prove that the file
// exists.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Http : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartNetworkForTesting(NetworkSettings{})); }
    void TearDown() override { StopNetworkForTesting(); }

    static void Connect(HTTPConnection& c, uint16_t port) {
        c.SetTransport(new TCPTransport("localhost", port, "", 0));
        // The port goes into the URL as well, because the Host line is built from the URL and not
        // from the transport.
        ParseUrl(("http://localhost:" + std::to_string(port)).c_str(), c.url);
    }
    Vex::Testing::TempFolder folder_{"korval-http"};
};

TEST_F(Http, GetRequestBytesAreExact) {
    std::vector<std::string> requests;
    auto peer = std::make_unique<ScriptedPeer>([&](int fd) {
        // The three requests come over one connection and are never answered; HttpSendGet does not
        // need a response in between.
        for (int i = 0; i < 3; ++i) requests.push_back(loopback::ReadUntil(fd, "\r\n\r\n"));
        close(fd);
    });
    const std::string port = std::to_string(peer->Port());
    {
        HTTPConnection c;
        Connect(c, peer->Port());
        c.Store("ID", "abc");
        c.Store("lang", "en");
        // A leftover count, to show that HttpSendGet clears it.
        c.received = 7;
        HttpSendGet(c, "/dir/%s?q=%d", "file.zip", 5);
        EXPECT_EQ(c.received, 0);
        // Empties the jar, which is why the next two requests are expected without a Cookie line.
        c.Clear();
        ParseUrl("http://dl.example:80/x", c.url);  // the scheme's default port is not written
        HttpSendGet(c, "/");
        // The transport stays plain; the https scheme matters here only for leaving 443 out of the
        // Host line.
        ParseUrl("https://dl.example:443", c.url);
        HttpSendGet(c, "/s");
    }
    // The session fills requests without a lock, so the peer is destroyed before the vector is
    // read.
    peer.reset();
    ASSERT_EQ(requests.size(), 3u);
    const std::string tail =
        "Proxy-Connection: Keep-Alive\r\n"
        "Connection: Keep-Alive\r\n";
    // No identity source is registered in this test, so the fallback name and build 0 appear.
    const std::string agent = "User-Agent: KorvalUtil/0 (KVL) KorvalUtil/0\r\n";
    EXPECT_EQ(requests[0], "GET /dir/file.zip?q=5 HTTP/1.1\r\n" + agent + "Host: localhost:" + port +
                               "\r\n" + tail + "Cookie: ID=abc;lang=en\r\n\r\n");
    EXPECT_EQ(requests[1], "GET / HTTP/1.1\r\n" + agent + "Host: dl.example\r\n" + tail + "\r\n");
    EXPECT_EQ(requests[2], "GET /s HTTP/1.1\r\n" + agent + "Host: dl.example\r\n" + tail + "\r\n");
}

// Covers both ways to have no usable transport: none at all, and one whose connect failed. In the
// second case the transport's own error comes back, because GetStatus asks it before looking at
// the response state.
TEST_F(Http, NothingIsSentWithoutAUsableTransport) {
    HTTPConnection c;
    EXPECT_EQ(c.GetStatus(), kNetErrorNoTransport);
    HttpSendGet(c, "/");
    EXPECT_FALSE(HttpReceiveBody(c, (folder_ / "x").c_str()));
    c.SetTransport(new TCPTransport("localhost", loopback::UnusedPort(), "", 0));
    EXPECT_EQ(c.GetStatus(), kNetErrorConnect);
    EXPECT_FALSE(HttpReceiveBody(c, (folder_ / "x").c_str()));
}

TEST(HttpCookies, ReplaceTheLastMatchAndHoldAtMostFour) {
    HTTPConnection c;
    c.Store("A", "1");
    c.Store("b", "2");
    // Two held names that match ignoring case: the later one is replaced.
    std::strcpy(c.names[1], "a");
    // Both held names match "A". The later entry is replaced, taking over the new spelling along
    // with the value, and the first keeps "1".
    c.Store("A", "3");
    EXPECT_STREQ(c.values[0], "1");
    EXPECT_STREQ(c.names[1], "A");
    EXPECT_STREQ(c.values[1], "3");
    c.Store("c", "4");
    c.Store("d", "5");
    c.Store("e", "6");  // a fifth is dropped
    EXPECT_EQ(c.count, 4);
    EXPECT_STREQ(c.names[3], "d");
    // With the jar full, an overlong new name and value must leave the count alone.
    c.Store(std::string(40, 'n').c_str(), std::string(300, 'v').c_str());
    EXPECT_EQ(c.count, 4);

    HTTPCookieJar copy;
    // Filled with a pattern so that a field Assign fails to copy cannot pass by being zero.
    std::memset(&copy, 0x5A, sizeof copy);
    // The source comes first and the destination second.
    HTTPCookieJar::Assign(c, copy);
    EXPECT_EQ(copy.count, 4);
    EXPECT_STREQ(copy.names[3], "d");
    EXPECT_TRUE(UrlPartsEqual(copy.url, c.url));
}

// One exchange on a kept-alive connection: the peer answers the first request with the
// canned response and, unless that response ends with the connection, a second request with
// a small fixed one. Each is sent whole or one byte per send.
struct Outcome {
    // The defaults mark what was not reached: received stays -1 when no body was read, which
    // differs from a body that failed with 0.
    bool readOk = false;
    int32_t state = -1;
    int status = -1;
    std::string location;
    std::vector<std::string> cookies;
    int32_t contentLength = -1;
    bool receiveOk = false;
    int32_t received = -1;
    std::string body;
    bool close = false;
    std::string second;

    bool operator==(const Outcome&) const = default;
};

struct ResponseCase {
    const char* name;
    std::string response;
    // True when the peer closes after the response; Exchange then sends no second request and
    // second stays empty.
    bool endsConnection;
    Outcome expected;
};

// Reading exactly NEXT afterwards proves that the first response was consumed to its last byte and
// no further.
const char kSecond[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nNEXT";

// The connection is declared after the peer and so destroyed first, which ends the peer's wait for
// the close before the peer itself goes.
Outcome Exchange(const ResponseCase& rc, bool bytePerSend, const std::string& folder) {
    ScriptedPeer peer([&](int fd) {
        for (int i = 0; i < (rc.endsConnection ? 1 : 2); ++i) {
            if (loopback::ReadUntil(fd, "\r\n\r\n").empty()) break;
            loopback::SendBytes(fd, i == 0 ? rc.response : kSecond, bytePerSend);
        }
        // Holding the connection open means the client cannot take a close for the end of the
        // body; it has to find the end from the length or the chunks.
        if (!rc.endsConnection) loopback::WaitForClose(fd);
        close(fd);
    });
    HTTPConnection c;
    c.SetTransport(new TCPTransport("localhost", peer.Port(), "", 0));
    ParseUrl("http://localhost", c.url);
    Outcome o;
    HttpSendGet(c, "/first");
    o.readOk = HttpReadResponse(c);
    o.state = c.responseState;
    // Taken before the body is read, since a transport error met there would hide the response
    // state.
    o.status = c.GetStatus();
    o.location = c.location;
    for (int i = 0; i < c.count; ++i) o.cookies.push_back(std::string(c.names[i]) + "=" + c.values[i]);
    o.contentLength = c.contentLength;
    // HttpReadResponse is true for redirects as well. The redirect in the table has no length and
    // its connection stays open, so reading a body there would wait for a close.
    if (o.readOk && o.state == kHttpSuccess) {
        o.receiveOk = HttpReceiveBody(c, (folder + "/body").c_str());
        o.received = c.received;
        o.body = ReadWholeFile(folder + "/body");
    }
    // Recorded before the second exchange, which could set the flag itself.
    o.close = c.close;
    if (!rc.endsConnection) {
        HttpSendGet(c, "/second");
        if (HttpReadResponse(c) && HttpReceiveBody(c, (folder + "/second").c_str()))
            o.second = ReadWholeFile(folder + "/second");
    }
    return o;
}

// Needs 3000 bytes of data. The blank after the first size and the mix of upper and lower case
// digits are part of what the decoder must accept.
std::string ChunkedBody(const std::string& data) {
    // Chunks of 1000, 1500 and 500 bytes: blocks of 1024 split both size lines and data.
    return "3e8 \r\n" + data.substr(0, 1000) + "\r\n5DC\r\n" + data.substr(1000, 1500) +
           "\r\n1f4\r\n" + data.substr(2500) + "\r\n0\r\n\r\n";
}

TEST_F(Http, ResponsesGiveTheSameResultWholeOrOneBytePerSend) {
    std::string data;
    for (int i = 0; i < 3000; ++i) data += static_cast<char>('a' + i % 26);
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const Outcome hello{.readOk = true, .state = 0, .status = 0, .contentLength = 5, .receiveOk = true,
                        .received = 5, .body = "hello", .second = "NEXT"};
    // A chunked response announces no length, so contentLength stays 0 while received counts the
    // decoded bytes.
    const Outcome chunkedHello{.readOk = true, .state = 0, .status = 0, .contentLength = 0,
                               .receiveOk = true, .received = 5, .body = "hello", .second = "NEXT"};
    // Some expectations need a second look. In the cookie case "id" replaces "ID", as names match
    // ignoring case. The 2000-character header is longer than the client's 512-byte line buffer
    // and must not disturb the header after it. A chunk broken off leaves "hel" in the file but a
    // count of 0, whereas a short body with a length keeps its count of 5. The 404 and 100 cases
    // end the connection because a failure status would stop HttpSendGet from sending the second
    // request.
    const ResponseCase cases[] = {
        {"content length", ok + "Content-Length: 5\r\n\r\nhello", false, hello},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", false, hello},
        {"overlong header line", ok + "X-Long: " + std::string(2000, 'x') + "\r\nContent-Length: 5\r\n\r\nhello",
         false, hello},
        {"redirect", "HTTP/1.1 301 Moved\r\nLocation: http://host/x\r\n\r\n", false,
         {.readOk = true, .state = 1, .status = 0, .location = "http://host/x", .contentLength = 0,
          .second = "NEXT"}},
        {"cookies", ok + "Set-Cookie: ID=abc; path=/\r\nSet-Cookie: id=xyz\r\nset-cookie: s=1\r\n"
                         "Content-Length: 2\r\n\r\nok", false,
         {.readOk = true, .state = 0, .status = 0, .cookies = {"id=xyz", "s=1"}, .contentLength = 2,
          .receiveOk = true, .received = 2, .body = "ok", .second = "NEXT"}},
        {"chunked", chunked + "5\r\nhello\r\n0\r\n\r\n", false, chunkedHello},
        {"chunk extension and trailer", chunked + "5;ext=1\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", false,
         chunkedHello},
        {"chunked with bare line feeds", chunked + "5\nhello\n0\n\n", false, chunkedHello},
        {"chunks across blocks", chunked + ChunkedBody(data), false,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .receiveOk = true,
          .received = 3000, .body = data, .second = "NEXT"}},
        {"chunk broken off", chunked + "5\r\nhel", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .received = 0, .body = "hel"}},
        {"byte outside the chunk grammar", chunked + "5x\r\nhello\r\n0\r\n\r\n", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .received = 0}},
        {"chunk size beyond 31 bits", chunked + "80000000\r\nhello", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .received = 0}},
        {"body up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .receiveOk = true,
          .received = 9, .body = "all of it", .close = true}},
        {"connection close header", ok + "Connection: close\r\nContent-Length: 2\r\n\r\nok", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 2, .receiveOk = true,
          .received = 2, .body = "ok", .close = true}},
        {"short body", ok + "Content-Length: 10\r\n\r\nhello", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 10, .received = 5, .body = "hello"}},
        {"length beyond 31 bits", ok + "Content-Length: 2147483648\r\n\r\nhello", true,
         {.readOk = true, .state = 0, .status = 0, .contentLength = 0, .received = 0}},
        {"continue only", "HTTP/1.1 100 Continue\r\n\r\n", true,
         {.state = 2, .status = 4, .contentLength = 0}},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true,
         {.state = 2, .status = 4, .contentLength = 0}},
        {"no response", "", true, {.state = 3, .status = 7, .contentLength = 0}},
    };
    for (const ResponseCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        const Outcome whole = Exchange(rc, false, folder_.Path());
        EXPECT_EQ(whole, rc.expected);
        EXPECT_EQ(whole.body.size(), rc.expected.body.size());
        // Compared with the first run and not with the table, so a failure here points at the
        // splitting alone.
        const Outcome split = Exchange(rc, true, folder_.Path());
        EXPECT_EQ(split, whole) << "one byte per send differs";
    }
}

TEST_F(Http, ProbeMarksADeadConnectionClosed) {
    auto peer = std::make_unique<ScriptedPeer>([](int fd) { loopback::ResetAndClose(fd); });
    HTTPConnection c;
    Connect(c, peer->Port());
    // The accept must have happened before the delay starts, and the delay gives the reset time to
    // arrive; without it both writes of the probe could still succeed.
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return peer->Accepted() == 1; }));
    Vex::Time::Delay(50);
    HttpProbeConnection(c);
    EXPECT_TRUE(c.close);

    // This peer keeps the connection open until the client closes, so the same two writes go
    // through and the flag stays clear.
    auto alive = std::make_unique<ScriptedPeer>([](int fd) {
        loopback::WaitForClose(fd);
        close(fd);
    });
    HTTPConnection d;
    Connect(d, alive->Port());
    HttpProbeConnection(d);
    EXPECT_FALSE(d.close);
}

} // namespace

namespace {

// Sends one text field and one file part and compares the whole request, headers included.
TEST_F(Http, MultipartPostBytesAreExact) {
    std::string request;
    auto peer = std::make_unique<ScriptedPeer>([&](int fd) {
        // Reads up to the closing boundary, because the blank line after the headers comes long
        // before the end of the request.
        request = loopback::ReadUntil(fd, "--1E3N2D4--\r\n");
        close(fd);
    });
    ACSChunkRef form;
    form.MakeContainer();
    form.SetString(Vex::PString("a"), "1");
    ACSChunkRef file;
    file.MakeContainer();
    file.SetString(Vex::PString("filename"), "x.bin");
    // The middle byte is 0, so data handled as a C string would arrive cut short.
    file->AddChild(Vex::PString("filedata"), CreateTagChunk(kChunkRaw, MakeRawDataCopy(3, "\x01\x00\x02")));
    form.SetChild(Vex::PString("f"), file);
    {
        HTTPConnection c;
        c.SetTransport(new TCPTransport("localhost", peer->Port(), "", 0));
        ParseUrl("http://up.example", c.url);
        c.Store("s", "t");
        HttpPostMultipart("/upload", c, form);
    }
    // As with the GET test, the peer goes before the string its session filled is read.
    peer.reset();
    // The three data bytes are built with an explicit length, since a plain literal would end at
    // the zero byte.
    const std::string body = std::string(
        "--1E3N2D4\r\n"
        "content-disposition: form-data; name=\"a\"\r\n"
        "\r\n"
        "1\r\n"
        "--1E3N2D4\r\n"
        "content-disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n"
        "Content-type: application/binary\r\n"
        "Content-Transfer-Encoding: binary\r\n"
        "Content-Length: 3\r\n"
        "\r\n") + std::string("\x01\x00\x02", 3) + "\r\n--1E3N2D4--\r\n";
    // The length is computed from the expected body, closing boundary included, so it has to cover
    // everything after the blank line.
    EXPECT_EQ(request,
              "POST /upload HTTP/1.1\r\n"
              "User-Agent: KorvalUtil/0 (KVL) KorvalUtil/0\r\n"
              "Host: up.example\r\n"
              "Connection: Close\r\n"
              "Content-type: multipart/form-data, boundary=1E3N2D4\r\n"
              "Cookie: s=t\r\n"
              "Content-length: " + std::to_string(body.size()) + "\r\n"
              "\r\n" + body);
}

} // namespace
