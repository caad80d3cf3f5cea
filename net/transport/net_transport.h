#pragma once
// The abstract byte stream under the protocol connections. Operations report small integer
// results and never throw; the error code tells why a transport is not usable.
#include <atomic>
#include <cstdint>

// Transport error codes.
enum NetTransportError : int32_t {
    kNetErrorNone = 0,
    kNetErrorProxy = 1,    // the proxy cannot be reached or its tunnel failed
    kNetErrorConnect = 2,  // the connection or the TLS handshake failed
    kNetErrorClosed = 5,   // closed by Close
    kNetErrorRead = 7,     // a TCP read failed
};

class NetTransport {
public:
    NetTransport() = default;
    NetTransport(const NetTransport&) = delete;
    NetTransport& operator=(const NetTransport&) = delete;

    // Bytes received, 0 when the peer closed, negative on failure.
    virtual int Read(void* buffer, int length) = 0;
    // As Read, leaving the bytes in the stream.
    virtual int Peek(void* buffer, int length) = 0;
    // Bytes sent, negative on failure.
    virtual int Write(const void* buffer, int length) = 0;
    // Shuts the socket down and records error 5; later calls find no socket. Another thread
    // blocked in Read returns; the socket itself is closed when the transport is destroyed.
    virtual void Close() = 0;
    // A new transport to the same host on another port, or null.
    virtual NetTransport* OpenDataConnection(uint16_t port) = 0;
    virtual ~NetTransport() = default;
    // Whether bytes wait to be read.
    virtual bool HasData() { return true; }

    int32_t GetError() const { return error_.load(); }
    int32_t GetSocket() const { return socket_.load(); }

protected:
    // Written by the thread that uses the transport and by one that closes it.
    std::atomic<int32_t> error_{kNetErrorNone};
    std::atomic<int32_t> socket_{-1};
    // A socket that Close shut down: kept open until the transport is destroyed, so a reader
    // still returning from it never reads a file that took its number.
    std::atomic<int32_t> retired_{-1};
};
