#pragma once
// The text form of a chunk tree, the one people edit: one "name value" entry per line, a
// container as its name followed by its children between "{" and "}" lines.
//
// Written: the UTF-8 signature EF BB BF and CR LF first, CR LF after every entry, two blanks
// of indentation per depth, values starting at column 40, names lower-cased with blanks,
// control bytes and non-ASCII bytes turned into "_". Texts are quoted; numbers and KUIDs
// without whitespace are bare. A '"' inside a text is written as "'".
//
// Read: the kind of each value follows from how it is written (a "{" after the name, a
// number, a list of numbers, anything else is text or a KUID). The reader has no syntax
// errors: whatever is not an entry is read as text or ends the container. A file without
// the signature is taken to be in the ANSI code page and its texts are re-coded to UTF-8.
// Nesting deeper than kMaxTextSoupDepth ends the read with what came before.
#include <cstdint>
#include <string>

#include "core/soup/acs_chunk_ref.h"

class TStream;

constexpr int32_t kMaxTextSoupDepth = 256;

// Writes the tree; an empty reference writes nothing, not even the signature.
void WriteSoupText(const ACSChunkRef& tree, TStream& stream);

// The bytes WriteSoupText writes, appended to `out`.
void AppendSoupText(const ACSChunkRef& tree, std::string& out);

// Empties `out`, then (when the stream is open) reads entries into it up to the end of the
// stream or a "}" that closes the current container, where the stream is left. `utf8` is
// false at the top level and is then set by the signature.
void ReadTextSoup(ACSChunkRef& out, TStream& stream, bool utf8);

// The same over bytes in memory; returns how many bytes were consumed.
size_t ReadTextSoupBytes(ACSChunkRef& out, const void* bytes, size_t size, bool utf8);
