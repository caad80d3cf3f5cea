#pragma once
// Interface texts on their way into a results log. On Windows they were turned into the ANSI
// code page for the console; a Linux terminal shows UTF-8, so the text is kept as it is.
#include "vex/base/pstring.h"

namespace KexLib {

// An interned copy of the UTF-8 text; a null text gives the empty text.
Vex::PString ToAnsiText(const char* text);

} // namespace KexLib
