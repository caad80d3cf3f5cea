#pragma once
// Engine options: words "-Key=Value" and "-Flag" taken from a text. Keys match ignoring ASCII
// case, a later word replaces an earlier one, and a flag's value is "".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vex {

class Options {
public:
    Options() = default;
    explicit Options(std::string_view text) { Parse(text); }

    // Start-up initialises the process's options with the program name and a second text.
    bool Init(std::string_view name, std::string_view text);
    void Parse(std::string_view text);

    bool Has(std::string_view key) const;
    std::optional<std::string> Get(std::string_view key) const;
    std::string GetText(std::string_view key, std::string_view fallback = {}) const;
    // The value split at the separator; empty pieces are dropped.
    std::vector<std::string> GetList(std::string_view key, char separator) const;
    const std::string& GetName() const { return name_; }

    static Options& Global();

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> entries_;  // folded key, value
};

// True when VEX_FAIL (a comma list) names this failure point; a test seam, off when unset.
bool FailSeam(std::string_view point);

} // namespace Vex
