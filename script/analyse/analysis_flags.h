#pragma once
// Flags that semantic analysis adds to syntax nodes and symbols.
#include <cstdint>

// An expression that names a storage place (a variable, a member, an element).
constexpr uint32_t kFlagLValue = 0x200;
// A call whose callee is a "." member access, and that "." node itself: the function is
// looked for in the object's class.
constexpr uint32_t kFlagCallThroughObject = 0x400;
// On a function symbol: declared by a prototype and not yet defined.
constexpr uint32_t kSymbolPrototypeOnly = 0x20000000;
// The declaration specifier bits a symbol passes on to the nodes that use it.
constexpr uint32_t kSpecifierBits = 0xFF;
