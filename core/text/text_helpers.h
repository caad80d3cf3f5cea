#pragma once
// Small text functions over byte texts, Vex::String and interned PStrings: code-page
// conversion, case folding and comparison, wildcard and partial matching, identifier
// sanitising and first-occurrence replacement. Letter case is ASCII only ("A"-"Z" <-> "a"-"z",
// bytes 0x80-0xFF untouched) and never depends on the locale.
#include <cstdint>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

// In-place conversion of a NUL-terminated text from UTF-8 to the ANSI code page
// (Windows-1252). 0 on success. When the converted text with its terminator needs more than
// `capacity` bytes, returns that size and changes nothing. When the text is not valid UTF-8,
// every byte 0x80-0xFF of it becomes "?" and the result is -1. A character the code page
// lacks becomes "?" and counts as success. Only the first `capacity` bytes are ever read.
int32_t ConvertUTF8ToANSI(char* text, int32_t capacity);

// The same from the ANSI code page to UTF-8; every byte has a character, so it fails only
// for want of room (or a null text: -1).
int32_t ConvertANSIToUTF8(char* text, int32_t capacity);

// -1, 0 or 1 as `a` sorts before, equal to or after `b`: byte by byte through the collation
// table, in which letters equal their other case and sort before every other byte, control
// bytes 0x01-0x1F sort last, and all else sorts by its value. A prefix sorts first; a null
// text sorts before any text and equals another null.
int CompareTextNoCase(const char* a, const char* b);

// The collation value of a byte as CompareTextNoCase uses it.
uint8_t CollationValue(uint8_t byte);

// Lower-cases the bytes of `buffer` up to its terminator. When no terminator lies within
// `length` bytes, one is written into the last byte and the result is false.
bool LowerCaseBuffer(char* buffer, int32_t length);

void LowerCaseString(Vex::String& text);
void LowerCasePString(Vex::PString& text);   // re-interned; a null PString stays null

// Equal ignoring ASCII case. A null PString equals only a null text, and a null text only a
// null PString.
bool PStringEqualsTextNoCase(const Vex::PString& name, const char* text);

Vex::PString CopyPString(const Vex::PString& text);
// target := target followed by source; just source when the target is null or empty.
void AppendPString(Vex::PString& target, const Vex::PString& source);
// a followed by b; null only when both are null.
Vex::PString ConcatPStrings(const Vex::PString& a, const Vex::PString& b);
// Keep only the last / first n bytes; nothing changes when n is not below the length.
void PStringKeepRight(int32_t n, Vex::PString& text);
void PStringTruncate(int32_t n, Vex::PString& text);

// A copy in which every byte other than "0"-"9", "A"-"Z", "a"-"z", "_" and blank becomes
// "_", with trailing blanks removed.
Vex::String SanitiseIdentifier(const char* text);

// Searches `text` for `pattern` ignoring ASCII case. At the first position where the whole
// pattern matches, returns the pattern's length and sets `atStart` to whether that position
// is the start of the text; otherwise returns the longest matched beginning of the pattern
// over all positions and sets `atStart` to false. Null texts give 0.
int32_t MatchTextCaseless(const char* text, const char* pattern, bool& atStart);

// "?" matches any one byte, every other pattern byte must equal the text's ignoring ASCII
// case. True at the pattern's end when prefixes are allowed or the text has ended too.
bool WildcardMatch(const char* pattern, const char* text, bool prefixAllowed);

// Replaces the first exact occurrence of `find` by `replacement`; false (nothing changes)
// when it does not occur or `find` is empty.
bool ReplaceFirstInPString(const char* find, Vex::PString& text, const char* replacement);
// The same with a replacement formatted from a format of the program's own.
bool ReplaceFirstInPStringF(const char* find, Vex::PString& text, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
