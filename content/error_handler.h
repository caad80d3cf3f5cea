#pragma once
// The content library's process-wide collector of validation problems. For now only its
// lifetime exists: created first at start-up and destroyed last at shut-down.
namespace KexLib {

class ErrorHandler {
public:
    static void Create();
    static void Destroy();
    static ErrorHandler* Instance();
};

} // namespace KexLib
