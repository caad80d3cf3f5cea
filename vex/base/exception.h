#pragma once
// The engine exception: a description, a reason and the place it was raised.
#include <cstdint>
#include <exception>
#include <string>

namespace Vex {

// Where something was raised. Built from the compiler's builtins, which every supported
// compiler provides (std::source_location is not available everywhere yet).
struct SourceLocation {
    const char* file = "";
    const char* function = "";
    uint32_t line = 0;

    static constexpr SourceLocation Current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            uint32_t line = __builtin_LINE()) {
        return SourceLocation{file, function, line};
    }
};

class Exception : public std::exception {
public:
    explicit Exception(std::string description, std::string reason = std::string(),
                       SourceLocation where = SourceLocation::Current())
        : description_(std::move(description)), reason_(std::move(reason)), where_(where) {}

    virtual const char* GetKindText() const { return "Vex Exception"; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetReason() const { return reason_; }
    const SourceLocation& GetLocation() const { return where_; }
    bool IsHardwareException() const { return false; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
    std::string reason_;
    SourceLocation where_;
};

} // namespace Vex
