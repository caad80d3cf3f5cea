#pragma once
// Look-ups in the data manager's kind schema that are not tied to one node.
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"
#include "vex/base/sync.h"

namespace KexLib {

// The deepest chain of "inherit" blocks that the merges follow.
constexpr int kMaxInheritDepth = 256;

// The kind's top-level entry ("top-level" non-zero; the name is lower-cased first), or an
// empty reference. Builds the schema when the first look fails.
ACSChunkRef FindKindSchemaEntry(const Vex::PString& kind);

// Merges the "validation" blocks of the entries that `entry` inherits from into `validation`
// (the entry's own block, so the schema changes in place): an ancestor's condition replaces
// the entry's of the same name. An entry met again on its own inherit chain ends that branch.
void MergeInheritedValidation(ACSChunkRef& validation, const ACSChunkRef& entry);

// The definition of a tag: the entry's "subpossibilities" child of that name; else, for each
// parent in order, its "subpossibilities" child of that name or else its whole "tagarray"
// block; else the entry's own "tagarray" block. Empty when none is found.
ACSChunkRef FindTagDefinition(const Vex::PString& name, const ACSChunkRef& entry,
                              const std::vector<ACSChunkRef>& parents);

// Held by a validation run for its whole length: the merges above change the shared schema.
Vex::CriticalSection& ValidationLock();

} // namespace KexLib
