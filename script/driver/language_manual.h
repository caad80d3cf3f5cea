#pragma once
// The DaruDudodu language manual that "compile -d" prints.
const char* LanguageManualText();
