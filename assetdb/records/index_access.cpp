/*
 * Keeps the installed index pointer without owning it; release store and acquire load publish it
 * across threads.
 */
#include "assetdb/records/index_access.h"

#include <atomic>

namespace {
std::atomic<QDBIndexAccess*> gIndexAccess{nullptr};
}

QDBIndexAccess* GetIndexAccess() { return gIndexAccess.load(std::memory_order_acquire); }

void SetIndexAccess(QDBIndexAccess* access) { gIndexAccess.store(access, std::memory_order_release); }
