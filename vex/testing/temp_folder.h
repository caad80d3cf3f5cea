#pragma once
// A fresh empty folder under $TMPDIR (/tmp when unset or empty) for one test, removed with
// everything in it (links are removed, never followed) when the object goes.
#include <string>

namespace Vex::Testing {

class TempFolder {
public:
    explicit TempFolder(const char* prefix = "korval-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The folder joined with a relative name by "/".
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

} // namespace Vex::Testing
