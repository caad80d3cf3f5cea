/*
 * Splits a text at blanks and commas into floats, gathering characters until a separator or the
 * end closes the piece.
 */
#include "content/tags/float_list.h"

#include <cstdlib>
#include <string>

namespace KexLib {

std::vector<float> ParseFloatList(std::string_view text) {
    std::vector<float> out;
    std::string current;
    auto flush = [&] {
        out.push_back(static_cast<float>(std::atof(current.c_str())));
        current.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',') {
            flush();
        } else {
            current += c;
        }
    }
    // Without this call "1,2" would give only 1.
    flush();
    return out;
}

} // namespace KexLib
