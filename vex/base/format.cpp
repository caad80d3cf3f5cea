/*
 * Expands printf-style templates one conversion at a time. FormatChecked copies plain text up to
 * each "%", lets Parse describe what follows, and asks Accepts whether the next argument suits it;
 * AppendConversion then builds a fresh format, which AppendFormatted runs through snprintf.
 * TemplateMatches walks a template with the same Parse and Accepts, so its verdict agrees with
 * what FormatChecked would format. Both loops resume at Conversion::end, which lies past the "%"
 * on every path through Parse, so they advance even on malformed text.
 */
#include "vex/base/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Vex {

namespace {

// "ll", "j" and "I64" all become LongLong, so later code has a single 64-bit case.
enum class Length { None, Short, Char, Long, LongLong, LongDouble };

// One parsed conversion of a template.
struct Conversion {
    size_t end = 0;              // index just past the conversion in the template
    bool wellFormed = false;     // takes an argument and may be formatted
    bool percent = false;        // "%%"
    FormatArg::Kind kind = FormatArg::Kind::Int;
    std::string flags;
    // -1 means that the field was absent, which differs from 0: "%.0f" and "%f" print differently.
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
};

// Reads a run of digits, which may be empty: "%.f" gives precision 0, as in printf. The limit is
// tested after each digit, so `value` cannot overflow. On failure `out` is left alone.
bool ReadField(std::string_view t, size_t& i, int& out) {
    int value = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        value = value * 10 + (t[i] - '0');
        if (value > kFormatFieldLimit) return false;
        ++i;
    }
    out = value;
    return true;
}

// Parses the conversion that starts at the "%" at `start`. Conversions that are not
// well formed end at the byte where parsing stopped, so they are copied as far as understood.
Conversion Parse(std::string_view t, size_t start) {
    Conversion c;
    size_t i = start + 1;
    c.end = i;
    if (i >= t.size()) return c;
    if (t[i] == '%') {
        c.percent = true;
        c.end = i + 1;
        return c;
    }
    // strchr also finds the terminating zero of its string, so a zero byte in the template has to
    // be ruled out separately. Repeated flags are dropped, which bounds the length of the rebuilt
    // format.
    while (i < t.size() && std::strchr("-+ #0", t[i]) && t[i] != '\0') {
        if (c.flags.find(t[i]) == std::string::npos) c.flags.push_back(t[i]);
        ++i;
    }
    // Set before the fields are read, so a field over the limit ends the conversion here: for
    // "%99999d!" only "%" is copied as the conversion, and "99999d!" follows as ordinary text.
    c.end = i;
    if (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        if (!ReadField(t, i, c.width)) return c;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!ReadField(t, i, c.precision)) return c;
    }
    c.end = i;
    if (i < t.size()) {
        if (t[i] == 'h') {
            c.length = Length::Short;
            if (++i < t.size() && t[i] == 'h') { c.length = Length::Char; ++i; }
        } else if (t[i] == 'l') {
            c.length = Length::Long;
            if (++i < t.size() && t[i] == 'l') { c.length = Length::LongLong; ++i; }
        } else if (t[i] == 'j') {
            c.length = Length::LongLong; ++i;
        } else if (t[i] == 'L') {
            c.length = Length::LongDouble; ++i;
        } else if (t.substr(i, 3) == "I64") {
            c.length = Length::LongLong; i += 3;
        }
    }
    // The letter is left out until it is accepted. For "%ls" the end falls after "l" and the "s"
    // is copied as plain text; in "%l%d" the second "%" can still start a conversion of its own.
    c.end = i;
    if (i >= t.size()) return c;
    const char conv = t[i];
    auto hasFlag = [&](char f) { return c.flags.find(f) != std::string::npos; };
    bool ok = false;
    switch (conv) {
    case 's':
        c.kind = FormatArg::Kind::Text;
        ok = c.length == Length::None && !hasFlag('#') && !hasFlag('0') && !hasFlag('+') &&
             !hasFlag(' ');
        break;
    case 'c':
        c.kind = FormatArg::Kind::Int;
        ok = c.length != Length::LongDouble && c.precision < 0 && !hasFlag('#') &&
             !hasFlag('0') && !hasFlag('+') && !hasFlag(' ');
        break;
    case 'd': case 'i': case 'u':
        c.kind = FormatArg::Kind::Int;
        ok = c.length != Length::LongDouble && !hasFlag('#');
        break;
    case 'x': case 'X': case 'o':
        c.kind = FormatArg::Kind::Int;
        ok = c.length != Length::LongDouble;
        break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        c.kind = FormatArg::Kind::Float;
        // "l" and "L" are accepted but not passed on, since the value handed to snprintf is a
        // double.
        ok = c.length == Length::None || c.length == Length::Long ||
             c.length == Length::LongDouble;
        break;
    default:
        break;
    }
    if (!ok) return c;
    c.conversion = conv;
    c.wellFormed = true;
    c.end = i + 1;
    return c;
}

bool Accepts(const Conversion& c, FormatArg::Kind kind) {
    if (c.kind == kind) return true;
    // An integer argument may fill a float conversion; the reverse would lose the value.
    return c.kind == FormatArg::Kind::Float && kind == FormatArg::Kind::Int;
}

// `value` must have the very type that `format` names, as snprintf cannot check it. It returns the
// full length even when the buffer is too small: "%200d" gives 200, so a second pass writes into
// 201 bytes, one of them for the terminator.
template <typename V>
void AppendFormatted(std::string& out, const std::string& format, V value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

// Expects a well-formed conversion and an argument that Accepts has approved; neither is checked
// again here.
void AppendConversion(std::string& out, const Conversion& c, const FormatArg& arg) {
    // The format is rebuilt from the parsed pieces only; nothing of the template is passed on.
    std::string format = "%" + c.flags;
    if (c.width >= 0) format += std::to_string(c.width);
    if (c.precision >= 0) format += "." + std::to_string(c.precision);
    switch (c.kind) {
    case FormatArg::Kind::Text:
        format += 's';
        AppendFormatted(out, format, arg.GetText() ? arg.GetText() : "(null)");
        return;
    case FormatArg::Kind::Float: {
        format += c.conversion;
        const double v = arg.GetKind() == FormatArg::Kind::Int ? static_cast<double>(arg.GetInt())
                                                               : arg.GetFloat();
        AppendFormatted(out, format, v);
        return;
    }
    case FormatArg::Kind::Int:
        break;
    }
    const bool isSigned = c.conversion == 'd' || c.conversion == 'i';
    if (c.conversion == 'c') {
        format += 'c';
        // Keeps the low byte only. A zero byte still reaches the output, because AppendFormatted
        // appends by length.
        AppendFormatted(out, format, static_cast<int>(static_cast<unsigned char>(arg.GetInt())));
    } else if (c.length == Length::LongLong) {
        format += "ll";
        format += c.conversion;
        if (isSigned) AppendFormatted(out, format, static_cast<long long>(arg.GetInt()));
        else AppendFormatted(out, format, static_cast<unsigned long long>(arg.GetInt()));
    } else {
        // Without "ll" the value is a 32-bit int, as on the platform the tables were written
        // for (where long is 32 bits too); "h" and "hh" narrow it further.
        if (c.length == Length::Short) format += 'h';
        if (c.length == Length::Char) format += "hh";
        format += c.conversion;
        // Keeps the low 32 bits: 1 << 32 prints as 0 with "%d". With "%hd", 70000 becomes 70000 -
        // 65536 = 4464.
        const int32_t v = static_cast<int32_t>(arg.GetInt());
        if (isSigned) AppendFormatted(out, format, static_cast<int>(v));
        else AppendFormatted(out, format, static_cast<unsigned int>(static_cast<uint32_t>(v)));
    }
}

} // namespace

String FormatChecked(std::string_view templ, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(templ.size());
    size_t next = 0;
    size_t i = 0;
    while (i < templ.size()) {
        const size_t percent = templ.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(templ.substr(i));
            break;
        }
        out.append(templ.substr(i, percent - i));
        const Conversion c = Parse(templ, percent);
        if (c.percent) {
            out.push_back('%');
        } else if (!c.wellFormed) {
            out.append(templ.substr(percent, c.end - percent));
        } else {
            const FormatArg* arg = next < count ? &args[next] : nullptr;
            // Moves on even when the argument is missing or of the wrong kind, which keeps later
            // conversions paired with their own arguments.
            ++next;
            if (arg && Accepts(c, arg->GetKind())) AppendConversion(out, c, *arg);
            else out.append(templ.substr(percent, c.end - percent));
        }
        i = c.end;
    }
    return String(std::move(out));
}

bool TemplateMatches(std::string_view templ, std::initializer_list<FormatArg::Kind> kinds) {
    auto expected = kinds.begin();
    size_t i = 0;
    while ((i = templ.find('%', i)) != std::string_view::npos) {
        const Conversion c = Parse(templ, i);
        if (!c.percent) {
            if (!c.wellFormed || expected == kinds.end() || !Accepts(c, *expected)) return false;
            ++expected;
        }
        i = c.end;
    }
    // Kinds left over mean that the template takes fewer arguments than the caller supplies.
    return expected == kinds.end();
}

} // namespace Vex
