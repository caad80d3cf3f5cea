// Downloading a 256 MB file over loopback with the HTTP client and with curl, side by side
// in one run, from an nginx on 127.0.0.1 that the benchmark starts and stops itself. The
// nginx binary is KORVAL_NGINX or /usr/sbin/nginx; without it (or curl) the benchmarks are
// skipped with a message.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/http/http_connection.h"
#include "net/transport/network_startup.h"
#include "net/transport/tcp_transport.h"

namespace {

constexpr int64_t kFileSize = 256LL * 1024 * 1024;

uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class LoopbackNginx {
public:
    LoopbackNginx() {
        const char* env = std::getenv("KORVAL_NGINX");
        nginx_ = env && *env ? env : "/usr/sbin/nginx";
        if (access(nginx_.c_str(), X_OK) != 0 || std::system("curl --version >/dev/null 2>&1") != 0) return;
        char pattern[] = "/tmp/korval-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        // Readable by the worker processes, which may run as another user.
        std::system(("chmod 755 " + dir_ + " && mkdir -p " + dir_ + "/www " + dir_ + "/logs " + dir_ + "/tmp").c_str());
        {
            std::ofstream big(dir_ + "/www/big.bin", std::ios::binary);
            std::system(("chmod 644 " + dir_ + "/www/big.bin").c_str());
            std::string block(1 << 20, '\0');
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
            for (int64_t i = 0; i < kFileSize / static_cast<int64_t>(block.size()); ++i) big << block;
        }
        port_ = FreeLoopbackPort();
        std::ofstream(dir_ + "/nginx.conf")
            << "worker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/logs/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log off; sendfile on; keepalive_timeout 30;\n"
            << "  client_body_temp_path " << dir_ << "/tmp/body; proxy_temp_path " << dir_ << "/tmp/proxy;\n"
            << "  fastcgi_temp_path " << dir_ << "/tmp/fastcgi; uwsgi_temp_path " << dir_ << "/tmp/uwsgi;\n"
            << "  scgi_temp_path " << dir_ << "/tmp/scgi;\n"
            << "  server { listen 127.0.0.1:" << port_ << "; root " << dir_ << "/www; } }\n";
        running_ = std::system((nginx_ + " -p " + dir_ + " -c " + dir_ + "/nginx.conf").c_str()) == 0;
        usleep(200000);
    }
    ~LoopbackNginx() {
        if (running_) std::system((nginx_ + " -p " + dir_ + " -c " + dir_ + "/nginx.conf -s stop").c_str());
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    }
    bool Running() const { return running_; }
    uint16_t Port() const { return port_; }
    const std::string& Dir() const { return dir_; }

private:
    std::string nginx_;
    std::string dir_;
    uint16_t port_ = 0;
    bool running_ = false;
};

LoopbackNginx& Server() {
    static LoopbackNginx server;
    return server;
}

void BM_HttpClientDownload(benchmark::State& state) {
    LoopbackNginx& server = Server();
    if (!server.Running()) {
        state.SkipWithError("no nginx or curl to compare with");
        return;
    }
    StartNetworkForTesting(NetworkSettings{});
    const std::string out = server.Dir() + "/client.bin";
    for (auto _ : state) {
        HTTPConnection c;
        c.SetTransport(new TCPTransport("127.0.0.1", server.Port(), "", 0));
        ParseUrl(("http://127.0.0.1:" + std::to_string(server.Port())).c_str(), c.url);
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
    LoopbackNginx& server = Server();
    if (!server.Running()) {
        state.SkipWithError("no nginx or curl to compare with");
        return;
    }
    const std::string command = "curl -s -o " + server.Dir() + "/curl.bin http://127.0.0.1:" +
                                std::to_string(server.Port()) + "/big.bin";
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
