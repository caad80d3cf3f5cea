#pragma once
// The network start-up: the process-wide TLS client context, the broken-pipe setting and
// the resolver enable switch. Nothing in the program runs it; tests of the network code do.
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

struct NetworkSettings {
    // Trusted certificate authorities: a PEM file and/or a hashed folder. When both are
    // empty the system's store is used.
    std::string caFile;
    std::string caFolder;
};

// Creates the TLS client context (peer verification on, TLS 1.2 at least) and switches the
// resolver on. False, with nothing changed, when the context cannot be made or the
// authorities cannot be loaded.
bool StartNetworkForTesting(const NetworkSettings& settings);
// Switches the resolver off, waits for its thread and frees the TLS context.
void StopNetworkForTesting();

// The process-wide TLS client context, null until the start-up has made it.
SSL_CTX* GetTlsClientContext();

// The TLS library's locking hook. The library locks itself since 1.1, so it does nothing.
void OpenSSLLockingCallback(int mode, int n, const char* file, int line);
