#pragma once
// Writes the compiled library (".gsl") of a compile context into a code buffer. False when
// the library cannot be formed or the buffer failed.
class CodeBuffer;
class CompilerContext;

bool WriteScriptLibrary(CompilerContext& context, CodeBuffer& out);
