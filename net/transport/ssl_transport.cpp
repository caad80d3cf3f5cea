#include "net/transport/ssl_transport.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/transport/network_startup.h"
#include "net/transport/open_socket.h"
#include "net/transport/recorded_endpoint.h"
#include "vex/sys/socket.h"

namespace {

// Tells the TLS handle which name the peer's certificate must carry: the target host, never
// the proxy. An IPv4 literal is matched against the certificate's addresses and sends no
// server name.
bool SetExpectedPeer(SSL* tls, const char* host) {
    if (host == nullptr || *host == '\0') return false;
    if (Vex::Net::IsIPv4Literal(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host) == 1;
    return SSL_set_tlsext_host_name(tls, host) == 1 && SSL_set1_host(tls, host) == 1;
}

// A TLS read result as the transport reports it: bytes, 0 for the peer's orderly close,
// -1 otherwise.
int ReadResult(SSL* tls, int r) {
    if (r > 0) return r;
    return SSL_get_error(tls, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

} // namespace

SSLTransport::SSLTransport(const char* host, uint16_t port, const char* proxyHost,
                           uint16_t proxyPort) {
    RecordEndpoint(host_, port_, host, port, proxyHost, proxyPort);
    int32_t error = kNetErrorNone;
    const int32_t s = OpenSocket(port, proxyPort, proxyHost, host, error);
    socket_.store(s);
    error_.store(error);
    if (s < 0) return;
    SSL_CTX* context = GetTlsClientContext();
    tls_ = context ? SSL_new(context) : nullptr;
    if (tls_ == nullptr || !SetExpectedPeer(tls_, host) || SSL_set_fd(tls_, s) != 1 ||
        SSL_connect(tls_) != 1) {
        error_.store(kNetErrorConnect);
    }
}

SSLTransport::~SSLTransport() {
    const int32_t s = socket_.exchange(-1);
    if (tls_ != nullptr) {
        // The close notice goes out only on a healthy connection: after Close the socket is
        // shut down and a reader may still be returning from it.
        if (s >= 0 && error_.load() == kNetErrorNone) SSL_shutdown(tls_);
        SSL_free(tls_);
    }
    Vex::Net::CloseSocket(s);
    Vex::Net::CloseSocket(retired_.exchange(-1));
}

int SSLTransport::Read(void* buffer, int length) {
    if (tls_ == nullptr) return -1;
    return ReadResult(tls_, SSL_read(tls_, buffer, length));
}

int SSLTransport::Peek(void* buffer, int length) {
    if (tls_ == nullptr) return -1;
    return ReadResult(tls_, SSL_peek(tls_, buffer, length));
}

int SSLTransport::Write(const void* buffer, int length) {
    if (tls_ == nullptr) return -1;
    const int r = SSL_write(tls_, buffer, length);
    return r > 0 ? r : -1;
}

void SSLTransport::Close() {
    error_.store(kNetErrorClosed);
    // Shut down, not closed: a reader on another thread returns at once, and the number is
    // released only when the transport goes, so that reader never reads another file.
    const int32_t s = socket_.exchange(-1);
    Vex::Net::ShutdownSocket(s);
    if (s >= 0) retired_.store(s);
}
