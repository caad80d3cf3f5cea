/*
 * Strips the quotes and an L prefix from a literal and copies the rest in one pass, replacing
 * escapes on request; the value is never longer than the text.
 */
#include "script/scan/string_literal.h"

#include <cstring>

bool UnescapeStringLiteral(char (&destination)[kLiteralBuffer], const char* text, bool resolve) {
    destination[0] = 0;
    size_t length = text ? std::strlen(text) : 0;
    // A text of at most 2,047 bytes keeps every write below, the final zero included, inside the
    // destination.
    if (length >= kLiteralBuffer) return false;
    // The closing quote goes first, so a lone quote leaves length 0 and gives an empty value.
    if (length > 0 && (text[length - 1] == '"' || text[length - 1] == '\'')) --length;
    size_t p = 0;
    if (p < length && text[p] == 'L') ++p;
    if (p >= length || (text[p] != '"' && text[p] != '\'')) return true;
    ++p;
    size_t out = 0;
    while (p < length) {
        char c = text[p++];
        if (resolve && c == '\\') {
            if (p >= length) break;
            const char e = text[p++];
            switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'v': c = '\v'; break;
                case 'r': c = '\r'; break;
                case 'f': c = '\f'; break;
                case 'b': c = '\b'; break;
                case 'a': c = '\a'; break;
                case '0': c = 0; break;
                default: c = e; break;   // \\ \' \" and every other character stand for themselves
            }
            if (c == 0) break;
        }
        destination[out++] = c;
    }
    destination[out] = 0;
    return true;
}
