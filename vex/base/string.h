#pragma once
// The engine's byte string. AnsiString is a second name for the same type.
#include <cstdarg>
#include <string>
#include <string_view>

namespace Vex {

class String : public std::string {
public:
    using std::string::string;
    String() = default;
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}
    String(std::string_view s) : std::string(s) {}
    String(const char* s) : std::string(s ? s : "") {}

    // printf-style formatting in the C locale. Outside text must only ever be an argument.
    static String Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static String FormatV(const char* fmt, va_list args);

    int Size() const { return static_cast<int>(size()); }
    int Length() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }

    // The i-th (0-based) token between any of the separator characters; runs of separators
    // count as one and leading separators are skipped. Missing tokens are empty.
    String Token(int index, const char* separators) const;
};

using AnsiString = String;

} // namespace Vex
