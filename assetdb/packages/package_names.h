#pragma once
// The rules for the names a package may carry: which file and folder names are accepted,
// which extensions are packed, which files are left out without a word, and which relative
// paths stay below their folder.
#include <string_view>

// Not empty; not starting with a blank, "." or "~"; only letters A-Z and a-z, digits and
// - & , + ' . _ $ blank ( ) ~; not ending with a blank.
bool IsValidPackageFileName(std::string_view name);

// One of the 30 extensions a package carries (txt, tga, texture, ...), ignoring case.
bool IsPackageFileExtension(std::string_view name);

// "thumbs.db" and "pspbrwse.jbf" (any case), and names ending in ".imw" or ".gmw".
bool IsIgnoredPackageFile(std::string_view name);

// False when a separator ("/" or "\") stands at the start, right after another separator, or
// right after a run of "." that starts the path or follows a separator.
bool IsSafeRelativePath(std::string_view path);
