#pragma once
// Config values used as paths inside the asset folder.
#include <string_view>

namespace KexLib {

// True when the value is neither absolute nor has a ".." component, so that it never reaches
// outside the asset.
bool StaysInsideAsset(std::string_view value);

} // namespace KexLib
