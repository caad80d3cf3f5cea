#pragma once
// An nginx serving a folder of files on 127.0.0.1 only, started and stopped by the test or
// benchmark that makes it. The binary is KORVAL_NGINX or /usr/sbin/nginx; Running() is
// false (and the caller skips with a message) when there is none.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/transport/loopback_peer_test_fixture.h"

namespace loopback {

class LoopbackNginx {
public:
    LoopbackNginx() {
        const char* env = std::getenv("KORVAL_NGINX");
        nginx_ = env && *env ? env : "/usr/sbin/nginx";
        if (access(nginx_.c_str(), X_OK) != 0) return;
        char pattern[] = "/tmp/korval-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        // Readable by the worker processes, which may run as another user.
        Run("chmod 755 " + dir_ + " && mkdir -p " + dir_ + "/www " + dir_ + "/logs " + dir_ + "/tmp");
    }
    ~LoopbackNginx() {
        if (running_) Run(nginx_ + " -p " + dir_ + " -c " + dir_ + "/nginx.conf -s stop");
        if (!dir_.empty()) Run("rm -rf " + dir_);
    }
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;

    bool Available() const { return !dir_.empty(); }
    // The served file's path, to be written before Start.
    std::string FilePath(const std::string& name) const { return dir_ + "/www/" + name; }

    bool Start() {
        if (dir_.empty()) return false;
        Run("chmod -R a+rX " + dir_ + "/www");
        port_ = UnusedPort();
        std::ofstream(dir_ + "/nginx.conf")
            << "worker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/logs/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log off; sendfile on; keepalive_timeout 30;\n"
            << "  client_body_temp_path " << dir_ << "/tmp/body; proxy_temp_path " << dir_ << "/tmp/proxy;\n"
            << "  fastcgi_temp_path " << dir_ << "/tmp/fastcgi; uwsgi_temp_path " << dir_ << "/tmp/uwsgi;\n"
            << "  scgi_temp_path " << dir_ << "/tmp/scgi;\n"
            << "  server { listen 127.0.0.1:" << port_ << "; root " << dir_ << "/www; } }\n";
        running_ = Run(nginx_ + " -p " + dir_ + " -c " + dir_ + "/nginx.conf");
        for (int i = 0; running_ && i < 100 && !Listening(); ++i) usleep(20000);
        return running_;
    }

    uint16_t Port() const { return port_; }
    const std::string& Dir() const { return dir_; }

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    bool Listening() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }

    std::string nginx_;
    std::string dir_;
    uint16_t port_ = 0;
    bool running_ = false;
};

} // namespace loopback
