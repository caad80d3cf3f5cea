/*
 * Exercises the socket layer without a network: look-ups use literals or empty names, and the peer
 * is a local socket pair. Invalid handles and a closed peer must show up as return values, not as
 * a crash or signal.
 */
#include "vex/sys/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Socket, LooksUpIPv4AndRecognisesLiterals) {
    sockaddr_in a;
    // Filled with a non-zero pattern, so the sin_zero check proves that LookupIPv4 cleared the
    // structure.
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_TRUE(Vex::Net::LookupIPv4("127.0.0.1", 2121, a));
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(a.sin_port, htons(2121));
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    for (unsigned char b : a.sin_zero) EXPECT_EQ(b, 0);
    EXPECT_FALSE(Vex::Net::LookupIPv4("", 1, a));
    EXPECT_FALSE(Vex::Net::LookupIPv4(nullptr, 1, a));

    EXPECT_TRUE(Vex::Net::IsIPv4Literal("10.0.0.5"));
    EXPECT_FALSE(Vex::Net::IsIPv4Literal("localhost"));
    EXPECT_FALSE(Vex::Net::IsIPv4Literal("::1"));
    EXPECT_FALSE(Vex::Net::IsIPv4Literal(nullptr));
}

TEST(Socket, InvalidSocketFailsQuietly) {
    char c = 0;
    EXPECT_EQ(Vex::Net::Recv(-1, &c, 1), -1);
    EXPECT_EQ(Vex::Net::Send(-1, &c, 1), -1);
    EXPECT_EQ(Vex::Net::BytesAvailable(-1), 0);
    EXPECT_FALSE(Vex::Net::Connect(-1, sockaddr_in{}));
    Vex::Net::CloseSocket(-1);
}

TEST(Socket, SendToAClosedPeerFailsWithoutSignal) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // With the other end gone, the send below meets EPIPE, which Send reports as -1.
    Vex::Net::CloseSocket(pair[1]);
    char c = 'x';
    EXPECT_EQ(Vex::Net::Send(pair[0], &c, 1), -1);  // no SIGPIPE ends the test
    Vex::Net::CloseSocket(pair[0]);
}

} // namespace
