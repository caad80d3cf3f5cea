/*
 * Runs short script texts through the scanner and compares token codes, matched texts and the
 * final line count with expected values, then does the same for the values of quoted literals.
 * Scan drives a scanner that throws on a fatal error, so an oversized match can be tested inside
 * the process; a child process covers the real exit. Table cases run under a trace name, so a
 * failing row is named and the remaining rows still run.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "script/scan/flex_lexer.h"
#include "script/scan/string_literal.h"
#include "script/scan/tokens.h"

namespace {

// A scanner whose fatal errors throw instead of ending the process.
class TestLexer : public yyFlexLexer {
public:
    using yyFlexLexer::yyFlexLexer;

protected:
    // Leaving by an exception still satisfies [[noreturn]], because control never returns to the
    // scanner code that called it.
    [[noreturn]] void LexerError(const char* message) override { throw std::runtime_error(message); }
};

// The two vectors run in parallel: texts[i] is the matched text of tokens[i]. The closing 0 is in
// neither.
struct Scanned {
    std::vector<int> tokens;
    std::vector<std::string> texts;
    int line = 0;
};

Scanned Scan(const std::string& text) {
    TestLexer lexer(text.data(), text.size());
    Scanned out;
    for (int t; (t = lexer.yylex()) != 0;) {
        out.tokens.push_back(t);
        // YYText points into the scanner's own string, so the copy made here must come before the
        // next yylex. Being built from a C string, it stops at a NUL byte.
        out.texts.push_back(lexer.YYText());
    }
    out.line = lexer.lineno();
    return out;
}

TEST(Scanner, TokensAndLinesFollowTheRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> tokens;
        int line;
    };
    // Two rows worth tracing: 1..2 splits into 1. and .2 because the longest match takes the first
    // point. The row with blanks and comments has two line feeds in the block comment, one ending
    // the line comment and one after the carriage return, so the count goes from 1 to 5.
    const Case cases[] = {
        {"keywords are lower case only", "break Break inherited on onx", {KEYWORD_BREAK, IDENTIFIER, IDENTIFIER, KEYWORD_ON, IDENTIFIER}, 1},
        {"every keyword", "case continue default else for goto if null return switch while and or true false void bool int float "
                          "string object class include define static public native final thread game size isclass copy me new cast wait",
         {KEYWORD_CASE, KEYWORD_CONTINUE, KEYWORD_DEFAULT, KEYWORD_ELSE, KEYWORD_FOR, KEYWORD_GOTO, KEYWORD_IF, KEYWORD_NULL,
          KEYWORD_RETURN, KEYWORD_SWITCH, KEYWORD_WHILE, KEYWORD_AND, KEYWORD_OR, KEYWORD_TRUE, KEYWORD_FALSE, KEYWORD_VOID,
          KEYWORD_BOOL, KEYWORD_INT, KEYWORD_FLOAT, KEYWORD_STRING, KEYWORD_OBJECT, KEYWORD_CLASS, KEYWORD_INCLUDE,
          KEYWORD_DEFINE, KEYWORD_STATIC, KEYWORD_PUBLIC, KEYWORD_NATIVE, KEYWORD_FINAL, KEYWORD_THREAD, KEYWORD_GAME,
          KEYWORD_SIZE, KEYWORD_ISCLASS, KEYWORD_COPY, KEYWORD_ME, KEYWORD_NEW, KEYWORD_CAST, KEYWORD_WAIT}, 1},
        {"identifiers", "_a a_1 x9", {IDENTIFIER, IDENTIFIER, IDENTIFIER}, 1},
        {"0x and a blank is 0 then x", "0x 0X1f 0xG", {CONSTANT_INT, IDENTIFIER, CONSTANT_HEX, CONSTANT_INT, IDENTIFIER}, 1},
        {"leading zero is decimal", "0099", {CONSTANT_INT}, 1},
        {"floats", "1.5 .5 1. 1.5f 2.f", {CONSTANT_FLOAT, CONSTANT_FLOAT, CONSTANT_FLOAT, CONSTANT_FLOAT, CONSTANT_FLOAT}, 1},
        {"no exponent, capital F is an identifier", "1e5 1.5F", {CONSTANT_INT, IDENTIFIER, CONSTANT_FLOAT, IDENTIFIER}, 1},
        {"two floats from 1..2", "1..2", {CONSTANT_FLOAT, CONSTANT_FLOAT}, 1},
        {"1f is an int and an identifier", "1f", {CONSTANT_INT, IDENTIFIER}, 1},
        {"characters", "'a' L'b' '\\'' 'ab'", {CONSTANT_CHAR, CONSTANT_CHAR, CONSTANT_CHAR, CONSTANT_CHAR}, 1},
        {"empty quotes are no constant", "''", {SYMBOL_INVALID, SYMBOL_INVALID}, 1},
        {"strings", "\"\" L\"w\" \"a\\\"b\"", {CONSTANT_STRING, CONSTANT_STRING, CONSTANT_STRING}, 1},
        {"a string across two lines", "\"a\nb\" x", {CONSTANT_STRING, IDENTIFIER}, 2},
        {"an unterminated string is its quote then tokens", "\"ab c", {SYMBOL_INVALID, IDENTIFIER, IDENTIFIER}, 1},
        {"an unterminated wide string", "L\"ab", {IDENTIFIER, SYMBOL_INVALID, IDENTIFIER}, 1},
        {"an escaped line feed ends no literal", "\"a\\\nb\"", {SYMBOL_INVALID, IDENTIFIER, SYMBOL_INVALID, IDENTIFIER, SYMBOL_INVALID}, 2},
        {"dimension with blanks and a line feed", "a[ \n ]", {IDENTIFIER, SYMBOL_OP_DIM}, 2},
        {"dimension without blanks", "[]", {SYMBOL_OP_DIM}, 1},
        {"a carriage return is skipped", "[\r]", {'[', ']'}, 1},
        {"a comment breaks a dimension", "[/**/]", {'[', ']'}, 1},
        {"two-character operators", ">> << ++ -- <= >= == !=", {SYMBOL_RIGHT_SHIFT, SYMBOL_LEFT_SHIFT, SYMBOL_INC, SYMBOL_DEC,
                                                               SYMBOL_LTE, SYMBOL_GTE, SYMBOL_EQ, SYMBOL_NEQ}, 1},
        {"longest operator first", "a+++b", {IDENTIFIER, SYMBOL_INC, '+', IDENTIFIER}, 1},
        {"single characters", ";:{},=()[.&!~-+*/%<>^|", {';', ':', '{', '}', ',', '=', '(', ')', '[', '.', '&', '!', '~', '-',
                                                          '+', '*', '/', '%', '<', '>', '^', '|'}, 1},
        {"characters without a rule", "? # $ \\ @ \x80", {SYMBOL_INVALID, SYMBOL_INVALID, SYMBOL_INVALID, SYMBOL_INVALID,
                                                          SYMBOL_INVALID, SYMBOL_INVALID}, 1},
        {"a NUL byte", std::string("a\0b", 3), {IDENTIFIER, SYMBOL_INVALID, IDENTIFIER}, 1},
        {"block comments do not nest", "/* a /* b */ c */", {IDENTIFIER, '*', '/'}, 1},
        {"lines in comments and blanks count", "/*\n\n*/ x // y\n\t\v\f\r\n z", {IDENTIFIER, IDENTIFIER}, 5},
        {"an unterminated comment runs to the end", "a /* b\n", {IDENTIFIER}, 2},
        {"a line comment at the end", "a // b", {IDENTIFIER}, 1},
        {"the line ends the count", "\n\n\n", {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = Scan(c.text);
        EXPECT_EQ(s.tokens, c.tokens);
        EXPECT_EQ(s.line, c.line);
    }
}

TEST(Scanner, TokenTextsAreTheMatchedText) {
    // The texts keep quotes, prefix, unresolved escapes and the blank inside the brackets; turning
    // a literal into its value is left to UnescapeStringLiteral.
    const Scanned s = Scan("L\"x\\ny\" 0x1F 1.5f [ ]");
    EXPECT_EQ(s.texts, (std::vector<std::string>{"L\"x\\ny\"", "0x1F", "1.5f", "[ ]"}));
}

TEST(Scanner, AMatchBeyondTheInputBufferIsFatal) {
    // 16,384 bytes still fit the buffer; one more does not.
    const std::string fits = "\"" + std::string(yyFlexLexer::kBufferCapacity - 2, 'x') + "\"";
    EXPECT_EQ(Scan(fits).tokens, std::vector<int>{CONSTANT_STRING});
    // In turn 16,385 bytes of quoted string, 16,385 of identifier and 16,387 of line comment: the
    // limit holds for skipped text as well as for tokens.
    for (const std::string& text : {"\"" + std::string(yyFlexLexer::kBufferCapacity - 1, 'x') + "\"",
                                    std::string(yyFlexLexer::kBufferCapacity + 1, 'a'),
                                    "// " + std::string(yyFlexLexer::kBufferCapacity, 'c')}) {
        EXPECT_THROW(Scan(text), std::runtime_error);
    }
    // Long comments and unterminated quotes before long text are fine.
    EXPECT_EQ(Scan("/*" + std::string(40000, '\n') + "*/").line, 40001);
    // The quote never closes, so it becomes one invalid token and each of the 20,000 words an
    // identifier: 20,001 tokens from 40,001 bytes.
    std::string words = "\"";
    for (int i = 0; i < 20000; ++i) words += "w ";
    EXPECT_EQ(Scan(words).tokens.size(), 20001u);
}

TEST(Scanner, FatalErrorsEndTheProcessWithTwo) {
    const std::string text(yyFlexLexer::kBufferCapacity + 1, 'a');
    // The plain yyFlexLexer is used here, since TestLexer would throw. EXPECT_EXIT runs the block
    // in a child process and searches its error stream for the message.
    EXPECT_EXIT(
        {
            yyFlexLexer lexer(text.data(), text.size());
            lexer.yylex();
        },
        ::testing::ExitedWithCode(2), "input buffer overflow, can't enlarge buffer because scanner uses REJECT");
}

TEST(StringLiteral, QuotesPrefixesAndEscapes) {
    struct Case {
        const char* text;
        bool resolve;
        std::string value;
    };
    // A text without an opening quote gives an empty value yet still answers true; with resolve
    // off, a backslash and its letter stay as two characters.
    const Case cases[] = {
        {"\"plain\"", true, "plain"},
        {"L\"wide\"", true, "wide"},
        {"'c'", true, "c"},
        {"\"a\\nb\\tc\\vd\\re\\ff\\bg\\ah\"", true, "a\nb\tc\vd\re\ff\bg\ah"},
        {"\"q\\'\\\"\\\\\"", true, "q'\"\\"},
        {"\"ab\\0cd\"", true, "ab"},
        {"\"\\l\"", true, "l"},
        {"\"end\\", true, "end"},
        {"\"a\\nb\"", false, "a\\nb"},
        {"noquote", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[kLiteralBuffer];
        EXPECT_TRUE(UnescapeStringLiteral(out, c.text, c.resolve));
        EXPECT_EQ(std::string(out), c.value);
    }
    char out[kLiteralBuffer];
    // Two quotes and 2,045 letters make 2,047 bytes, the longest text accepted; one letter more
    // reaches 2,048 and is refused.
    const std::string longest = "\"" + std::string(kLiteralBuffer - 3, 'x') + "\"";
    EXPECT_TRUE(UnescapeStringLiteral(out, longest.c_str(), true));
    EXPECT_EQ(std::string(out).size(), kLiteralBuffer - 3);
    const std::string tooLong = "\"" + std::string(kLiteralBuffer - 2, 'x') + "\"";
    EXPECT_FALSE(UnescapeStringLiteral(out, tooLong.c_str(), true));
    // The buffer still held the 2,045 letters of the call before, so this proves that a refusal
    // empties it.
    EXPECT_STREQ(out, "");
}

} // namespace
