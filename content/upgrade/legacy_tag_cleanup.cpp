/*
 * Removes leftover tags from a legacy config, using the kind schema to tell real tags from stray
 * ones. Both removers collect names first and delete afterwards, because deleting during the walk
 * would shift the child indices.
 */
#include "content/upgrade/legacy_tag_cleanup.h"

#include <vector>

#include "content/data_manager.h"
#include "content/kex_names.h"

namespace KexLib {
namespace {

const Vex::PString kAsset("asset");

} // namespace

bool IsSchemaTag(const Vex::PString& name) {
    const ACSChunkRef schema = DataManager::Instance()->GetKindSchema();
    const uint32_t count = schema.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ACSChunkRef entry = schema.GetContainerAt(i);
        // An entry without the top-level tag reads as 0 and is skipped like one that sets it to 0.
        if (entry.IsEmpty() || entry.GetInt(Names::kTopLevel, 0) == 0) continue;
        const ACSChunkRef possibilities = entry.GetContainer(Names::kSubpossibilities);
        if (!possibilities.IsEmpty() && possibilities.HasChild(name)) return true;
    }
    return false;
}

void RemoveDescriptionTrail(ACSChunkRef& config) {
    const uint32_t count = config.GetChildCount();
    uint32_t i = 0;
    while (i < count && config.GetChildName(i) != Names::kDescription) ++i;
    if (i == count) return;
    std::vector<Vex::PString> trail;
    // Starts one past the description, so the description itself is kept.
    for (++i; i < count; ++i) {
        const Vex::PString name = config.GetChildName(i);
        if (config.GetChildKind(name) == kChunkContainer || IsSchemaTag(name)) break;
        trail.push_back(name);
    }
    for (const Vex::PString& name : trail) config.RemoveChild(name);
}

void RemoveAssetTags(ACSChunkRef& config) {
    // Goes without a schema check; the loop below would miss it, as its prefix includes the
    // hyphen.
    config.RemoveChild(kAsset);
    // Every tag of a matching name goes, so removing by name once per occurrence suffices.
    std::vector<Vex::PString> doomed;
    for (uint32_t i = config.GetChildCount(); i-- > 0;) {
        const Vex::PString name = config.GetChildName(i);
        if (name.View().starts_with("asset-") && !IsSchemaTag(name)) doomed.push_back(name);
    }
    for (const Vex::PString& name : doomed) config.RemoveChild(name);
}

} // namespace KexLib
