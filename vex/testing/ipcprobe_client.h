#pragma once
// Drives a helper process (ipcprobe, ownerprobe) through pipes: one command line in, one
// answer line out. Multi-process tests use it to run real processes against one set of
// shared objects, with handshakes in place of sleeps.
#include <sys/types.h>

#include <string>
#include <vector>

namespace Vex {
namespace Testing {

// The folder of the built helper executables.
std::string HelperPath(const std::string& name);

class ProbeProcess {
public:
    // Starts program with args (argv[0] is the program) and extra "NAME=value" entries added
    // to the environment. The child's stdin and stdout are pipes; stderr is inherited.
    ProbeProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment = {});
    // Closes the child's input and waits (at most 10 s) for it to end, then SIGKILLs it when
    // it still runs, and reaps it.
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    void Send(const std::string& line);
    // The next answer line, or "<timeout>" / "<eof>" (20 s unless given).
    std::string ReadLine(int timeoutMs = 20000);
    std::string Ask(const std::string& line, int timeoutMs = 20000) {
        Send(line);
        return ReadLine(timeoutMs);
    }
    // True when an answer line is ready within timeoutMs (0: now).
    bool HasLine(int timeoutMs = 0);

    // Sends a signal without reaping: a killed child stays a zombie until Wait.
    void Kill(int signal);
    // Returns once the child has ended, leaving it unreaped.
    void WaitEnded();
    void CloseInput();
    // Reaps the child; its wait status, or -1.
    int Wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1;   // the child's stdin
    int out_ = -1;  // the child's stdout
    std::string buffer_;
};

} // namespace Testing
} // namespace Vex
