#pragma once
// Recording the product build that a content root opened from a ".ja" archive declares.
#include <cstdint>
#include <string_view>

// Asks the file layer for the root's product code and build version: a non-zero code is
// recorded as (code, build); code 0 with build 0 on one of "builtin\1" to "builtin\4" is
// recorded as product 1, build 0; anything else records nothing.
void RecordArchiveProductBuild(std::string_view rootName);

// ---- Stand-in ------------------------------------------------------------------------
// SetProductBuild belongs to the database settings (the index's product-build soup), which
// are not part of the program yet; this stand-in keeps its name and arguments and records
// nothing. It moves to the settings' header when they arrive.
void SetProductBuild(int32_t n, int32_t value);
