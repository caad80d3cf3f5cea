/*
 * Counts live tags, withdraws a dying tag from the error handler and data manager, and ties a
 * definition's validation entries to their checks. LoadValidation fills two parallel vectors,
 * which RunValidationConditions reads with one index.
 */
#include "content/tags/tag.h"

#include "content/conditions/validation_conditions.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/kex_names.h"

namespace KexLib {

std::atomic<int32_t> Tag::liveCount_{0};

Tag::Tag() { ++liveCount_; }

Tag::~Tag() {
    // Either singleton may be absent when a tag dies, so each is tested first.
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->RemoveByKey(this);
    if (DataManager::HasInstance()) DataManager::Instance()->RemoveTag(this);
    --liveCount_;
}

void Tag::LoadValidation(const ACSChunkRef& def) {
    const ACSChunkRef block = def.GetContainer(Names::kValidation);
    const uint32_t count = block.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString childName = block.GetChildName(i);
        for (const auto& row : TagValidationConditions()) {
            if (row.name != childName) continue;
            // Both vectors must grow together to stay aligned.
            conditions.push_back(row.check);
            conditionArguments.push_back(block.GetContainerAt(i));
        }
    }
}

bool RunValidationConditions(Tag& tag) {
    bool result = true;
    for (size_t i = 0; i < tag.conditions.size(); ++i) {
        if (!tag.conditions[i](tag, tag.conditionArguments[i])) result = false;
    }
    return result;
}

} // namespace KexLib
