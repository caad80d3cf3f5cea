// Reading the configuration text into its item tree.
#include "vex/base/config.h"

#include <charconv>
#include <cmath>

#include "vex/base/file.h"
#include "vex/base/log.h"

namespace Vex {

namespace {

// Succeeds only when the number takes up the whole text, and leaves out untouched otherwise.
// from_chars accepts no leading plus sign, so that is skipped first; it does accept "inf" and
// "nan", which the isfinite test turns away.
bool ReadFloat(std::string_view text, float& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// The characters excluded here are those ParseText handles before it scans a bare word. The two
// sets must stay equal: a character missing from both would give an empty word and a loop that
// never advances.
bool IsWordChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v' && c != '{' && c != '}' &&
           c != '"' && c != '#';
}

} // namespace

ConfigData::ConfigData(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}

ConfigData* ConfigData::AddChild(std::string name, std::string value) {
    auto child = std::make_unique<ConfigData>(std::move(name), std::move(value));
    child->parent_ = this;
    // The child's place in the list, taken before it is appended. Children are only ever added at
    // the end, so it stays correct and GetNextSibling can start right after it.
    child->index_ = children_.size();
    children_.push_back(std::move(child));
    // The child lives on the heap, so this pointer survives later growth of the vector; ParseText
    // keeps such pointers while it fills blocks.
    return children_.back().get();
}

const ConfigData* ConfigData::GetChild(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child.get();
    }
    return nullptr;
}

const ConfigData* ConfigData::GetNextSibling() const {
    if (!parent_) return nullptr;
    const auto& siblings = parent_->children_;
    for (size_t i = index_ + 1; i < siblings.size(); ++i) {
        if (siblings[i]->name_ == name_) return siblings[i].get();
    }
    return nullptr;
}

// An empty value counts as no value, so an item written with "" also gives the fallback.
std::string ConfigData::GetText(std::string_view fallback) const {
    return value_.empty() ? std::string(fallback) : value_;
}

int32_t ConfigData::GetInt(int32_t fallback) const {
    const char* first = value_.data();
    const char* last = first + value_.size();
    if (first != last && *first == '+') ++first;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // "4x" stops before the end and 99999999999 does not fit in 32 bits; both give the fallback.
    return value_.empty() || error != std::errc() || end != last ? fallback : value;
}

float ConfigData::GetFloat(float fallback) const {
    float value = 0.0f;
    return ReadFloat(value_, value) ? value : fallback;
}

Vector3 ConfigData::GetVector(const Vector3& fallback) const {
    float parts[3];
    std::string_view rest = value_;
    for (int i = 0; i < 3; ++i) {
        // The third part takes all that remains, so "1,2,3,4" leaves "3,4", which ReadFloat
        // refuses.
        const size_t comma = i < 2 ? rest.find(',') : std::string_view::npos;
        if (i < 2 && comma == std::string_view::npos) return fallback;
        if (!ReadFloat(rest.substr(0, comma), parts[i])) return fallback;
        if (i < 2) rest.remove_prefix(comma + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

std::string ConfigData::GetChildText(std::string_view name, std::string_view fallback) const {
    const ConfigData* child = GetChild(name);
    return child ? child->GetText(fallback) : std::string(fallback);
}

int32_t ConfigData::GetChildInt(std::string_view name, int32_t fallback) const {
    const ConfigData* child = GetChild(name);
    return child ? child->GetInt(fallback) : fallback;
}

float ConfigData::GetChildFloat(std::string_view name, float fallback) const {
    const ConfigData* child = GetChild(name);
    return child ? child->GetFloat(fallback) : fallback;
}

// Records and logs the line and returns the code, so that the parser can leave with a single
// return statement.
int32_t ConfigParser::Fail(uint32_t line) {
    errorLine_ = line;
    Log::GetClient("Config").OutputString("syntax error in line %u", line);
    return kSyntaxError;
}

int32_t ConfigParser::ParseFile(const std::string& path) {
    File file;
    if (file.Open(path.c_str(), 0) != 0) return kCannotOpen;
    const int64_t size = file.Size();
    // The limit also keeps the size within the int32_t that Read takes.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxTextBytes) return kCannotOpen;
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && file.Read(text.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size)) return kCannotOpen;
    return ParseText(text);
}

int32_t ConfigParser::ParseText(std::string_view text) {
    // Each parse starts a new tree, so items obtained from an earlier one are gone. After a
    // failure the root holds whatever was read up to that point.
    root_ = std::make_unique<ConfigData>();
    version_ = 0.0f;
    errorLine_ = 0;
    if (text.size() > kMaxTextBytes) return Fail(1);

    // The root stays at the bottom and is never popped, so a size of 1 means that no block is
    // open.
    std::vector<ConfigData*> open{root_.get()};  // the blocks being filled, innermost last
    ConfigData* last = nullptr;                   // the item a "{" would open
    // Cleared at each newline, unlike last, which is why a value must share the name's line while
    // a "{" may come later.
    ConfigData* awaitingValue = nullptr;          // an item whose value may still follow on its line
    uint32_t line = 1;
    size_t lineStart = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            // A comment, word or quoted text is passed in one step, so the check at the start of a
            // token can miss its length. The line is therefore measured again here, and after the
            // loop for a last line without a newline.
            if (i - lineStart > kMaxLineBytes) return Fail(line);
            ++line;
            lineStart = ++i;
            awaitingValue = nullptr;
            continue;
        }
        if (i - lineStart > kMaxLineBytes) return Fail(line);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            // Stops on the newline itself, so the branch above still counts the line.
            continue;
        }
        if (c == '{') {
            // The size includes the root: with 256 blocks open it is 257, and one more block is
            // refused.
            if (!last || open.size() > kMaxDepth) return Fail(line);
            open.push_back(last);
            // With last cleared, a second "{" directly after this one has no item to open and
            // fails.
            last = awaitingValue = nullptr;
            ++i;
            continue;
        }
        if (c == '}') {
            if (open.size() == 1) return Fail(line);
            last = open.back();
            open.pop_back();
            last = nullptr;  // a block is never opened twice
            awaitingValue = nullptr;
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        if (c == '"') {
            // Stopping at a newline too reports an unclosed quote on its own line instead of
            // running on to a quote further down.
            const size_t close = text.find_first_of("\"\n", i + 1);
            if (close == std::string_view::npos || text[close] != '"') return Fail(line);
            word.assign(text.substr(i + 1, close - i - 1));
            quoted = true;
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < n && IsWordChar(text[i])) ++i;
            word.assign(text.substr(start, i - start));
        }
        // The value goes to the waiting item, but last still points at it, so a "{" after the
        // value opens that item's block.
        if (awaitingValue) {
            awaitingValue->SetValue(std::move(word));
            awaitingValue = nullptr;
            continue;
        }
        if (quoted) return Fail(line);  // a name is a bare word
        last = awaitingValue = open.back()->AddChild(std::move(word));
    }
    if (n - lineStart > kMaxLineBytes) return Fail(line);
    // An unclosed block is reported at the last line of the text.
    if (open.size() != 1) return Fail(n > 0 && text[n - 1] == '\n' ? line - 1 : line);

    const auto& items = root_->GetChildren();
    // Checked after the whole text is read, so a syntax error further down is reported before a
    // missing version. An empty text also ends here.
    if (items.empty() || items.front()->GetName() != "version" || !items.front()->GetChildren().empty()) {
        return Fail(1);
    }
    float version = 0.0f;
    if (!ReadFloat(items.front()->GetValue(), version)) return Fail(1);
    // Does not go through Fail, so nothing is logged, and the error line and version both stay 0.
    if (version < 0.0f || version >= kVersionLimit) return kUnsupportedVersion;
    version_ = version;
    return kOk;
}

} // namespace Vex
