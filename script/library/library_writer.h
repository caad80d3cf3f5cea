#pragma once
// Writes the compiled library (".gsl") of a compile context into a code buffer: the header
// with the source's identifiers and path, then the chunks of dependents (2), strings (3),
// classes (4), functions (5) and class units (6, holding 7 to 12). False when the library
// cannot be formed (a function whose operand depth does not return to 0, an override that
// changes the return type) or the buffer failed.
#include <cstdint>

class CodeBuffer;
class CompilerContext;

constexpr uint32_t kLibraryMagic = 0xF762575D;

bool WriteScriptLibrary(CompilerContext& context, CodeBuffer& out, const char* sourcePath);
