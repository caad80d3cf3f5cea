#include "assetdb/asset_queries.h"

// Placeholders: see the header.

bool GetAssetInfo(const KUID&, QDBAssetInfo& out, uint32_t) {
    out.Reset();
    return false;
}

void GetAssetConfig(ACSChunkRef& out, const KUID&) { out.Reset(); }
