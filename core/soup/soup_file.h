#pragma once
// Loading and saving config soups by file form. The form comes from a form text the caller
// gives (less one leading '.') or else from the text after the last '.' of the path, the
// whole path searched from its end; letter case does not matter. "txt" is the text form,
// "chump", "cdp" and "cdp2" the binary form; every other extension is refused.
//
// A root name picks one of the engine's named file containers; null or empty means a plain
// path.
#include <string_view>

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/string.h"

enum class SoupForm { kUnknown, kText, kBinary };

// The extension that decides the form.
Vex::String SoupFileExtension(std::string_view path, const char* form);
SoupForm SoupFormOf(std::string_view path, const char* form);

// Reads the file into `out`. False, with `out` unchanged, when the extension is refused or
// the file cannot be opened. True means only that: a damaged binary body or a text file
// without entries gives true with an empty `out`.
bool LoadSoupFile(ACSChunkRef& out, const char* rootName, const char* path, const char* form = nullptr);

// Writes the tree as a whole file: the new bytes go to a temporary file beside the target,
// which replaces the target only when every write, the sync and the close succeeded. False
// for a refused extension and for any failure, and the old file is then untouched.
bool SaveSoupFile(const ACSChunkRef& tree, const char* rootName, const char* path, const char* form = nullptr);
