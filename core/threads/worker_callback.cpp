/*
 * Gives the unbound callback its answer, distinct from a bound one's 0.
 */
#include "core/threads/worker_callback.h"

int32_t CXCallbackBase::Invoke(uintptr_t) { return -1; }
