/*
 * Creates a folder on construction and prunes it on destruction; if creation fails the constructor
 * throws, and no destructor runs.
 */
#include "vex/testing/temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "vex/base/file_system.h"

namespace Vex::Testing {

TempFolder::TempFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = buffer.data();
}

TempFolder::~TempFolder() { Vex::FileOps::Prune(path_); }

} // namespace Vex::Testing
