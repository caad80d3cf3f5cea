/*
 * Turns option text into a list of lower-cased keys with their values and answers lookups from it.
 * Parse adds to what earlier calls stored; Has, GetText and GetList go through Get, which folds
 * the requested key the same way. Nothing here locks, so a Parse must not overlap with reads on
 * another thread. FailSeam stands apart and reads the environment on each call.
 */
#include "vex/base/options.h"

#include <cstdlib>

#include "vex/base/ascii.h"

namespace Vex {

bool Options::Init(std::string_view name, std::string_view text) {
    name_ = std::string(name);
    Parse(text);
    return true;
}

void Options::Parse(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        std::string_view word = text.substr(pos, end - pos);
        pos = end;
        // Skips plain words, a lone "-" and the empty word left by trailing blanks.
        if (word.size() < 2 || word[0] != '-') continue;
        word.remove_prefix(1);
        // Only the first '=' splits, so "-Path=a=b" stores key "path" with value "a=b".
        const size_t eq = word.find('=');
        std::string key = AsciiLowered(word.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : std::string(word.substr(eq + 1));
        bool replaced = false;
        for (auto& e : entries_) {
            if (e.first == key) {
                e.second = value;
                replaced = true;
            }
        }
        if (!replaced) entries_.emplace_back(std::move(key), std::move(value));
    }
}

bool Options::Has(std::string_view key) const { return Get(key).has_value(); }

std::optional<std::string> Options::Get(std::string_view key) const {
    const std::string folded = AsciiLowered(key);
    for (const auto& e : entries_) {
        if (e.first == folded) return e.second;
    }
    return std::nullopt;
}

std::string Options::GetText(std::string_view key, std::string_view fallback) const {
    auto v = Get(key);
    return v ? *v : std::string(fallback);
}

std::vector<std::string> Options::GetList(std::string_view key, char separator) const {
    std::vector<std::string> out;
    auto v = Get(key);
    if (!v) return out;
    size_t pos = 0;
    while (pos <= v->size()) {
        size_t end = v->find(separator, pos);
        if (end == std::string::npos) end = v->size();
        // For "a,,b" split at ',' the middle piece has end == pos == 2 and is dropped.
        if (end > pos) out.push_back(v->substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

Options& Options::Global() {
    // Allocated once and not freed, so it stays usable while static objects are being destroyed.
    static Options* options = new Options;
    return *options;
}

bool FailSeam(std::string_view point) {
    const char* env = std::getenv("VEX_FAIL");
    if (!env) return false;
    std::string_view list(env);
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        // Whole pieces are compared, case included, so "load" does not match "loader".
        if (list.substr(pos, end - pos) == point) return true;
        pos = end + 1;
    }
    return false;
}

} // namespace Vex
