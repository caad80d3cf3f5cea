/*
 * Interns the text unchanged, with null read as empty.
 */
#include "content/ansi_text.h"

namespace KexLib {

Vex::PString ToAnsiText(const char* text) { return Vex::PString(text ? text : ""); }

} // namespace KexLib
