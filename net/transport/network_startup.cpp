/*
 * Keeps one TLS client context for the process in an atomic pointer that start fills and stop
 * empties, each switching the resolver to match. Callers get the bare pointer without a reference,
 * but SSL_new takes its own, so a TLS handle made earlier survives the stop.
 */
#include "net/transport/network_startup.h"

#include <openssl/ssl.h>

#include <atomic>

#include "net/transport/host_resolver.h"
#include "vex/sys/socket.h"

namespace {
std::atomic<SSL_CTX*> g_context{nullptr};
}

bool StartNetworkForTesting(const NetworkSettings& settings) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return false;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    bool loaded;
    if (settings.caFile.empty() && settings.caFolder.empty()) {
        loaded = SSL_CTX_set_default_verify_paths(context) == 1;
    } else {
        loaded = SSL_CTX_load_verify_locations(
                     context, settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
                     settings.caFolder.empty() ? nullptr : settings.caFolder.c_str()) == 1;
    }
    if (!loaded) {
        SSL_CTX_free(context);
        return false;
    }
    Vex::Net::IgnoreBrokenPipe();
    // The context is fully configured before the exchange, so a reader of the pointer never sees a
    // half-made one. A repeated start frees the context it replaces.
    if (SSL_CTX* old = g_context.exchange(context)) SSL_CTX_free(old);
    SetHostResolverEnabled(true);
    return true;
}

void StopNetworkForTesting() {
    SetHostResolverEnabled(false);
    StopHostResolver();
    if (SSL_CTX* old = g_context.exchange(nullptr)) SSL_CTX_free(old);
}

SSL_CTX* GetTlsClientContext() { return g_context.load(); }

void OpenSSLLockingCallback(int, int, const char*, int) {}
