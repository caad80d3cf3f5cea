#pragma once
// A TLS client stream over a TCP socket (direct or tunnelled). The peer's certificate chain
// and the target host's name are verified; a failed verification is a failed handshake.
#include "net/transport/net_transport.h"

typedef struct ssl_st SSL;

class SSLTransport : public NetTransport {
public:
    // Connects and shakes hands at once; the outcome is the error code (0 = usable).
    SSLTransport(const char* host, uint16_t port, const char* proxyHost, uint16_t proxyPort);
    ~SSLTransport() override;

    // -1 when there is no TLS handle. A failed read records no error code.
    int Read(void* buffer, int length) override;
    int Peek(void* buffer, int length) override;
    int Write(const void* buffer, int length) override;
    // Records error 5 and closes the socket; the TLS handle stays until destruction.
    void Close() override;
    NetTransport* OpenDataConnection(uint16_t) override { return nullptr; }

    const char* GetHost() const { return host_; }
    uint16_t GetPort() const { return port_; }

private:
    SSL* tls_ = nullptr;
    char host_[512];
    uint16_t port_;
};
