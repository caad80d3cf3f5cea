#pragma once
// A plain TCP byte stream, connected directly or through a proxy tunnel when constructed.
#include "net/transport/net_transport.h"

class TCPTransport : public NetTransport {
public:
    // Connects at once; the outcome is the error code (0 = usable).
    TCPTransport(const char* host, uint16_t port, const char* proxyHost, uint16_t proxyPort);
    ~TCPTransport() override;

    // A failed receive records error 7 unless an error code is already set.
    int Read(void* buffer, int length) override;
    int Peek(void* buffer, int length) override;
    int Write(const void* buffer, int length) override;
    void Close() override;
    // A TCP transport to the recorded host on the given port, without proxy.
    NetTransport* OpenDataConnection(uint16_t port) override;
    // True when the socket has bytes waiting.
    bool HasData() override;

    // The address actually connected to: the proxy's when one is used, else the target's.
    const char* GetHost() const { return host_; }
    uint16_t GetPort() const { return port_; }

private:
    char host_[512];
    uint16_t port_;
};
