#pragma once
// The "ANSI code page" of the program: always Windows-1252, from our own tables, whatever the
// environment's locale says. The five bytes the page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the code points of the same value and back, so ANSI -> UTF-8 never fails.
// UTF-8 is decoded strictly: overlong forms, surrogates, values above U+10FFFF and truncated
// sequences are malformed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vex {

// The code page number the program reports as the system's ANSI code page.
constexpr uint32_t kAnsiCodePage = 1252;
inline uint32_t GetACP() { return kAnsiCodePage; }

// The code point of an ANSI byte. Total: every byte has one.
char32_t AnsiToCodePoint(uint8_t byte);

// The ANSI byte of a code point, or -1 when the page has no byte for it (no best fit).
int CodePointToAnsi(char32_t codePoint);

// Decodes one UTF-8 character from the `size` bytes at `text`. Returns the number of bytes it
// took (1 to 4), or 0 when the bytes there are malformed or truncated (or `size` is 0).
size_t DecodeUtf8(const char* text, size_t size, char32_t& codePoint);

// Appends the UTF-8 form of a code point (which must be a scalar value) to `out`.
void AppendUtf8(char32_t codePoint, std::string& out);

bool IsValidUtf8(std::string_view text);

// ANSI -> UTF-8; never fails.
std::string AnsiToUtf8(std::string_view text);

// UTF-8 -> ANSI. Returns false, leaving `out` unspecified, when `text` is malformed UTF-8.
// A well-formed character that the page lacks becomes "?" and the conversion still succeeds.
bool Utf8ToAnsi(std::string_view text, std::string& out);

// Size in bytes of the UTF-8 form of an ANSI text (no terminator counted).
size_t AnsiToUtf8Size(std::string_view text);

} // namespace Vex
