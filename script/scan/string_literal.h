#pragma once
// Turns a quoted literal's token text into its value: the closing quote, a leading "L" and
// the opening quote are dropped; with resolve, escapes are replaced (\n \t \v \r \f \b \a,
// \\ \' \", \0 ends the text, any other escaped character stands for itself, a backslash at
// the very end ends the text). The destination holds kLiteralBuffer bytes.
#include <cstddef>

constexpr size_t kLiteralBuffer = 2048;

// False, with the destination empty, for a text of kLiteralBuffer bytes or more, which the
// caller refuses; true otherwise.
bool UnescapeStringLiteral(char (&destination)[kLiteralBuffer], const char* text, bool resolve);
