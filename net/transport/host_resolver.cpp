#include "net/transport/host_resolver.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>

#include "vex/base/ascii.h"
#include "vex/base/string.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"
#include "vex/base/time.h"

namespace {

constexpr int32_t kResolveWaitMs = 5000;

struct HostResolveRequest {
    Vex::WEvent done{true, false};
    Vex::String host;
    uint16_t port = 0;
    sockaddr_in* address = nullptr;
    bool ok = false;
};

// Process-wide resolver state, guarded by the resolver lock.
struct ResolverState {
    Vex::CriticalSection lock;
    std::deque<HostResolveRequest*> queue;
    std::unique_ptr<Vex::Thread> thread;
    bool ended = false;
};

ResolverState& State() {
    static ResolverState* state = new ResolverState;  // lives until the process ends
    return *state;
}

std::atomic<int> g_enabled{0};
std::atomic<HostLookupFunction> g_lookup{nullptr};

// Joins and deletes a resolver thread that has ended. Called with the lock held.
void ReapEndedThread(ResolverState& s) {
    if (s.ended && s.thread) {
        s.thread->Wait();
        s.thread.reset();
    }
}

} // namespace

bool LookupHost(const char* host, uint16_t port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    if (host != nullptr && Vex::AsciiEqualsNoCase(host, "localhost")) {
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    return Vex::Net::LookupIPv4(host, port, address);
}

bool ResolveHost(const char* host, uint16_t port, sockaddr_in& address) {
    ResolverState& s = State();
    HostResolveRequest request;
    request.host = host ? host : "";
    request.port = port;
    request.address = &address;
    {
        Vex::SingleLock hold(s.lock);
        s.queue.push_back(&request);
        ReapEndedThread(s);
        if (g_enabled.load() != 0 && !s.thread) {
            s.ended = false;
            auto thread = std::make_unique<Vex::Thread>([](Vex::Thread&) { HostResolverProc(); });
            if (thread->Create()) {
                thread->Resume();
                s.thread = std::move(thread);
            }
        }
    }
    request.done.Wait(kResolveWaitMs);
    Vex::SingleLock hold(s.lock);
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (*it == &request) {
            s.queue.erase(it);
            break;
        }
    }
    return request.ok;
}

int HostResolverProc() {
    ResolverState& s = State();
    Vex::SingleLock hold(s.lock);
    while (g_enabled.load() != 0 && !s.queue.empty()) {
        const Vex::String host = s.queue.front()->host;
        const uint16_t port = s.queue.front()->port;
        hold.Unlock();
        sockaddr_in local{};
        const HostLookupFunction lookup = g_lookup.load();
        const bool ok = lookup ? lookup(host.c_str(), port, local) : LookupHost(host.c_str(), port, local);
        hold.Lock();
        // The front request may have given up meanwhile; the answer is only for the request
        // that asked for this host and port.
        if (!s.queue.empty() && s.queue.front()->host == host && s.queue.front()->port == port) {
            HostResolveRequest* request = s.queue.front();
            s.queue.pop_front();
            *request->address = local;
            request->ok = ok;
            request->done.Set();
        }
    }
    s.ended = true;
    return 0;
}

void StopHostResolver() {
    ResolverState& s = State();
    Vex::Thread* thread;
    {
        Vex::SingleLock hold(s.lock);
        thread = s.thread.get();
    }
    if (thread == nullptr) return;
    // The thread needs the lock to finish, so it is waited for outside it. Only a resolve
    // (under the lock) replaces the thread object, and it does so only once it has ended.
    while (true) {
        {
            Vex::SingleLock hold(s.lock);
            if (s.thread.get() != thread) return;
            if (s.ended) {
                s.thread->Wait();
                s.thread.reset();
                return;
            }
        }
        Vex::Time::Delay(1);
    }
}

void SetHostResolverEnabled(bool enabled) { g_enabled.store(enabled ? 1 : 0); }
bool IsHostResolverEnabled() { return g_enabled.load() != 0; }

void SetHostLookupForTesting(HostLookupFunction lookup) { g_lookup.store(lookup); }

HostResolverSnapshot GetHostResolverSnapshot() {
    ResolverState& s = State();
    Vex::SingleLock hold(s.lock);
    return {s.thread != nullptr, s.ended, static_cast<int>(s.queue.size())};
}
