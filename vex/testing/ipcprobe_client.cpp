/*
 * Starts a helper with pipes on its standard input and output and exchanges lines with it. Sending
 * writes straight to the pipe, while received bytes gather in a buffer from which whole lines are
 * taken. A descriptor of -1 marks a closed side, and the reaped flag keeps the process id from
 * being used after the child was collected. The destructor goes through the same steps: close
 * input, drain output, kill, reap.
 */
#include "vex/testing/ipcprobe_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vex/base/time.h"

extern char** environ;

namespace Vex {
namespace Testing {

std::string HelperPath(const std::string& name) {
    // The helpers are built beside the test executables, at the top of the build tree.
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. If it
    // fails, the folder is "." and the result is "./" plus the name.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/" + name;
}

ProbeProcess::ProbeProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment) {
    ::signal(SIGPIPE, SIG_IGN);  // a dead child must not end the test on the next Send
    int toChild[2], fromChild[2];
    // Close-on-exec also keeps these ends out of helpers started later. One that inherited the
    // write end would hold this child's input open after CloseInput.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        // A failed start leaves pid_ and both descriptors at -1: Started is false, Send does
        // nothing and ReadLine gives "<eof>".
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    std::vector<std::string> argStore = args;
    // args is the complete argument list including argv[0]; the program path stands in only when
    // it is empty.
    if (argStore.empty()) argStore.push_back(program);
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) {
            // Compares the name together with its "=", so an extra "A=1" replaces "A=0" but not
            // "AB=0". Each extra must contain a "=".
            if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
        }
        if (!replaced) envStore.push_back(entry);
    }
    for (const std::string& extra : extraEnvironment) envStore.push_back(extra);
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
}

ProbeProcess::~ProbeProcess() {
    // End of input lets a helper leave its objects in order; give it a while to do so.
    CloseInput();
    const int64_t end = Vex::Time::Ms() + 10000;
    while (out_ >= 0 && Vex::Time::Ms() < end) {
        // HasLine returns at once while a line is buffered, so the text is discarded to make it
        // read on. Draining also keeps a helper from blocking on a full pipe before it can exit.
        buffer_.clear();
        HasLine(static_cast<int>(end - Vex::Time::Ms()));
    }
    // An unreaped child keeps its process id even after it ended, so the signal cannot reach a
    // stranger.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    if (out_ >= 0) ::close(out_);
}

void ProbeProcess::Send(const std::string& line) {
    if (in_ < 0) return;
    std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take just part of the text, so the rest is written in further rounds. With
    // SIGPIPE ignored, a dead child makes write fail and the line is dropped silently.
    while (done < text.size()) {
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool ProbeProcess::HasLine(int timeoutMs) {
    const int64_t end = Vex::Time::Ms() + timeoutMs;
    for (;;) {
        // Buffered lines are looked for before the descriptor, so answers received ahead of the
        // end can still be read after it.
        if (buffer_.find('\n') != std::string::npos) return true;
        if (out_ < 0) return false;
        int64_t left = end - Vex::Time::Ms();
        // With no time left poll still runs once without waiting, which is how a timeout of 0
        // picks up output that is already there.
        if (left < 0) left = 0;
        pollfd p{out_, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        char chunk[512];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// After a timeout a partly received line stays in the buffer, and a later call can complete it.
// Text without a newline at the end of output is not returned.
std::string ProbeProcess::ReadLine(int timeoutMs) {
    bool eofBefore = out_ < 0;
    if (!HasLine(timeoutMs)) return (out_ < 0 || eofBefore) ? "<eof>" : "<timeout>";
    size_t end = buffer_.find('\n');
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

void ProbeProcess::Kill(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

void ProbeProcess::WaitEnded() {
    if (pid_ <= 0 || reaped_) return;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

void ProbeProcess::CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

int ProbeProcess::Wait() {
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    // Set even when waitpid fails, so a second Wait returns -1 and Kill stops signalling an id the
    // system may have given to another process.
    reaped_ = true;
    return rc == pid_ ? status : -1;
}

} // namespace Testing
} // namespace Vex
