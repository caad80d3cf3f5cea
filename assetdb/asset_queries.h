#pragma once
// Read-only questions about one asset: its public snapshot and its config.
//
// Placeholders, until the asset queries arrive:
//   GetAssetInfo    resets the snapshot and answers false, as for a KUID without record
//   GetAssetConfig  an empty reference, as for a KUID with neither spec nor record
#include <cstdint>

#include "assetdb/records/asset_info.h"
#include "core/kuid/kuid.h"
#include "core/soup/acs_chunk_ref.h"

// Fills the parts of the snapshot that the options ask for; false when the KUID has no
// record (the snapshot then holds the defaults and `exists` 0).
bool GetAssetInfo(const KUID& kuid, QDBAssetInfo& out, uint32_t options);

// The asset's config: the spec registry's, else the record's cached config; empty when the
// KUID has neither.
void GetAssetConfig(ACSChunkRef& out, const KUID& kuid);
