#pragma once
// Failures of the file layer on demand, for tests that must show what a failed move, folder
// creation or whole-file write leaves behind. While an object lives it is the file layer's
// fault hook: a change of a listed kind whose native path (either path of a rename or
// replace) ends with a listed text fails before it touches anything. One object at a time.
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/file_system.h"

namespace Vex::Testing {

class FileFaults {
public:
    FileFaults();
    ~FileFaults();
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // Fails the changes of that kind whose path ends with `pathEnd` ("/" separated; an
    // empty text matches every path). With `onTarget` only the second path of a rename or
    // replace is compared. A rule with a count fails only that many calls.
    void Fail(FileOps::Change change, std::string pathEnd, bool onTarget = false, int count = -1);
    void Clear();
    // How many calls were failed so far.
    int Hits() const;

private:
    static bool Hook(FileOps::Change change, std::string_view from, std::string_view to);
};

} // namespace Vex::Testing
