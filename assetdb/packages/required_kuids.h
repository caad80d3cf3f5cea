#pragma once
// The KUIDs an asset's config makes it depend on, as packages and the dependency table see them.
//
// Stand-in, until the package tables arrive: CollectRequiredKuids appends every KUID the
// config tree mentions, less those of its "obsolete-table" and the asset's own KUID. The
// named tags, the "kuid-table" and the default interior of a locomotive come with the
// package tables.
#include "core/kuid/kuid.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/soup/kuid_collection.h"

// Appends to the set each KUID the config requires that the set does not hold yet.
void CollectRequiredKuids(const KUID& kuid, const ACSChunkRef& config, KUIDList& set);
