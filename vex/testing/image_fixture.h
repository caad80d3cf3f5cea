#pragma once
// Image files made in memory for tests and generated libraries.
#include <cstdint>
#include <vector>

namespace Vex::testing {

// A baseline JPEG of the RGB pixels (three bytes a pixel, rows top down) at the quality given.
std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, int quality);

} // namespace Vex::testing
