/*
 * Builds a temporary folder tree, puts a program in it and runs that program as a child process
 * with its output captured. Install the program first, since a run needs the path stored then; the
 * other file helpers work on paths below the same root and can be used before or after a run. A
 * run prepares arguments and environment, forks, reads both output pipes until they end or the
 * deadline passes, and then reaps the child. Setup problems in the parent throw, while those in
 * the child show up as an exit status.
 */
#include "vex/testing/content_root.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace Vex::Testing {

namespace fs = std::filesystem;

ContentRoot::ContentRoot() {
    // A TMPDIR that is set but empty counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/content-root-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
    // own terminating zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    // The canonical form, since the program sees its own path with links resolved.
    root_ = fs::canonical(buffer.data()).string();
    fs::create_directory(root_ + "/bin");
}

ContentRoot::~ContentRoot() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);   // does not follow symbolic links
}

void ContentRoot::InstallProgram(const std::string& program, const std::string& name) {
    program_ = Path("bin/" + name);
    // Whatever the reason a link fails, the copy below is tried; its mode is then set to
    // rwxr-xr-x, whatever the source had.
    if (::link(program.c_str(), program_.c_str()) == 0) return;
    fs::copy_file(program, program_, fs::copy_options::overwrite_existing);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

void ContentRoot::CopyFolder(const std::string& source, const std::string& relative) {
    fs::create_directories(Path(relative));
    fs::copy(source, Path(relative), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void ContentRoot::WriteFile(const std::string& relative, const std::string& bytes) const {
    fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ContentRoot::ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ContentRoot::Exists(const std::string& relative) const {
    // lstat looks at the link itself, so a symbolic link whose target is gone still exists here.
    struct stat info;
    return ::lstat(Path(relative).c_str(), &info) == 0;
}

void ContentRoot::Remove(const std::string& relative) const {
    std::error_code ignored;
    fs::remove_all(Path(relative), ignored);
}

RunResult ContentRoot::Run(const std::vector<std::string>& words, const std::string& folder,
                           const Environment& extra) const {
    if (program_.empty()) throw std::logic_error("ContentRoot::Run before InstallProgram");

    // Everything the child needs is built before the fork: after it only system calls run.
    std::vector<std::string> argStore;
    argStore.push_back(program_);
    argStore.insert(argStore.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // Pointers are taken once argStore is complete, because a later push_back could move the
    // strings and leave argv dangling. envStore and envp follow the same order.
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    Environment settings = {{"VEX_LOG_FILE", Path("log.txt")}, {"VEX_RANDOM_SEED", "1"}};
    settings.insert(settings.end(), extra.begin(), extra.end());
    std::vector<std::string> envStore;
    // Inherited entries whose name is in settings are dropped, so the old value cannot hide the
    // new one: an inherited VEX_RANDOM_SEED=7 is left out and VEX_RANDOM_SEED=1 is appended below.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& s : settings) replaced = replaced || s.first == key;
        if (!replaced) envStore.push_back(entry);
    }
    for (const auto& s : settings) envStore.push_back(s.first + "=" + s.second);
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string cwd = folder.empty() ? root_ : folder;

    int outPipe[2], errPipe[2];
    // Close-on-exec removes the child's original pipe ends at execve; the copies dup2 makes on 1
    // and 2 do not carry the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int input = ::open("/dev/null", O_RDONLY);
        // Exit status 126 means the child could not be set up, 127 that execve failed. _exit skips
        // the exit handlers and stdio buffers inherited from the parent.
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outPipe[1], 1) < 0 || ::dup2(errPipe[1], 2) < 0) _exit(126);
        if (input > 2) ::close(input);
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    RunResult result;
    // The parent's write ends are closed by now, so a read of 0 means that no process holds the
    // other end any more. Both pipes are polled together, since draining one first could leave the
    // child blocked on the other when it is full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // One fixed deadline covers the whole reading loop, so a child that keeps printing does not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is read as well, as output may still be buffered in the pipe; the end
            // shows as a read of 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Pipes are still open here only when the loop was left early, by the deadline or a poll
    // error.
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // An exit sets status and leaves signal at 0; a death by signal sets signal and leaves status
    // at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

} // namespace Vex::Testing
