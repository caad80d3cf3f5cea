#include "core/containers/container_memory.h"

#include <new>

#include "core/log/korval_log.h"
#include "vex/base/memory.h"

// Running out of memory is a broken invariant: it is logged and raised as KorvalEx.
void* AllocContainerMemory(size_t bytes) {
    try {
        return Vex::Alloc(bytes);
    } catch (const std::bad_alloc&) {
        RaiseError("AllocContainerMemory> out of memory for %zu bytes", bytes);
    }
}

void FreeContainerMemory(void* memory) { Vex::Free(memory); }
