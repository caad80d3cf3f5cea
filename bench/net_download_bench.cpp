// Downloading a 256 MB file over loopback with the HTTP client and with curl, side by side
// in one run, from an nginx on 127.0.0.1 that the benchmark starts and stops itself (the
// binary is KORVAL_NGINX or /usr/sbin/nginx). Without nginx or curl both are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/http/http_connection.h"
#include "net/http/loopback_nginx_test_fixture.h"
#include "net/transport/network_startup.h"
#include "net/transport/tcp_transport.h"

namespace {

constexpr int64_t kFileSize = 256LL * 1024 * 1024;

loopback::LoopbackNginx* Server() {
    static loopback::LoopbackNginx server;
    static const bool started = [] {
        if (!server.Available() || std::system("curl --version >/dev/null 2>&1") != 0) return false;
        std::ofstream big(server.FilePath("big.bin"), std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
        for (int64_t i = 0; i < kFileSize / static_cast<int64_t>(block.size()); ++i) big << block;
        big.close();
        return server.Start();
    }();
    return started ? &server : nullptr;
}

void BM_HttpClientDownload(benchmark::State& state) {
    loopback::LoopbackNginx* server = Server();
    if (server == nullptr) {
        state.SkipWithError("no nginx or curl to compare with");
        return;
    }
    StartNetworkForTesting(NetworkSettings{});
    const std::string out = server->Dir() + "/client.bin";
    for (auto _ : state) {
        HTTPConnection c;
        c.SetTransport(new TCPTransport("127.0.0.1", server->Port(), "", 0));
        ParseUrl(("http://127.0.0.1:" + std::to_string(server->Port())).c_str(), c.url);
        HttpSendGet(c, "/big.bin");
        if (!HttpReadResponse(c) || !HttpReceiveBody(c, out.c_str()) || c.received != kFileSize) {
            state.SkipWithError("download failed");
            break;
        }
    }
    StopNetworkForTesting();
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_HttpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlDownload(benchmark::State& state) {
    loopback::LoopbackNginx* server = Server();
    if (server == nullptr) {
        state.SkipWithError("no nginx or curl to compare with");
        return;
    }
    const std::string command = "curl -s -o " + server->Dir() + "/curl.bin http://127.0.0.1:" +
                                std::to_string(server->Port()) + "/big.bin";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
