#pragma once
// A throw-away content root for black-box tests: a temporary folder with the program under
// test in its "bin" folder, run there with chosen words, folder and environment.
#include <string>
#include <utility>
#include <vector>

namespace Vex::Testing {

struct RunResult {
    std::string out;    // standard output, byte for byte
    std::string err;    // error output, byte for byte
    int status = -1;    // the exit status a caller sees (the program's value & 0xFF), or -1
    int signal = 0;     // the signal that ended the program, or 0
    bool timedOut = false;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class ContentRoot {
public:
    // Makes an empty temporary root with a "bin" folder; removed again by the destructor.
    ContentRoot();
    ~ContentRoot();
    ContentRoot(const ContentRoot&) = delete;
    ContentRoot& operator=(const ContentRoot&) = delete;

    // Puts the program at "bin/<name>": a hard link, or a copy when the root is on another
    // file system. Never a symbolic link, which would resolve back to the original's folder.
    void InstallProgram(const std::string& program, const std::string& name);
    // Copies a folder tree to `relative` inside the root.
    void CopyFolder(const std::string& source, const std::string& relative);

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    void WriteFile(const std::string& relative, const std::string& bytes) const;   // makes parents
    std::string ReadFile(const std::string& relative) const;                       // empty when absent
    bool Exists(const std::string& relative) const;
    void Remove(const std::string& relative) const;                                // a file or a tree

    // Runs the installed program with `words` after its own path, in `folder` (the root when
    // empty), with standard input at end of file. The environment is the test's own plus
    // VEX_LOG_FILE=<root>/log.txt and VEX_RANDOM_SEED=1, then `extra`.
    RunResult Run(const std::vector<std::string>& words, const std::string& folder = std::string(),
                  const Environment& extra = {}) const;

    // The time a run may take before it is killed and reported as timed out.
    int timeoutMs = 60000;

private:
    std::string root_;
    std::string program_;
};

} // namespace Vex::Testing
