#pragma once
// 128-bit identifiers built from GUID text ("{8-4-4-4-12}" hex digits, braces optional).
#include <array>
#include <cstdint>
#include <string_view>

namespace Vex {

class UId {
public:
    constexpr UId() = default;
    explicit UId(std::string_view guidText);
    bool IsValid() const { return valid_; }
    bool operator==(const UId& o) const { return bytes_ == o.bytes_ && valid_ == o.valid_; }
    bool operator!=(const UId& o) const { return !(*this == o); }
    const std::array<uint8_t, 16>& Bytes() const { return bytes_; }

private:
    std::array<uint8_t, 16> bytes_{};
    bool valid_ = false;
};

} // namespace Vex
