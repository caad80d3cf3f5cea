/*
 * Converts asset ids between text, a packed 32-bit word and the three-number value, and orders
 * them. Parse picks a form by its prefix, checks the shape first in strict mode, scans the numbers
 * over preset defaults and passes the result through a last range check; failure gives the null
 * id. Formatting goes the other way through FormatKuid, which omits the version when the sign of
 * the user id already implies it. Pack and Unpack restore a user id exactly only within the range
 * that check enforces.
 */
#include "core/kuid/kuid.h"

#include <cstdio>
#include <cstring>

#include "vex/base/ascii.h"

// The constructor is constexpr and its arguments are constants, so this is set before any dynamic
// initialisation and other static data may copy it. It is also an ordinary value: lenient "-1:-1"
// parses to the same three numbers.
const KUID KUID::Null{-1, -1, 127};

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The prefix must be given in lower case, since only the text is lowered.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++prefix, ++text) {
        if (*text == '\0' || Vex::AsciiToLower(*text) != *prefix) return false;
    }
    return true;
}

// Reads an optionally signed decimal number with overflow checking, as "%d" would but
// without undefined behaviour. Returns false when no number is there or it leaves int32.
// `overflow` is set when digits were present but the value does not fit.
bool ReadInt(const char*& p, int32_t& out, bool& overflow) {
    // Works on a copy, so p and out stay untouched when no number is accepted.
    const char* s = p;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') {
        negative = (*s == '-');
        ++s;
    }
    if (!IsDigit(*s)) return false;
    int64_t value = 0;
    while (IsDigit(*s)) {
        // Stop accumulating once past int32: a long digit run must not overflow the sum.
        if (!overflow) {
            value = value * 10 + (*s - '0');
            // 2147483648 passes here because a minus sign makes it INT32_MIN; without one, the
            // check after the loop refuses it.
            if (value > 2147483648LL) overflow = true;
        }
        ++s;
    }
    if (!negative && value > 2147483647LL) overflow = true;
    if (overflow) return false;
    out = static_cast<int32_t>(negative ? -value : value);
    p = s;
    return true;
}

// sscanf-like reading of "%d:%d" or "%d:%d:%d": fills as many fields as match.
// Returns false only when a number overflowed (the whole parse is then null).
bool ScanNumbers(const char* p, int32_t* fields, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ':') return true;
            ++p;
        }
        bool overflow = false;
        int32_t v;
        // A missing number ends the scan successfully and leaves the caller's default in place:
        // "1:" fills only the first field.
        if (!ReadInt(p, v, overflow)) return !overflow;
        fields[i] = v;
    }
    return true;
}

// Strict shape: [-]digits ':' digits, where digit runs may be empty.
const char* SkipDigits(const char* p) {
    while (IsDigit(*p)) ++p;
    return p;
}

// Nothing after the checked part matters: "<kuid:1:2>trailing" passes, because only the character
// right behind the second number is compared with '>'.
bool StrictTwo(const char* p, bool allowMinus, bool needClose) {
    if (allowMinus && *p == '-') ++p;
    p = SkipDigits(p);
    if (*p != ':') return false;
    p = SkipDigits(p + 1);
    return !needClose || *p == '>';
}

// Accepts no minus sign, and a fourth number fails because '>' must follow the third.
bool StrictThree(const char* p) {
    p = SkipDigits(p);
    if (*p != ':') return false;
    p = SkipDigits(p + 1);
    if (*p != ':') return false;
    p = SkipDigits(p + 1);
    return *p == '>';
}

// Supplies the version that a two-number text omits, in step with IsShortForm: "1:2" gets 0 and
// "-4:2" gets 127.
void ApplySignRule(KUID& k) { k.version = k.userId < 0 ? 127 : 0; }

bool OnlyDigitsMinusOneColon(const char* p, const char* end) {
    int colons = 0;
    for (; p < end; ++p) {
        if (*p == ':') ++colons;
        else if (!IsDigit(*p) && *p != '-') return false;
    }
    return colons == 1;
}

// The cast turns a negative version into a huge number, so one comparison enforces 0..127.
KUID FinalCheck(const KUID& k) { return k.HasValidUserId() && static_cast<uint32_t>(k.version) <= 127 ? k : KUID::Null; }

} // namespace

bool KUID::operator<(const KUID& o) const {
    if (userId != o.userId) return static_cast<uint32_t>(userId) < static_cast<uint32_t>(o.userId);
    if (contentId != o.contentId) return static_cast<uint32_t>(contentId) < static_cast<uint32_t>(o.contentId);
    return static_cast<uint32_t>(version) < static_cast<uint32_t>(o.version);
}

bool KUID::HasValidUserId() const {
    if (userId >= 0) return userId <= 0xFFFFFF;
    return userId >= -0x1000000 && version == 127;
}

namespace {

// Decimal text of v at p, with a leading minus for negatives; returns the end. This is the
// hot path of every index and package write, so it avoids printf.
char* PutInt(char* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        // Unsigned negation is defined even for INT32_MIN, whose magnitude 2147483648 does not fit
        // int32_t.
        u = 0u - u;
    }
    char digits[10];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse; the loop runs at least once so
    // that zero yields "0".
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    while (n) *p++ = digits[--n];
    return p;
}

char* PutText(char* p, const char* text) {
    while (*text) *p++ = *text++;
    return p;
}

// "<prefix>u<sep>c" or "<prefix>u<sep>c<sep>v" then the suffix; returns the length.
size_t FormatKuid(char* out, const KUID& k, const char* shortPrefix, const char* longPrefix, char sep,
                  const char* suffix) {
    const bool shortForm = k.IsShortForm();
    char* p = PutText(out, shortForm ? shortPrefix : longPrefix);
    p = PutInt(p, k.userId);
    *p++ = sep;
    p = PutInt(p, k.contentId);
    if (!shortForm) {
        *p++ = sep;
        p = PutInt(p, k.version);
    }
    p = PutText(p, suffix);
    // No terminator is written, so callers must build their string from this length.
    return static_cast<size_t>(p - out);
}

} // namespace

Vex::String KUID::ToCompactText() const {
    if (IsNull()) return "NULLKUID";
    char buffer[64];
    return Vex::String(std::string_view(buffer, FormatKuid(buffer, *this, "", "", ':', "")));
}

Vex::String KUID::ToKuidText() const {
    if (IsNull()) return "NULLKUID";
    char buffer[64];
    return Vex::String(std::string_view(buffer, FormatKuid(buffer, *this, "kuid ", "kuid2 ", ' ', "")));
}

Vex::PString KUID::ToTagText() const {
    static const Vex::PString nullTag("<NULL>");
    if (IsNull()) return nullTag;
    // The longest tag takes 43 characters: 7 for "<kuid2:", three numbers of up to 11, two
    // separators and the closing bracket.
    char buffer[64];
    return Vex::PString(std::string_view(buffer, FormatKuid(buffer, *this, "<kuid:", "<kuid2:", ':', ">")));
}

KUID KUID::Parse(const char* text, bool strict) {
    KUID k = Null;
    if (!text) return FinalCheck(k);

    // Null forms in both modes.
    if (text[0] == '<' && (text[1] == 'N' || text[1] == 'n') && (text[2] == 'U' || text[2] == 'u')) return Null;
    if (std::strlen(text) >= 6 && Vex::AsciiToLower(text[3]) == 'l' && Vex::AsciiToLower(text[4]) == 'l' && text[5] == '>') return Null;

    int32_t f[3] = {-1, -1, 127};
    if (StartsWithNoCase(text, "<kuid:")) {
        const char* rest = text + 6;
        if (strict && !StrictTwo(rest, true, true)) return Null;
        if (!ScanNumbers(rest, f, 2)) return Null;
        k.userId = f[0];
        k.contentId = f[1];
        ApplySignRule(k);
        return FinalCheck(k);
    }
    if (StartsWithNoCase(text, "<kuid2:")) {
        const char* rest = text + 7;
        if (strict && !StrictThree(rest)) return Null;
        if (!ScanNumbers(rest, f, 3)) return Null;
        k = KUID(f[0], f[1], f[2]);
        // A negative user id becomes huge as unsigned, so this form refuses it even with version
        // 127, which FinalCheck alone would accept.
        if (static_cast<uint32_t>(k.userId) > 0x1ffffffu) return Null;
        return FinalCheck(k);
    }
    if (StartsWithNoCase(text, "kuid2:") || StartsWithNoCase(text, "kuid:")) {
        const bool three = StartsWithNoCase(text, "kuid2:");
        const char* rest = text + (three ? 6 : 5);
        // The two-number shape serves both keywords and ignores what follows, so strict
        // "kuid2:1:2" passes and keeps version 127 from f.
        if (strict && !StrictTwo(rest, true, false)) return Null;
        if (three) {
            if (!ScanNumbers(rest, f, 3)) return Null;
            k = KUID(f[0], f[1], f[2]);
            if (static_cast<uint32_t>(k.userId) > 0x1ffffffu) return Null;
        } else {
            if (!ScanNumbers(rest, f, 2)) return Null;
            k.userId = f[0];
            k.contentId = f[1];
            ApplySignRule(k);
        }
        return FinalCheck(k);
    }
    if (strict) return Null;

    const char* end = text + std::strlen(text);
    if (OnlyDigitsMinusOneColon(text, end)) {
        if (!ScanNumbers(text, f, 2)) return Null;
        k.userId = f[0];
        k.contentId = f[1];
        ApplySignRule(k);
        return FinalCheck(k);
    }
    if (text[0] == '<') {
        const char* inner = text + 1;
        const char* innerEnd = end;
        // Drops at most one closing bracket: "<1:2" and "<1:2>" both parse, while "<1:2>>" fails
        // the character check.
        if (innerEnd > inner && innerEnd[-1] == '>') --innerEnd;
        if (OnlyDigitsMinusOneColon(inner, innerEnd)) {
            if (!ScanNumbers(inner, f, 2)) return Null;
            k.userId = f[0];
            k.contentId = f[1];
            ApplySignRule(k);
            return FinalCheck(k);
        }
    }
    bool onlyDigitsMinus = true;
    for (const char* p = text; p < end; ++p) {
        if (!IsDigit(*p) && *p != '-') onlyDigitsMinus = false;
    }
    if (onlyDigitsMinus) {
        if (!ScanNumbers(text, f, 1)) return Null;
        // A lone number is the content id, so "5" gives -1, 5, 127. Empty text also arrives here,
        // fills nothing and ends as the null id.
        k = KUID(-1, f[0], 127);
        return FinalCheck(k);
    }
    return Null;
}

uint32_t KUID::Pack() const {
    // The version takes the top seven bits and the user id the low 25: user 1 with version 3 gives
    // 0x06000001. The content id is left out and must be stored beside it.
    return (static_cast<uint32_t>(version) << 25) | (static_cast<uint32_t>(userId) & 0x1ffffffu);
}

KUID KUID::Unpack(uint32_t packed, int32_t contentId) {
    KUID k;
    k.version = static_cast<int32_t>(packed >> 25);
    uint32_t user = packed & 0x1ffffffu;
    // Bit 24 is the sign; copying it upwards turns 0x1ffffff into 0xffffffff, which is -1.
    if (user & 0x1000000u) user |= 0xFE000000u;
    k.userId = static_cast<int32_t>(user);
    k.contentId = contentId;
    return k;
}
