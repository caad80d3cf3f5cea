/*
 * Edits path text in place while keeping it within a fixed capacity. Code that can lengthen the
 * text asks Fits first; a refusal clears the valid flag, and joins, prefix removal and the
 * extension test then do nothing until a new assignment sets it again. Both separator spellings
 * are accepted on input, and those already in the text stay as written unless a Replace call
 * changes them.
 */
#include "vex/base/path.h"

#include "vex/base/ascii.h"
#include "vex/base/log.h"

namespace Vex {

namespace {

bool SameChar(char a, char b) {
    if (FilePath::IsSeparator(a) && FilePath::IsSeparator(b)) return true;
    return AsciiToLower(a) == AsciiToLower(b);
}

size_t LastSeparator(const std::string& s) {
    // i stays one above the index it looks at, so the unsigned counter can reach 0 without
    // wrapping.
    for (size_t i = s.size(); i > 0; --i) {
        if (FilePath::IsSeparator(s[i - 1])) return i - 1;
    }
    return std::string::npos;
}

} // namespace

bool FilePath::Fits(size_t length) {
    // The extra byte is the terminating NUL: a length of 4095 passes, 4096 does not.
    if (length + 1 <= kCapacity) return true;
    // Logs only on the change from valid to invalid, so one bad path gives one line.
    if (valid_) {
        Log::GetClient("Vex").OutputString("File::Path> path longer than %zu bytes refused", kCapacity - 1);
    }
    valid_ = false;
    return false;
}

void FilePath::Assign(std::string_view text) {
    valid_ = true;
    if (!Fits(text.size())) {
        text_.clear();
        return;
    }
    text_.assign(text.data(), text.size());
}

FilePath& FilePath::AddPath(std::string_view name) {
    if (!valid_) return *this;
    // A first name is taken as it is, leading separators included, so an absolute name stays
    // absolute.
    if (text_.empty()) {
        if (Fits(name.size())) text_.assign(name.data(), name.size());
        return *this;
    }
    const bool endsWithSep = IsSeparator(text_.back());
    size_t skip = 0;
    while (skip < name.size() && IsSeparator(name[skip])) ++skip;
    std::string_view rest = name.substr(skip);
    if (rest.empty()) return *this;
    const size_t extra = (endsWithSep ? 0 : 1) + rest.size();
    // Checked before anything is written, so a refused join leaves the old text whole, though
    // c_str() then returns "".
    if (!Fits(text_.size() + extra)) return *this;
    if (!endsWithSep) text_.push_back('\\');
    text_.append(rest.data(), rest.size());
    return *this;
}

FilePath& FilePath::Add(std::string_view extension) {
    if (!valid_) return *this;
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (!Fits(text_.size() + 1 + extension.size())) return *this;
    text_.push_back('.');
    text_.append(extension.data(), extension.size());
    return *this;
}

FilePath& FilePath::ReplaceForwardSlashes() {
    for (char& c : text_) if (c == '/') c = '\\';
    return *this;
}

FilePath& FilePath::ReplaceBackSlashes() {
    for (char& c : text_) if (c == '\\') c = '/';
    return *this;
}

bool FilePath::MakeRelativeTo(std::string_view base) {
    if (!valid_) return false;
    while (!base.empty() && IsSeparator(base.back())) base.remove_suffix(1);
    // A base made only of separators, such as "/", ends up empty and is refused.
    if (base.empty()) return false;
    if (text_.size() < base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i) {
        if (!SameChar(text_[i], base[i])) return false;
    }
    if (text_.size() == base.size()) {
        text_.clear();
        return true;
    }
    // The match must end at a component boundary: "/rootx/a" begins with "/root" but has 'x' next.
    if (!IsSeparator(text_[base.size()])) return false;
    size_t start = base.size();
    while (start < text_.size() && IsSeparator(text_[start])) ++start;
    text_.erase(0, start);
    return true;
}

FilePath FilePath::ExtractFirstPath() {
    FilePath first;
    if (!valid_) {
        first.valid_ = false;
        return first;
    }
    // "/a//b" returns "a" and leaves "b", as the separators on both sides are dropped. With no
    // component left the result is empty but valid.
    size_t start = 0;
    while (start < text_.size() && IsSeparator(text_[start])) ++start;
    size_t end = start;
    while (end < text_.size() && !IsSeparator(text_[end])) ++end;
    first.text_ = text_.substr(start, end - start);
    while (end < text_.size() && IsSeparator(text_[end])) ++end;
    text_.erase(0, end);
    return first;
}

bool FilePath::IsExt(std::string_view extension) const {
    if (!valid_) return false;
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (text_.size() < extension.size() + 1) return false;
    // For "mesh/a.LM.txt" and "lm.txt" this is 13 - 6 - 1 = 6, the dot after "a".
    const size_t dot = text_.size() - extension.size() - 1;
    if (text_[dot] != '.') return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        if (AsciiToLower(text_[dot + 1 + i]) != AsciiToLower(extension[i])) return false;
        if (IsSeparator(text_[dot + 1 + i])) return false;
    }
    return true;
}

std::string FilePath::GetFileName() const {
    const size_t sep = LastSeparator(text_);
    return sep == std::string::npos ? text_ : text_.substr(sep + 1);
}

std::string FilePath::GetExtension() const {
    const size_t sep = LastSeparator(text_);
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t dot = text_.rfind('.');
    // A dot before the last name belongs to a directory, as in "dir.d\file".
    if (dot == std::string::npos || dot < nameStart) return std::string();
    return text_.substr(dot + 1);
}

void FilePath::RemoveExtension() {
    const size_t sep = LastSeparator(text_);
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t dot = text_.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) text_.erase(dot);
}

void FilePath::SetExtension(std::string_view extension) {
    RemoveExtension();
    if (!extension.empty()) Add(extension);
}

// Steps back over trailing separators, then the name, then the separators before it. "a/b/"
// becomes "a", while "/a" keeps its "/" because the last pass stops at 1.
void FilePath::RemoveLastName() {
    size_t end = text_.size();
    while (end > 0 && IsSeparator(text_[end - 1])) --end;
    while (end > 0 && !IsSeparator(text_[end - 1])) --end;
    while (end > 1 && IsSeparator(text_[end - 1])) --end;
    if (end == 1 && IsSeparator(text_[0])) {
        text_.erase(1);
        return;
    }
    text_.erase(end);
}

bool FilePath::IsAbsolute(std::string_view text) {
    if (!text.empty() && IsSeparator(text[0])) return true;
    return text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]);
}

String DisplayPath(std::string_view text) {
    String out(text);
    for (char& c : out) if (c == '\\') c = '/';
    return out;
}

} // namespace Vex
