/*
 * Refuses absolute values and any ".." component between slashes of either kind.
 */
#include "content/asset_inside_path.h"

#include <cstddef>

#include "vex/base/path.h"

namespace KexLib {

bool StaysInsideAsset(std::string_view value) {
    if (Vex::FilePath::IsAbsolute(value)) return false;
    size_t start = 0;
    // At the last component start becomes size + 1, which ends the loop.
    while (start <= value.size()) {
        size_t end = value.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = value.size();
        if (value.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace KexLib
