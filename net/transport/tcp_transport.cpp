/*
 * Connects in the constructor and leaves the outcome in the error code, then passes reads and
 * writes straight to the socket.
 */
#include "net/transport/tcp_transport.h"

#include "net/transport/open_socket.h"
#include "net/transport/recorded_endpoint.h"
#include "vex/sys/socket.h"

TCPTransport::TCPTransport(const char* host, uint16_t port, const char* proxyHost,
                           uint16_t proxyPort) {
    RecordEndpoint(host_, port_, host, port, proxyHost, proxyPort);
    int32_t error = kNetErrorNone;
    socket_.store(OpenSocket(port, proxyPort, proxyHost, host, error));
    error_.store(error);
}

TCPTransport::~TCPTransport() {
    // After Close the number sits in retired_ and socket_ holds -1; without Close it is the other
    // way round.
    Vex::Net::CloseSocket(socket_.exchange(-1));
    Vex::Net::CloseSocket(retired_.exchange(-1));
}

int TCPTransport::Read(void* buffer, int length) {
    const int n = Vex::Net::Recv(socket_.load(), buffer, length);
    if (n < 0) {
        int32_t none = kNetErrorNone;
        error_.compare_exchange_strong(none, kNetErrorRead);
    }
    return n;
}

int TCPTransport::Peek(void* buffer, int length) {
    return Vex::Net::Recv(socket_.load(), buffer, length, MSG_PEEK);
}

int TCPTransport::Write(const void* buffer, int length) {
    return Vex::Net::Send(socket_.load(), buffer, length);
}

void TCPTransport::Close() {
    // Stored before the shutdown, so a reader woken by it finds code 5 and the compare-exchange in
    // Read leaves that in place.
    error_.store(kNetErrorClosed);
    // Shut down, not closed: a reader on another thread returns at once, and the number is
    // released only when the transport goes, so that reader never reads another file.
    const int32_t s = socket_.exchange(-1);
    Vex::Net::ShutdownSocket(s);
    // A second Close gets -1 and must not overwrite the number kept for the destructor.
    if (s >= 0) retired_.store(s);
}

NetTransport* TCPTransport::OpenDataConnection(uint16_t port) {
    // The caller owns the result, which may have failed to connect; its error code tells.
    return new TCPTransport(host_, port, nullptr, 0);
}

bool TCPTransport::HasData() { return Vex::Net::BytesAvailable(socket_.load()) != 0; }
