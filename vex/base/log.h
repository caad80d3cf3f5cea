#pragma once
// The engine log. Each OutputString becomes one line "<pid> <tid> <client>: <text>\n",
// written with a single write(2) to an O_APPEND file, so lines never mix and nothing is lost
// at _exit. The target comes from "-LogFile=" at Init; VEX_LOG_FILE (a path or "stderr")
// overrides it and also covers lines written before Init. Without the override, lines
// written before Init are kept (at most 256) and written out at Init.
#include <atomic>
#include <functional>
#include <string_view>

namespace Vex {

class LogClient {
public:
    explicit LogClient(const char* name) : name_(name) {}
    void OutputString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it is (never as a format).
    void OutputText(std::string_view text);
    const char* Name() const { return name_; }
    std::atomic<int>& Level() { return level_; }

private:
    const char* name_;
    std::atomic<int> level_{0};
};

class Log {
public:
    // A process-wide client of that name; usable before main.
    static LogClient& GetClient(const char* name);
    // Takes the target from "-LogFile=<path>" in the option text.
    static void Init(std::string_view optionText);
    // Test hook: every line (without its newline) is also handed to the sink. Pass an empty
    // function to remove it.
    static void SetTestSink(std::function<void(std::string_view)> sink);
};

} // namespace Vex
