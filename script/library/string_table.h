#pragma once
// The library's string table: texts (not copied; they outlive the build) to string ids, given
// in the order of first request from 0.
#include <cstdint>

class CompilerContext;

// The id of the text, made on its first request. The text must stay valid until the library
// has been written. When the text cannot be entered, the context's stringsFailed is set and
// the writer refuses the library.
uint32_t GetStringId(CompilerContext& context, const char* text);
