#pragma once
// The number-list reader that the field checks and conditions share.
#include <string_view>
#include <vector>

namespace KexLib {

// Every blank or comma ends the current number, which is converted as by atof and appended,
// so two separators in a row give a 0 entry and a trailing separator a final 0; the rest
// after the last separator is appended too. The list is never empty: "" gives {0}.
std::vector<float> ParseFloatList(std::string_view text);

} // namespace KexLib
