#pragma once
// yyFlexLexer: the scanner of the script language. It splits a source text into tokens by
// the language's lexical rules: the longest match wins and, of equal lengths, the earlier
// rule. It counts lines: after every match (skipped text included) each line feed in it
// raises the count, so the count is the line where the last match ended.
//
// A single match longer than the 16,384-byte input buffer is fatal, as are the other
// internal failures: the message and a line feed go to the error stream and the process
// ends with exit code 2 (LexerError, which a subclass may replace).
#include <cstddef>
#include <cstdint>
#include <string>

class FlexLexer {
public:
    virtual ~FlexLexer() = default;
    virtual int yylex() = 0;
    const char* YYText() const { return text_.c_str(); }
    int YYLeng() const { return static_cast<int>(text_.size()); }
    int lineno() const { return lineno_; }

protected:
    std::string text_;
    int lineno_ = 1;
};

class yyFlexLexer : public FlexLexer {
public:
    static constexpr size_t kBufferCapacity = 16384;

    yyFlexLexer() = default;
    // Scans `length` bytes of text (not copied; they must outlive the scanner).
    yyFlexLexer(const char* text, size_t length) { SwitchTo(text, length); }
    ~yyFlexLexer() override = default;

    // Restarts on a new text, in the normal condition; the line count goes on.
    void SwitchTo(const char* text, size_t length);
    // The next token's code, 0 at the end of the input.
    int yylex() override;

protected:
    [[noreturn]] virtual void LexerError(const char* message);

private:
    // Length of the longest match at the position and its token (0 for skipped text).
    size_t MatchAt(size_t at, int& token) const;
    size_t QuotedLength(size_t at, char quote) const;
    void Consume(size_t length);

    const char* input_ = "";
    size_t length_ = 0;
    size_t position_ = 0;
    bool inComment_ = false;
};

// The scanner of the file being parsed, or null between files.
yyFlexLexer*& ActiveScanner();
