#pragma once
// The engine's OS object. Headless: both render modes select the null display. Init installs
// the fatal-signal handler, ignores SIGPIPE and gathers plug-ins once per process.
// VEX_FAIL=os-init makes Init fail (a test seam).
#include <string>
#include <string_view>

namespace Vex {

class OS {
public:
    OS(std::string_view title, std::string_view optionText);
    bool Init();
    const std::string& GetTitle() const { return title_; }
    const std::string& GetOptionText() const { return optionText_; }
    bool IsNullRender() const { return nullRender_; }

private:
    std::string title_;
    std::string optionText_;
    bool nullRender_ = false;
};

} // namespace Vex
