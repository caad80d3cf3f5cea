#pragma once
// Host name resolution with a bounded wait. Look-ups run on one resolver thread that starts
// on demand, serves the queued requests and ends itself when the queue is empty; a caller
// waits at most 5000 ms and an answer that comes later is dropped. Nothing starts the
// resolver until its enable switch is set by the network start-up.
#include <cstdint>

#include "vex/sys/socket.h"

// Synchronous IPv4 look-up: "localhost" (any case) is 127.0.0.1 without a look-up. The
// address gets family AF_INET, the port in network byte order and zero padding.
bool LookupHost(const char* host, uint16_t port, sockaddr_in& address);

// Queues a request for the resolver thread and waits for its answer at most 5000 ms.
bool ResolveHost(const char* host, uint16_t port, sockaddr_in& address);

// The resolver thread's procedure.
int HostResolverProc();

// Waits for the resolver thread to end and deletes it.
void StopHostResolver();

// The resolver enable switch: while it is off no resolver thread is started.
void SetHostResolverEnabled(bool enabled);
bool IsHostResolverEnabled();

// For tests: the look-up the resolver thread runs (null restores LookupHost), and a view
// of the resolver's state.
using HostLookupFunction = bool (*)(const char* host, uint16_t port, sockaddr_in& address);
void SetHostLookupForTesting(HostLookupFunction lookup);
struct HostResolverSnapshot {
    bool hasThread;
    bool ended;
    int queued;
};
HostResolverSnapshot GetHostResolverSnapshot();
