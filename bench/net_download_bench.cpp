// Downloading a 256 MB file over loopback with the HTTP and FTP clients and with curl, side
// by side in one run, from an nginx and a vsftpd on 127.0.0.1 that the benchmark starts and
// stops itself (the binaries are KORVAL_NGINX or /usr/sbin/nginx, KORVAL_VSFTPD or
// /usr/sbin/vsftpd). Without a server or curl its pair is skipped.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/ftp/ftp_connection.h"
#include "net/http/http_connection.h"
#include "net/http/loopback_nginx_test_fixture.h"
#include "net/transport/network_startup.h"
#include "net/transport/tcp_transport.h"

namespace {

constexpr int64_t kFileSize = 256LL * 1024 * 1024;

// Starts nginx on the first call and returns the same server afterwards, or null for good if nginx
// or curl is missing or the start fails. The FTP cases depend on this too, since vsftpd serves the
// folder and the file made here.
loopback::LoopbackNginx* Server() {
    static loopback::LoopbackNginx server;
    static const bool started = [] {
        if (!server.Available() || std::system("curl --version >/dev/null 2>&1") != 0) return false;
        std::ofstream big(server.FilePath("big.bin"), std::ios::binary);
        std::string block(1 << 20, '\0');
        // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 0, 131,
        // 6, 137 and so on.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
        for (int64_t i = 0; i < kFileSize / static_cast<int64_t>(block.size()); ++i) big << block;
        // Closing flushes the stream, so the file is complete before nginx begins to serve it.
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
        // Each download has a new connection, so its set-up is timed, as it is for curl, which
        // starts as a new process every time.
        HTTPConnection c;
        c.SetTransport(new TCPTransport("127.0.0.1", server->Port(), "", 0));
        ParseUrl(("http://127.0.0.1:" + std::to_string(server->Port())).c_str(), c.url);
        HttpSendGet(c, "/big.bin");
        // A download counts only if exactly kFileSize bytes were received, so one that is cut
        // short fails the case.
        if (!HttpReadResponse(c) || !HttpReceiveBody(c, out.c_str()) || c.received != kFileSize) {
            state.SkipWithError("download failed");
            // SkipWithError does not leave the loop by itself. Breaking out instead of returning
            // still reaches StopNetworkForTesting.
            break;
        }
    }
    StopNetworkForTesting();
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
// The pair is compared by wall-clock time because curl works in a child process, whose CPU time is
// not charged to the benchmark. Three iterations move 768 MB.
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

// A vsftpd serving the same 256 MB file to anonymous users, run in the foreground as a
// child of the benchmark and ended by its process id.
class LoopbackVsftpd {
public:
    // Writes the configuration, spawns the server and gives it 0.3 s to begin listening. If the
    // binary cannot be executed the constructor returns early, pid_ stays -1 and Running() is
    // false.
    explicit LoopbackVsftpd(const std::string& folder) : folder_(folder) {
        const char* env = std::getenv("KORVAL_VSFTPD");
        const std::string binary = env && *env ? env : "/usr/sbin/vsftpd";
        if (access(binary.c_str(), X_OK) != 0) return;
        // The process id spreads the ports of benchmarks that run at the same time: id 12345 gives
        // port 32345, with 32346 to 32545 for passive data connections. The highest possible port,
        // 39999 + 200, still fits in 16 bits.
        port_ = static_cast<uint16_t>(20000 + getpid() % 20000);
        std::system(("mkdir -p " + folder_ + "/empty").c_str());
        const std::string conf = folder_ + "/vsftpd.conf";
        // The temporary stream closes at the end of the statement, so these settings are in the
        // file before the next stream appends to it and before the server reads it.
        std::ofstream(conf) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
                            << "\nbackground=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\n"
                            << "anon_root=" << folder_ << "/www\nlocal_enable=NO\n"
                            << "write_enable=NO\npasv_enable=YES\npasv_address=127.0.0.1\n"
                            << "pasv_min_port=" << port_ + 1 << "\npasv_max_port=" << port_ + 200
                            << "\nsecure_chroot_dir=" << folder_ << "/empty\nseccomp_sandbox=NO\n"
                            << "xferlog_enable=NO\n";
        // Anonymous sessions run as the launching user, so they need its name.
        if (const passwd* user = getpwuid(getuid())) std::ofstream(conf, std::ios::app) << "ftp_username=" << user->pw_name << "\n";
        char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(conf.c_str()), nullptr};
        // With background=NO the server stays in the spawned process, so pid_ is the right one to
        // signal later.
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
        usleep(300000);
    }
    ~LoopbackVsftpd() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waits until the server has ended and collects it, so that no zombie process is left.
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0; }
    uint16_t Port() const { return port_; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

LoopbackVsftpd* FtpServer() {
    loopback::LoopbackNginx* files = Server();
    if (files == nullptr) return nullptr;
    // Constructed after the static in Server() and therefore destroyed before it, so vsftpd is
    // stopped while the nginx fixture still exists.
    static LoopbackVsftpd server(files->Dir());
    return server.Running() ? &server : nullptr;
}

void BM_FtpClientDownload(benchmark::State& state) {
    LoopbackVsftpd* server = FtpServer();
    if (server == nullptr) {
        state.SkipWithError("no vsftpd, nginx folder or curl to compare with");
        return;
    }
    StartNetworkForTesting(NetworkSettings{});
    const std::string out = Server()->Dir() + "/ftp-client.bin";
    // Sessions of a server run as the launching user are not confined to its root folder.
    const std::string remote = Server()->Dir() + "/www/big.bin";
    for (auto _ : state) {
        FTPConnection c;
        c.SetTransport(new TCPTransport("127.0.0.1", server->Port(), "", 0));
        if (!FtpLogin(c, "anonymous", "bench@") || !FtpRetrieve(0, remote.c_str(), c, out.c_str()) ||
            c.received != kFileSize) {
            state.SkipWithError(("download failed at the reply: " + std::string(c.replyLine)).c_str());
            break;
        }
    }
    StopNetworkForTesting();
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FtpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlFtpDownload(benchmark::State& state) {
    LoopbackVsftpd* server = FtpServer();
    if (server == nullptr) {
        state.SkipWithError("no vsftpd, nginx folder or curl to compare with");
        return;
    }
    // A path in an ftp URL starts from the login folder, which for anonymous users is anon_root.
    // So /big.bin names the same file that the client case asks for by its full path.
    const std::string command = "curl -s -o " + Server()->Dir() + "/ftp-curl.bin ftp://127.0.0.1:" +
                                std::to_string(server->Port()) + "/big.bin";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CurlFtpDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
