#pragma once
// Recording the product build that a content root opened from a ".ja" archive declares.
#include <cstdint>
#include <string_view>

#include "assetdb/database_settings.h"

// Asks the file layer for the root's product code and build version: a non-zero code is
// recorded as (code, build); code 0 with build 0 on one of "builtin\1" to "builtin\4" is
// recorded as product 1, build 0; anything else records nothing.
void RecordArchiveProductBuild(std::string_view rootName);

