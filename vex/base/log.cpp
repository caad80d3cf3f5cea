/*
 * Builds each log line, then under one process-wide lock hands it to the test sink and either
 * queues or writes it. The first output or Init, whichever comes first, reads the environment
 * override once under that lock. Until a target is settled, lines wait in a bounded queue that
 * Init flushes in order. State and clients are never destroyed, so logging still works during
 * static destruction.
 */
#include "vex/base/log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "vex/base/string.h"

namespace Vex {

namespace {

struct LogState {
    std::mutex lock;
    bool envChecked = false;
    bool initialised = false;
    int fd = -1;
    std::deque<std::string> pending;  // lines before Init, bounded
    std::function<void(std::string_view)> sink;
    std::map<std::string, LogClient*> clients;
};

LogState& State() {
    static LogState* state = new LogState;  // never destroyed
    return *state;
}

int OpenTarget(const char* path) {
    if (std::strcmp(path, "stderr") == 0) return STDERR_FILENO;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Continues after a partial write; an error or a zero return drops the rest of the line.
void WriteAll(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Caller holds the lock.
void CheckEnvironment(LogState& s) {
    if (s.envChecked) return;
    s.envChecked = true;
    // An empty variable counts as unset, so Init may still choose the target.
    if (const char* env = std::getenv("VEX_LOG_FILE"); env && *env) {
        s.fd = OpenTarget(env);
        s.initialised = true;  // the override wins over "-LogFile="
    }
}

} // namespace

void LogClient::OutputString(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String text = String::FormatV(fmt, args);
    va_end(args);
    OutputText(text);
}

void LogClient::OutputText(std::string_view text) {
    String line = String::Format("%d %ld %s: ", static_cast<int>(getpid()),
                                 static_cast<long>(syscall(SYS_gettid)), name_);
    line.append(text.data(), text.size());
    if (line.empty() || line.back() != '\n') line.push_back('\n');

    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    CheckEnvironment(s);
    // The sink runs with the lock held, so it must not log or call Log itself: the mutex is not
    // recursive.
    if (s.sink) s.sink(std::string_view(line).substr(0, line.size() - 1));
    if (!s.initialised) {
        // Once 256 lines wait, later ones are dropped, so the earliest survive.
        if (s.pending.size() < 256) s.pending.push_back(line);
        return;
    }
    if (s.fd >= 0) WriteAll(s.fd, line);
}

LogClient& Log::GetClient(const char* name) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.clients.find(name);
    if (it != s.clients.end()) return *it->second;
    // The client keeps the bare pointer, so it gets its own copy of the name and callers may pass
    // a temporary buffer.
    auto* client = new LogClient(strdup(name));  // never destroyed
    s.clients.emplace(name, client);
    return *client;
}

void Log::Init(std::string_view optionText) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    CheckEnvironment(s);
    if (!s.initialised) {
        std::string target;
        const std::string_view key = "-LogFile=";
        size_t pos = optionText.find(key);
        if (pos != std::string_view::npos) {
            size_t start = pos + key.size();
            size_t end = optionText.find(' ', start);
            // For "-LogFile=/tmp/a -x", start is 9 and end is 15, giving the 6 characters
            // "/tmp/a". Without a following space the count is npos, which takes the rest of the
            // text.
            target = std::string(optionText.substr(start, end == std::string_view::npos ? end : end - start));
        }
        if (!target.empty()) s.fd = OpenTarget(target.c_str());
        // Set even without a target or after a failed open: fd then stays negative, and later
        // lines reach only the sink instead of piling up.
        s.initialised = true;
    }
    if (s.fd >= 0) {
        for (const std::string& line : s.pending) WriteAll(s.fd, line);
    }
    s.pending.clear();
}

void Log::SetTestSink(std::function<void(std::string_view)> sink) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = std::move(sink);
}

} // namespace Vex
