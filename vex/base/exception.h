#pragma once
// The engine exception: a description, a reason and the place it was raised.
#include <exception>
#include <source_location>
#include <string>

namespace Vex {

class Exception : public std::exception {
public:
    explicit Exception(std::string description, std::string reason = std::string(),
                       std::source_location where = std::source_location::current())
        : description_(std::move(description)), reason_(std::move(reason)), where_(where) {}

    virtual const char* GetKindText() const { return "Vex Exception"; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetReason() const { return reason_; }
    const std::source_location& GetLocation() const { return where_; }
    bool IsHardwareException() const { return false; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
    std::string reason_;
    std::source_location where_;
};

} // namespace Vex
