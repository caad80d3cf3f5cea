/*
 * Converts, compares and edits byte texts held in caller buffers, Vex::String or PString. The
 * buffer conversions build their result in a separate string and copy it back only when it fits,
 * so a failed fit leaves the input whole. PString edits build a new text and assign it to the
 * caller's reference instead of changing bytes in place. Ordering goes through CollationValue,
 * while the matching functions fold both sides with Vex::AsciiToLower.
 */
#include "core/text/text_helpers.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "vex/base/ascii.h"
#include "vex/base/codepage.h"

namespace {

// The text in the buffer: up to its terminator, or all `capacity` bytes when there is none.
std::string_view BufferText(const char* text, int32_t capacity) {
    return std::string_view(text, strnlen(text, static_cast<size_t>(capacity)));
}

// Writes a converted text with its terminator when it fits; else returns the size it needs.
int32_t StoreConverted(char* text, int32_t capacity, const std::string& converted) {
    // The terminator counts towards the size: four converted bytes need a capacity of 5.
    const size_t needed = converted.size() + 1;
    if (needed > static_cast<size_t>(capacity)) {
        // A size beyond the int32_t range is capped, since a wrapped negative value could be taken
        // for the -1 of a failure.
        return needed > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(needed);
    }
    std::memcpy(text, converted.data(), converted.size());
    text[converted.size()] = '\0';
    return 0;
}

} // namespace

int32_t ConvertUTF8ToANSI(char* text, int32_t capacity) {
    if (!text || capacity <= 0) return -1;
    const std::string_view source = BufferText(text, capacity);
    std::string converted;
    if (!Vex::Utf8ToAnsi(source, converted)) {
        // One byte replaces one byte, so the length and any terminator stay where they are and no
        // room check is needed.
        for (size_t i = 0; i < source.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0x80) text[i] = '?';
        }
        return -1;
    }
    return StoreConverted(text, capacity, converted);
}

int32_t ConvertANSIToUTF8(char* text, int32_t capacity) {
    if (!text || capacity <= 0) return -1;
    // The text can grow here: byte 0xE9 becomes two bytes and 0x80 becomes three.
    return StoreConverted(text, capacity, Vex::AnsiToUtf8(BufferText(text, capacity)));
}

// Letters take the values 1 to 26, which the control bytes free by moving to 0xFF. "Z" gives 26
// while "[" keeps 91 and so sorts after it. Control bytes tie with each other and with the byte
// 0xFF.
uint8_t CollationValue(uint8_t c) {
    if (c >= 0x01 && c <= 0x1F) return 0xFF;
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 1);
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 1);
    return c;
}

int CompareTextNoCase(const char* a, const char* b) {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        // The terminator (0) sorts before every collation value, so a prefix comes first.
        const uint8_t ca = *pa ? CollationValue(*pa) : 0;
        const uint8_t cb = *pb ? CollationValue(*pb) : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
        // Only the terminator yields 0, so when the values are equal and one text has ended, both
        // have.
        if (*pa == 0 || *pb == 0) return 0;
    }
}

// A null buffer or a length below 1 also gives false, with nothing written.
bool LowerCaseBuffer(char* buffer, int32_t length) {
    if (!buffer || length <= 0) return false;
    for (int32_t i = 0; i < length; ++i) {
        if (buffer[i] == '\0') return true;
        buffer[i] = Vex::AsciiToLower(buffer[i]);
    }
    // The last byte is given up for the terminator: "ABCD" without one and a length of 4 becomes
    // "abc".
    buffer[length - 1] = '\0';
    return false;
}

void LowerCaseString(Vex::String& text) {
    for (char& c : text) c = Vex::AsciiToLower(c);
}

void LowerCasePString(Vex::PString& text) {
    if (text.IsNull()) return;
    std::string lower(text.View());
    bool changed = false;
    for (char& c : lower) {
        const char l = Vex::AsciiToLower(c);
        changed |= l != c;
        c = l;
    }
    // A text that is already lower case keeps its PString and interns nothing.
    if (changed) text = Vex::PString(std::string_view(lower));
}

bool PStringEqualsTextNoCase(const Vex::PString& name, const char* text) {
    if (name.IsNull() || !text) return name.IsNull() && !text;
    return Vex::_stricmp(name.c_str(), text) == 0;
}

Vex::PString CopyPString(const Vex::PString& text) { return text; }

void AppendPString(Vex::PString& target, const Vex::PString& source) {
    if (target.IsNull() || target.IsEmpty()) {
        // The source is taken as it is, so an empty target with a null source becomes null.
        target = source;
        return;
    }
    if (source.IsNull() || source.IsEmpty()) return;
    target = ConcatPStrings(target, source);
}

Vex::PString ConcatPStrings(const Vex::PString& a, const Vex::PString& b) {
    if (a.IsNull() && b.IsNull()) return Vex::PString();
    std::string joined(a.View());
    joined.append(b.View());
    return Vex::PString(std::string_view(joined));
}

void PStringKeepRight(int32_t n, Vex::PString& text) {
    // Must come before the cast below: -1 as size_t would be huge and leave the text unchanged
    // instead of emptying it.
    if (n < 0) n = 0;
    const size_t length = text.Length();
    // Also keeps the subtraction below from wrapping. For "thumbnail.jpg" and n = 3 the kept part
    // starts at 13 - 3 = 10.
    if (static_cast<size_t>(n) >= length || text.IsNull()) return;
    text = Vex::PString(text.View().substr(length - static_cast<size_t>(n)));
}

void PStringTruncate(int32_t n, Vex::PString& text) {
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= text.Length() || text.IsNull()) return;
    text = Vex::PString(text.View().substr(0, static_cast<size_t>(n)));
}

// Works byte by byte, so a two-byte UTF-8 character becomes two underscores. Blanks are trimmed
// after the replacement, so a text of blanks alone ends up empty, while a trailing "!" stays as
// "_".
Vex::String SanitiseIdentifier(const char* text) {
    Vex::String out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        const bool keep = Vex::AsciiIsAlpha(c) || Vex::AsciiIsDigit(c) || c == '_' || c == ' ';
        out.push_back(keep ? c : '_');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Tries every start position and remembers the longest partial match. An empty pattern matches at
// once in a non-empty text, giving 0 with atStart true; in an empty text the loop never runs and
// atStart stays false.
int32_t MatchTextCaseless(const char* text, const char* pattern, bool& atStart) {
    atStart = false;
    if (!text || !pattern) return 0;
    const size_t patternLength = std::strlen(pattern);
    size_t best = 0;
    for (const char* start = text; *start; ++start) {
        size_t n = 0;
        while (n < patternLength && start[n] &&
               Vex::AsciiToLower(start[n]) == Vex::AsciiToLower(pattern[n])) {
            ++n;
        }
        if (n == patternLength) {
            atStart = start == text;
            return static_cast<int32_t>(patternLength);
        }
        if (n > best) best = n;
    }
    return static_cast<int32_t>(best);
}

// A null pattern or text is treated as empty.
bool WildcardMatch(const char* pattern, const char* text, bool prefixAllowed) {
    if (!pattern) pattern = "";
    if (!text) text = "";
    for (; *pattern; ++pattern, ++text) {
        // Pattern bytes are left but the text has ended; even "?" needs a byte to match, and
        // prefixAllowed does not help.
        if (*text == '\0') return false;
        if (*pattern != '?' && Vex::AsciiToLower(*pattern) != Vex::AsciiToLower(*text)) {
            return false;
        }
    }
    return prefixAllowed || *text == '\0';
}

bool ReplaceFirstInPString(const char* find, Vex::PString& text, const char* replacement) {
    if (!find || !*find || text.IsNull()) return false;
    const std::string_view view = text.View();
    const size_t at = view.find(find);
    if (at == std::string_view::npos) return false;
    // The view points into the old text, so the result is assembled separately before text is
    // assigned. A null replacement simply removes the match.
    std::string out(view.substr(0, at));
    if (replacement) out.append(replacement);
    out.append(view.substr(at + std::strlen(find)));
    text = Vex::PString(std::string_view(out));
    return true;
}

bool ReplaceFirstInPStringF(const char* find, Vex::PString& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Vex::String replacement = Vex::String::FormatV(format, args);
    va_end(args);
    // The arguments shape only the replacement; find is used literally. Formatting happens even
    // when find does not occur.
    return ReplaceFirstInPString(find, text, replacement.c_str());
}
