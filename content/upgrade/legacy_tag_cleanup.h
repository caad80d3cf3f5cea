#pragma once
// The clean-up rules of the legacy config upgrade that depend on the kind schema: tags that a
// forgiving text reader made out of description and licence text.
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

namespace KexLib {

// True when some top-level entry of the kind schema lists the name among its
// "subpossibilities".
bool IsSchemaTag(const Vex::PString& name);

// Removes the tags that follow the first "description", up to the first container or schema
// tag. Each collected name is removed by name.
void RemoveDescriptionTrail(ACSChunkRef& config);

// Removes "asset", then every tag named "asset-..." that is not a schema tag.
void RemoveAssetTags(ACSChunkRef& config);

} // namespace KexLib
