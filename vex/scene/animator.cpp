/*
 * Add checks a named file in steps and records the name only once its bytes have been read, so a
 * failed call leaves the list unchanged.
 */
#include "vex/scene/animator.h"

#include "vex/assets/resource_database.h"
#include "vex/base/file_system.h"

namespace Vex {

int32_t Animator::Add(std::string_view name) {
    (void)scene_;
    (void)modifier_;
    if (!database_) return kNotFound;
    const std::string path = database_->GetFileName(name);
    if (path.empty() || !FileOps::Exists(path)) return kNotFound;
    std::vector<uint8_t> bytes;
    if (!database_->ReadFile(name, bytes) || bytes.empty()) return kUnreadable;
    animations_.emplace_back(name);
    return kAdded;
}

} // namespace Vex
