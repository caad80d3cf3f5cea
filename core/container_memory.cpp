#include "core/container_memory.h"

#include "vex/base/memory.h"

// The engine allocator throws std::bad_alloc when memory runs out; it is let through as it is
// until the fatal-error path is available here, and then becomes a logged KorvalEx.
void* AllocContainerMemory(size_t bytes) { return Vex::Alloc(bytes); }

void FreeContainerMemory(void* memory) { Vex::Free(memory); }
