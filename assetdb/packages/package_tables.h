#pragma once
// The package soup's entries and tables. A package holds "assets" (one entry per asset, named
// by its KUID's tag form, in the order added), then "contents-table" (the entries' KUIDs),
// "kuid-table" (the KUIDs the entries require and no entry provides), "obsolete-table" (the
// KUIDs the entries declare obsolete), "kind" "archive" and "package-version" 1.
#include <cstdint>

#include "assetdb/packages/package_kuid_set.h"
#include "core/kuid/kuid.h"
#include "core/soup/acs_chunk_ref.h"

// The KUID of the traincar interior an engine without "interior" needs.
extern const KUID kDefaultEngineInterior;   // -10:172, version 127

// Adds to the set what the config requires: every KUID its tree refers to, its "kuid-table",
// the KUIDs of a few named tags, and the default interior of an engine traincar without one;
// less its own KUID and its "obsolete-table".
void CollectRequiredKuids(const KUID& kuid, const ACSChunkRef& config, PackageKuidSet& set);
// Adds the config's "obsolete-table" and "obsoletes-kuid", then removes its own KUID.
void CollectObsoleteKuids(const KUID& kuid, const ACSChunkRef& config, PackageKuidSet& set);

// Remakes the three tables from the entries and moves them to the end, then "kind" and
// "package-version".
void RebuildPackageTables(ACSChunkRef& package);

// The position of the entry whose "kuid" is the KUID, or -1. A walk over the entries.
int32_t FindPackageAsset(const ACSChunkRef& package, const KUID& kuid);
int32_t GetPackageAssetCount(const ACSChunkRef& package);
// The entry at that position; an empty handle past the end.
ACSChunkRef GetPackageAsset(const ACSChunkRef& package, int32_t index);
// The payload of the soup's child of that name.
ACSRawDataRef GetPackageChunk(const ACSChunkRef& soup, const Vex::PString& name);
