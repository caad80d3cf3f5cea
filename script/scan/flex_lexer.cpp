/*
 * Splits a script text into tokens. For each one yylex asks MatchAt for the length and token code
 * at the current position, then has Consume move past it and count its line feeds. MatchAt changes
 * nothing in the scanner, so its rules can look ahead freely. Negative codes stay inside yylex,
 * which loops on blanks and comments and returns only real tokens, or 0 at the end. SwitchTo keeps
 * the caller's pointer, so the text must stay alive and unchanged while it is scanned.
 */
#include "script/scan/flex_lexer.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "script/scan/tokens.h"
#include "vex/sys/process.h"

namespace {

// Marks a match that is skipped rather than returned.
constexpr int kSkip = -1;
// Covers just the two opening characters. The comment's content is skipped by yylex, so it is not
// held to the length limit of a single match.
constexpr int kEnterComment = -2;

struct Keyword {
    std::string_view text;
    int token;
};

constexpr Keyword kKeywords[] = {
    {"break", KEYWORD_BREAK},   {"case", KEYWORD_CASE},       {"continue", KEYWORD_CONTINUE},
    {"default", KEYWORD_DEFAULT}, {"else", KEYWORD_ELSE},     {"for", KEYWORD_FOR},
    {"goto", KEYWORD_GOTO},     {"if", KEYWORD_IF},           {"null", KEYWORD_NULL},
    {"return", KEYWORD_RETURN}, {"switch", KEYWORD_SWITCH},   {"while", KEYWORD_WHILE},
    {"and", KEYWORD_AND},       {"or", KEYWORD_OR},           {"true", KEYWORD_TRUE},
    {"false", KEYWORD_FALSE},   {"void", KEYWORD_VOID},       {"bool", KEYWORD_BOOL},
    {"int", KEYWORD_INT},       {"float", KEYWORD_FLOAT},     {"string", KEYWORD_STRING},
    {"object", KEYWORD_OBJECT}, {"class", KEYWORD_CLASS},     {"include", KEYWORD_INCLUDE},
    {"define", KEYWORD_DEFINE}, {"static", KEYWORD_STATIC},   {"public", KEYWORD_PUBLIC},
    {"native", KEYWORD_NATIVE}, {"final", KEYWORD_FINAL},     {"thread", KEYWORD_THREAD},
    {"game", KEYWORD_GAME},     {"size", KEYWORD_SIZE},       {"isclass", KEYWORD_ISCLASS},
    {"copy", KEYWORD_COPY},     {"me", KEYWORD_ME},           {"new", KEYWORD_NEW},
    {"cast", KEYWORD_CAST},     {"wait", KEYWORD_WAIT},       {"on", KEYWORD_ON},
};

// The underscore counts as a letter; bytes of 0x80 and above do not, so outside literals and
// comments they become invalid symbols.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c); }

// The single-character tokens, as a table over the byte values.
struct SingleTable {
    bool single[256] = {};
    constexpr SingleTable() {
        // A character missing here, such as "?", ends as SYMBOL_INVALID unless another rule takes
        // it.
        for (const char* p = ";:{},=()[].&!~-+*/%<>^|"; *p; ++p) single[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr SingleTable kSingle;

// Keywords grouped by their first letter, so that an identifier is compared with a few only.
struct KeywordIndex {
    // The 27th entry gives "z" an end, so no letter needs a special case.
    int first[27] = {};   // kKeywordsByLetter[first[c]..first[c + 1]) start with 'a' + c
    Keyword sorted[std::size(kKeywords)] = {};
    constexpr KeywordIndex() {
        int n = 0;
        // One pass per letter: "and" takes place 0, "break" and "bool" places 1 and 2, so first
        // begins 0, 1, 3.
        for (int c = 0; c < 26; ++c) {
            first[c] = n;
            for (const Keyword& k : kKeywords)
                if (k.text[0] == 'a' + c) sorted[n++] = k;
        }
        first[26] = n;
    }
};
constexpr KeywordIndex kKeywordIndex;

int KeywordOrIdentifier(const char* text, size_t length) {
    // The bounds are those of the shortest and longest keywords, such as "if" and "continue", and
    // must change with the table. The letter test also keeps the index below within 0 to 25.
    if (length >= 2 && length <= 8 && text[0] >= 'a' && text[0] <= 'z') {
        const std::string_view word(text, length);
        const int c = text[0] - 'a';
        for (int i = kKeywordIndex.first[c]; i < kKeywordIndex.first[c + 1]; ++i)
            if (kKeywordIndex.sorted[i].text == word) return kKeywordIndex.sorted[i].token;
    }
    return IDENTIFIER;
}

} // namespace

void yyFlexLexer::SwitchTo(const char* text, size_t length) {
    input_ = text ? text : "";
    // A null text counts as empty whatever length was passed.
    length_ = text ? length : 0;
    position_ = 0;
    inComment_ = false;
}

void yyFlexLexer::LexerError(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    Vex::TerminateProcess(2);
}

size_t yyFlexLexer::QuotedLength(size_t at, char quote) const {
    // An optional "L", the quote, items (an escape of anything but a line feed, or any
    // character but a backslash and the quote), the closing quote. 0 when no literal closes.
    size_t p = at;
    if (input_[p] == 'L') ++p;
    if (p >= length_ || input_[p] != quote) return 0;
    ++p;
    size_t items = 0;
    while (p < length_) {
        const char c = input_[p];
        if (c == quote) {
            // Only character constants need content; an empty string literal is accepted.
            if (quote == '\'' && items == 0) return 0;   // '' is not a constant
            return p + 1 - at;
        }
        if (c == '\\') {
            if (p + 1 >= length_ || input_[p + 1] == '\n') return 0;
            // The escaped character is jumped over with its backslash, so an escaped quote does
            // not close the literal.
            p += 2;
        } else {
            // An unescaped line feed is an ordinary item, so a literal may span lines.
            ++p;
        }
        ++items;
    }
    return 0;
}

// The rules are tried in order and the first that applies wins, so longer forms stand before their
// own first characters. The position must lie inside the text; the result is at least 1, which
// keeps yylex moving.
size_t yyFlexLexer::MatchAt(size_t at, int& token) const {
    const unsigned char c = static_cast<unsigned char>(input_[at]);
    const unsigned char next = at + 1 < length_ ? static_cast<unsigned char>(input_[at + 1]) : 0;
    const bool hasNext = at + 1 < length_;

    if (c == '/' && hasNext && next == '*') {
        token = kEnterComment;
        return 2;
    }
    if (c == '/' && hasNext && next == '/') {
        size_t p = at + 2;
        while (p < length_ && input_[p] != '\n') ++p;
        token = kSkip;
        return p - at;
    }
    // Must precede the word rule, which would take the "L" as an identifier. When no literal
    // closes, it does become part of a word.
    if (c == 'L' && hasNext && (next == '"' || next == '\'')) {
        const size_t literal = QuotedLength(at, static_cast<char>(next));
        if (literal > 0) {
            token = next == '"' ? CONSTANT_STRING : CONSTANT_CHAR;
            return literal;
        }
    }
    if (IsLetter(c)) {
        size_t p = at + 1;
        while (p < length_ && IsWordChar(static_cast<unsigned char>(input_[p]))) ++p;
        token = KeywordOrIdentifier(input_ + at, p - at);
        return p - at;
    }
    if (IsDigit(c) || (c == '.' && hasNext && IsDigit(next))) {
        // Hexadecimal, decimal and floating forms compete; the longest wins, ties by rule order.
        size_t best = 0;
        // Needs a digit after the "x"; otherwise "0xg" splits into the integer 0 and the
        // identifier "xg".
        if (c == '0' && (next == 'x' || next == 'X') && at + 2 < length_ &&
            IsHexDigit(static_cast<unsigned char>(input_[at + 2]))) {
            size_t p = at + 3;
            while (p < length_ && IsHexDigit(static_cast<unsigned char>(input_[p]))) ++p;
            best = p - at;
            token = CONSTANT_HEX;
        }
        size_t p = at;
        while (p < length_ && IsDigit(static_cast<unsigned char>(input_[p]))) ++p;
        const size_t digits = p - at;
        // For "0x1F" the hexadecimal form has 4 characters and the decimal one just the leading 0,
        // so the former stays.
        if (digits > best) {
            best = digits;
            token = CONSTANT_INT;
        }
        if (p < length_ && input_[p] == '.') {
            size_t q = p + 1;
            while (q < length_ && IsDigit(static_cast<unsigned char>(input_[q]))) ++q;
            // One side of the point needs a digit, so both "1." and ".5" are floats.
            if (digits > 0 || q > p + 1) {
                // The suffix is looked for only after a point, so "1f" is the integer 1 followed
                // by an identifier.
                if (q < length_ && input_[q] == 'f') ++q;
                if (q - at > best) {
                    best = q - at;
                    token = CONSTANT_FLOAT;
                }
            }
        }
        return best;
    }
    if (c == '\'' || c == '"') {
        const size_t literal = QuotedLength(at, static_cast<char>(c));
        if (literal > 0) {
            token = c == '"' ? CONSTANT_STRING : CONSTANT_CHAR;
            return literal;
        }
        token = SYMBOL_INVALID;   // an unterminated literal: its quote alone
        return 1;
    }
    if (c == '[') {
        // Blanks between the brackets belong to the token, so "[ ]" is one symbol of length 3. If
        // anything else follows, the bracket alone is matched and the blanks are left for the next
        // round.
        size_t p = at + 1;
        while (p < length_ && (input_[p] == ' ' || input_[p] == '\t' || input_[p] == '\n')) ++p;
        if (p < length_ && input_[p] == ']') {
            token = SYMBOL_OP_DIM;
            return p + 1 - at;
        }
        token = '[';
        return 1;
    }
    // Comes before the single characters, or "<=" would split in two. At most two are taken: "<<="
    // gives a shift and then "=".
    if (hasNext) {
        int pair = 0;
        if (c == '>' && next == '>') pair = SYMBOL_RIGHT_SHIFT;
        else if (c == '<' && next == '<') pair = SYMBOL_LEFT_SHIFT;
        else if (c == '+' && next == '+') pair = SYMBOL_INC;
        else if (c == '-' && next == '-') pair = SYMBOL_DEC;
        else if (c == '<' && next == '=') pair = SYMBOL_LTE;
        else if (c == '>' && next == '=') pair = SYMBOL_GTE;
        else if (c == '=' && next == '=') pair = SYMBOL_EQ;
        else if (c == '!' && next == '=') pair = SYMBOL_NEQ;
        if (pair) {
            token = pair;
            return 2;
        }
    }
    if (kSingle.single[c]) {
        // The token code is the character's own byte value.
        token = c;
        return 1;
    }
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n') {
        token = kSkip;
        return 1;
    }
    token = SYMBOL_INVALID;
    return 1;
}

void yyFlexLexer::Consume(size_t length) {
    const char* p = input_ + position_;
    const char* end = p + length;
    if (length < 32) {
        for (; p < end; ++p) lineno_ += *p == '\n';
    } else {
        // Long matches let memchr jump from one line feed to the next. It returns null on an empty
        // rest, which ends the loop after a final line feed.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++lineno_;
            ++p;
        }
    }
    position_ += length;
}

int yyFlexLexer::yylex() {
    for (;;) {
        if (position_ >= length_) {
            text_.clear();
            return 0;
        }
        if (inComment_) {
            // Inside a block comment everything up to the first "*/" is skipped.
            const char* start = input_ + position_;
            const char* end = input_ + length_;
            const char* close = nullptr;
            for (const char* p = start; p + 1 < end; ++p) {
                p = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(end - 1 - p)));
                if (!p) break;
                if (p[1] == '/') {
                    close = p;
                    break;
                }
            }
            if (!close) {
                // An unclosed comment takes the rest of the text, and the next round returns 0.
                Consume(length_ - position_);
                continue;
            }
            Consume(static_cast<size_t>(close - start) + 2);
            inComment_ = false;
            continue;
        }
        int token = 0;
        const size_t length = MatchAt(position_, token);
        // Tested before the kind of match, so a "//" comment that is too long is fatal as well.
        if (length > kBufferCapacity) LexerError("input buffer overflow, can't enlarge buffer because scanner uses REJECT");
        if (token == kEnterComment) {
            Consume(length);
            inComment_ = true;
            continue;
        }
        if (token == kSkip) {
            Consume(length);
            continue;
        }
        // Must run before Consume, which moves the position away from the token.
        text_.assign(input_ + position_, length);
        Consume(length);
        return token;
    }
}

// Returns a reference so that the caller can install a scanner and take it away again; it is null
// until then.
yyFlexLexer*& ActiveScanner() {
    static yyFlexLexer* active = nullptr;
    return active;
}
