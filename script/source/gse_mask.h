#pragma once
// The 32-byte table that masks the body of a ".gse" file. Masking is obfuscation only: the
// table is built into the program (or set with KORVALUTIL_GSE_MASK, 64 hex digits), so anyone
// with the program can read an enciphered script. It does not protect a script's source.
#include <array>
#include <cstdint>

using GseMask = std::array<uint8_t, 32>;

// The table in force: KORVALUTIL_GSE_MASK when it holds exactly 64 hex digits, else the
// built-in default (a value of another form is reported once in the log and ignored).
const GseMask& GetGseMask();
const GseMask& DefaultGseMask();
// Parses 64 hex digits; false for any other text.
bool ParseGseMask(const char* text, GseMask& out);
