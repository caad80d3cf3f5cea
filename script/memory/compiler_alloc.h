#pragma once
// The compiler's memory comes from the engine allocator; its allocators report exhaustion as
// null instead of throwing, so that callers can turn it into a failed build.
#include <cstddef>
#include <new>

#include "vex/base/memory.h"

namespace Utils {

inline void* TryAlloc(size_t bytes) {
    try {
        return Vex::Alloc(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

inline void ReleaseMemory(void* p) {
    if (p) Vex::Free(p);
}

} // namespace Utils
