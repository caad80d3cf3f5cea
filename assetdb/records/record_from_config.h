#pragma once
// Filling an asset record from its config soup: the kind tags, the display name, the region,
// era and keyword lists, the map KUID, the build number and the privileges. The pieces are
// separate so that the scans, the searches and the tests can reach each one.
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/string.h"

class QDBAssetRecord;

// False for a missing or empty config and, with readKuid, when the config's "kuid" is missing
// or null (the record's kuid is taken from it first). Otherwise fills the record and is true.
bool FillRecordFromConfig(const ACSChunkRef& config, QDBAssetRecord& record, bool readKuid);

// "korval-build" as a float plus 0.005 when it lies in [1, 100); else 2.0 for a config with
// "mesh-table", "class" or "scriptclass", and 1.3 for any other.
float BuildFromConfig(const ACSChunkRef& config);
// (int)((x + 0.005) * 100) of the config's own "korval-build" x (0 when absent): 2.5 gives 250.
int32_t BuildNumberOfConfig(const ACSChunkRef& config);

// The first non-empty of "username", "name", "asset-filename"; before build 2.9 every "_"
// becomes a blank; then MakeDisplayName.
Vex::String AssetNameFromConfig(const ACSChunkRef& config);
// Strips blanks, tabs and line ends from both ends, then one leading and one trailing quote
// (single or double); an empty result is the interface text of "$cm_general_untitled".
Vex::String MakeDisplayName(const Vex::String& text);

// The region codes the config names, as a ";" list.
Vex::String RegionListFromConfig(const ACSChunkRef& config);
// The eras the config names: "category-era" as it is, else the two- and four-digit years of
// "category-era-0", "category-era-1", ...
Vex::String EraListFromConfig(const ACSChunkRef& config);
// The category class list of the asset: its class, its type words and its custom tags.
Vex::String ComputeKindTags(const ACSChunkRef& config);
