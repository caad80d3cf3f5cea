/*
 * Looks up kinds and tag definitions in the schema held by DataManager and merges the validation
 * conditions an entry inherits into one block. The look-ups return an empty reference when nothing
 * fits, so callers test IsEmpty. The lock handed out at the end is one shared object that none of
 * these functions enter themselves.
 */
#include "content/schema/kind_schema.h"

#include <algorithm>
#include <vector>

#include "content/data_manager.h"
#include "content/kex_names.h"
#include "core/text/text_helpers.h"

namespace KexLib {
namespace {

ACSChunkRef TopLevelEntry(const Vex::PString& name) {
    ACSChunkRef entry = DataManager::Instance()->GetKindSchema().GetContainer(name);
    if (entry.IsEmpty() || entry.GetInt(Names::kTopLevel, 0) == 0) return ACSChunkRef();
    return entry;
}

// Works depth first: a parent's ancestors are merged before its own block, so the nearer entry
// overwrites the farther one. The branch holds only the current chain, so an entry reached along
// two separate paths is merged both times.
void MergeValidation(ACSChunkRef& validation, const ACSChunkRef& entry, std::vector<const ACSChunk*>& branch) {
    if (branch.size() > static_cast<size_t>(kMaxInheritDepth)) return;
    const ACSChunkRef schema = DataManager::Instance()->GetKindSchema();
    const ACSChunkRef inherit = entry.GetContainer(Names::kInherit);
    const uint32_t count = inherit.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ACSChunkRef parent = schema.GetContainer(inherit.GetChildName(i));
        if (parent.IsEmpty()) continue;
        if (std::find(branch.begin(), branch.end(), parent.Get()) != branch.end()) continue;
        branch.push_back(parent.Get());
        if (parent.HasChild(Names::kInherit)) MergeValidation(validation, parent, branch);
        branch.pop_back();
        const ACSChunkRef block = parent.GetContainer(Names::kValidation);
        const uint32_t conditions = block.GetChildCount();
        for (uint32_t c = 0; c < conditions; ++c) {
            const Vex::PString conditionName = block.GetChildName(c);
            ACSChunkRef condition = block->GetChild(conditionName);
            if (validation.IsEmpty()) validation.MakeContainer();
            // Removing before adding both replaces the arguments and moves the condition to the
            // end.
            validation.RemoveChild(conditionName);
            validation->AddChild(conditionName, condition);
        }
    }
}

} // namespace

ACSChunkRef FindKindSchemaEntry(const Vex::PString& kind) {
    Vex::PString name = kind;
    LowerCasePString(name);
    ACSChunkRef entry = TopLevelEntry(name);
    if (!entry.IsEmpty()) return entry;
    // A miss may mean the schema is out of date, so it is rebuilt once and searched again. Each
    // unknown kind therefore costs a rebuild.
    DataManager::Instance()->BuildKindSchema();
    return TopLevelEntry(name);
}

void MergeInheritedValidation(ACSChunkRef& validation, const ACSChunkRef& entry) {
    // The entry itself is on its own chain: an ancestor naming it again ends there.
    std::vector<const ACSChunk*> branch{entry.Get()};
    MergeValidation(validation, entry, branch);
}

// Named definitions in the entry win, then each parent is tried in the given order, its named
// definition before its tagarray. A nearer parent's tagarray thus hides a named definition farther
// away, and the entry's own tagarray comes last.
ACSChunkRef FindTagDefinition(const Vex::PString& name, const ACSChunkRef& entry,
                              const std::vector<ACSChunkRef>& parents) {
    auto child = [&](const ACSChunkRef& from) {
        const ACSChunkRef possibilities = from.GetContainer(Names::kSubpossibilities);
        return possibilities.IsEmpty() ? ACSChunkRef() : ChunkOrNull(possibilities->GetChild(name));
    };
    ACSChunkRef found = child(entry);
    if (!found.IsEmpty()) return found;
    for (const ACSChunkRef& parent : parents) {
        found = child(parent);
        if (!found.IsEmpty()) return found;
        found = parent.GetContainer(Names::kTagarray);
        if (!found.IsEmpty()) return found;
    }
    return entry.GetContainer(Names::kTagarray);
}

Vex::CriticalSection& ValidationLock() {
    static Vex::CriticalSection lock;
    return lock;
}

} // namespace KexLib
