#pragma once
// Paths as the program spells them: "\" and "/" are equal everywhere, "\" is the separator
// that joins insert, and nothing is converted until the system-call boundary. A path holds at
// most 4096 bytes; an operation that would make it longer marks it invalid (one log line) and
// every later file operation on it fails. Nothing is ever truncated.
#include <cstddef>
#include <string>
#include <string_view>

#include "vex/base/string.h"

namespace Vex {

class FilePath {
public:
    static constexpr size_t kCapacity = 4096;  // bytes, including the terminating NUL

    FilePath() = default;
    FilePath(std::string_view text) { Assign(text); }
    FilePath(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    FilePath(const std::string& text) { Assign(text); }

    FilePath& operator=(std::string_view text) { Assign(text); return *this; }
    FilePath& operator=(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); return *this; }
    FilePath& operator=(const std::string& text) { Assign(text); return *this; }

    bool IsValid() const { return valid_; }
    bool IsEmpty() const { return text_.empty(); }
    size_t Length() const { return text_.size(); }
    // The text, or "" for an invalid path, so file operations on it fail.
    const char* c_str() const { return valid_ ? text_.c_str() : ""; }
    std::string_view View() const { return valid_ ? std::string_view(text_) : std::string_view(); }
    const std::string& Text() const { return text_; }

    // Joins a name with "\" without doubling a separator; on an empty path gives the bare name.
    FilePath& AddPath(std::string_view name);
    // Appends "." and the extension (a leading "." of the extension is not doubled).
    FilePath& Add(std::string_view extension);
    FilePath& ReplaceForwardSlashes();   // "/" -> "\"
    FilePath& ReplaceBackSlashes();      // "\" -> "/"
    // Makes the path relative to base (prefix compared ignoring ASCII case and separator
    // spelling); false, and unchanged, when the path is not below the base.
    bool MakeRelativeTo(std::string_view base);
    // Removes the first component (and its separator) and returns it.
    FilePath ExtractFirstPath();
    // True when the path ends in "." + extension, ignoring case; multi-part extensions work.
    bool IsExt(std::string_view extension) const;
    void SetExtension(std::string_view extension);
    void RemoveExtension();
    void RemoveLastName();               // drops the last component and its separator
    std::string GetFileName() const;     // the last component
    std::string GetExtension() const;    // after the last "." of the last component

    // Absolute: a leading separator (one or two), or the drive form "X:\" / "X:/".
    static bool IsAbsolute(std::string_view text);
    static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

private:
    void Assign(std::string_view text);
    bool Fits(size_t length);
    std::string text_;
    bool valid_ = true;
};

// The form shown to a person: every "\" becomes "/", nothing else changes.
String DisplayPath(std::string_view text);

} // namespace Vex
