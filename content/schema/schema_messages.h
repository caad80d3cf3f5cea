/*
 * Each reporter fetches the error handler first and formats through Text only when there is one,
 * so a dropped message costs no formatting. Text uses the data manager's instance without a check,
 * so the data manager must exist whenever an error handler does.
 */
#pragma once
// Reports a numbered message of the data manager's table to the error handler; dropped
// when there is no error handler.
#include <cstdint>
#include <initializer_list>

#include "content/data_manager.h"
#include "content/error_handler.h"
#include "vex/base/format.h"

namespace KexLib::SchemaMessages {

inline Vex::PString Text(uint32_t number, std::initializer_list<Vex::FormatArg> args) {
    return Vex::PString(DataManager::Instance()->FormatMessage(number, args));
}

// The plain forms pass an empty argument list, so they fit messages that need no values filled in.
inline void PlainError(uint32_t number) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportPlainError(Text(number, {}));
}
inline void PlainWarning(uint32_t number) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportPlainWarning(Text(number, {}));
}
inline void Error(uint32_t number, std::initializer_list<Vex::FormatArg> args, const Container* owner) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportError(Text(number, args), owner);
}
// The tag pointer itself becomes the key of the stored problem, so a problem can be matched to its
// tag by address.
inline void KeyedError(uint32_t number, std::initializer_list<Vex::FormatArg> args, const Tag* key) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportKeyedError(Text(number, args), key);
}
inline void KeyedWarning(uint32_t number, std::initializer_list<Vex::FormatArg> args, const Tag* key) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportKeyedWarning(Text(number, args), key);
}

} // namespace KexLib::SchemaMessages
