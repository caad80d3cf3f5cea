/*
 * Keeps one process-wide set of hooks, created on first use with every slot null.
 */
#include "assetdb/validation_hooks.h"

namespace {

ValidationHooks& Installed() {
    static ValidationHooks hooks;
    return hooks;
}

} // namespace

void SetValidationHooks(const ValidationHooks& hooks) { Installed() = hooks; }

const ValidationHooks& GetValidationHooks() { return Installed(); }
