/*
 * Wraps malloc and free; zero-byte requests take one byte, avoiding a null result.
 */
#include "vex/base/memory.h"

#include <cstdlib>

namespace Vex {

void* Alloc(size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void Free(void* p) { std::free(p); }

} // namespace Vex
