#pragma once
// Percent-encoding of a URL query value: every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") becomes "%XX".
#include <string>
#include <string_view>

std::string PercentEncodeQueryValue(std::string_view value);
