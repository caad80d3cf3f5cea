#pragma once
// Checked expansion of message templates that come from data files (the numbered message
// tables). A template is never handed to printf as a format: each of its conversions is parsed
// here, checked against the kind of the argument the caller supplies for it, and only a
// conversion that is well formed and matches is formatted, one at a time, from a format that
// this code builds itself.
//
// Rules:
// - "%%" gives "%".
// - A well-formed conversion takes the next argument:
//     %s                         a text argument (no length modifier)
//     %d %i %u %x %X %o %c       an integer argument (h, hh, l, ll, I64 and j accepted)
//     %f %F %e %E %g %G          a number argument, integer or float (l and L accepted)
//   with the flags "-+ #0" where printf defines them for that conversion, and a width and a
//   precision of at most kFormatFieldLimit each.
// - When that argument is missing, or of another kind, the conversion's own text is copied to
//   the output unchanged and the argument (if any) is used up, so later conversions keep their
//   own arguments.
// - Anything else after "%" (unknown letters, "*", %n, %p, a field over the limit, a "%" at the
//   end) is copied unchanged and takes no argument.
// - Arguments left over are ignored. A null text argument prints as "(null)".
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vex/base/string.h"

namespace Vex {

constexpr int kFormatFieldLimit = 512;

class FormatArg {
public:
    enum class Kind : uint8_t { Text, Int, Float };

    FormatArg(const char* text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text.c_str()) {}
    template <std::integral T>
    FormatArg(T value) : kind_(Kind::Int), int_(static_cast<int64_t>(value)) {}
    template <std::floating_point T>
    FormatArg(T value) : kind_(Kind::Float), float_(static_cast<double>(value)) {}

    Kind GetKind() const { return kind_; }
    const char* GetText() const { return text_; }
    int64_t GetInt() const { return int_; }
    double GetFloat() const { return float_; }

private:
    Kind kind_;
    const char* text_ = nullptr;
    int64_t int_ = 0;
    double float_ = 0.0;
};

// Expands `templ` with `args` by the rules above.
String FormatChecked(std::string_view templ, const FormatArg* args, size_t count);
inline String FormatChecked(std::string_view templ, std::initializer_list<FormatArg> args) {
    return FormatChecked(templ, args.begin(), args.size());
}

// True when the template's conversions are all well formed and take exactly the given kinds
// in order (no more, no fewer); lets a caller report a message table entry that does not fit.
bool TemplateMatches(std::string_view templ, std::initializer_list<FormatArg::Kind> kinds);

} // namespace Vex
