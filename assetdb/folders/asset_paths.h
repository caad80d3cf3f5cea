#pragma once
// The one form in which the asset database stores and compares the folder paths of assets
// (local and editing folders, folders inside a root): the components as they are spelled on
// disk, joined by "\", with no leading, trailing or doubled separators. Paths reach the
// database with either separator and in any letter case (the file layer accepts both), so a
// stored path and a scanned one only compare equal once both are in this form.
#include <string_view>

#include "vex/base/string.h"

// The relative path in that form. With a base folder (absolute, any separators) the
// components that exist below it take their spelling on disk; missing ones, and all of
// them without a base, keep the caller's spelling.
Vex::String CanonicalRelativePath(std::string_view relative, std::string_view base = std::string_view());
// The absolute path of an existing or new folder with the same rule for every component.
Vex::String CanonicalAbsolutePath(std::string_view absolute);
