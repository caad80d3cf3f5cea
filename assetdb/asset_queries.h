#pragma once
// Read-only questions about one asset that the commands, the packer and the installer ask:
// its public snapshot, whether it or its dependencies are faulty or missing, its dependency
// and obsolete lists, its config, its description and its thumbnail. Each takes the database
// lock shared for its own run and reports absence by its result (false, empty, 0); none adds
// a results-log entry or changes files. The snapshot with computed states and the dependency
// queries may cache dependency states in the records.
#include <cstdint>

#include "assetdb/records/asset_info.h"
#include "core/kuid/kuid.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/soup/kuid_collection.h"
#include "vex/base/path.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// Resets the snapshot, then fills the parts the options ask for (kInfo* bits); false when
// the KUID has no record (the snapshot then holds the defaults and `exists` 0).
bool GetAssetInfo(const KUID& kuid, QDBAssetInfo& out, uint32_t options);

// The record is marked faulty and has an archive path or a local folder.
bool IsAssetFaulty(const KUID& kuid);
// No record: false; else the asset itself or one of its dependencies is faulty.
bool IsAssetOrDependencyFaulty(const KUID& kuid);
// No record: countUninstalled; a record without any location: countUninstalled; else the
// record's cached missing-dependency state.
bool AssetHasMissingDependencies(const KUID& kuid, bool countUninstalled);

// Appends the KUIDs the asset makes obsolete, directly or through a chain. Always true.
bool ListObsoleteEntries(const KUID& kuid, KUIDList& list);
// Appends the asset's "requires" set from the dependency table. Always true.
bool ListDependencies(const KUID& kuid, KUIDList& list);

// The asset's config: the spec registry's, else the record's cached config; empty when the
// KUID has neither.
void GetAssetConfig(ACSChunkRef& out, const KUID& kuid);

// The record's stored description text, else its config's "description"; empty without a
// record. For an asset without any location the web look-up is asked, which gives no text.
void GetAssetDescription(Vex::String& out, const KUID& kuid);

// Thumbnail search results.
constexpr int32_t kThumbnailFound = 1;
constexpr int32_t kThumbnailNone = 0;
constexpr int32_t kThumbnailPending = -1;

// Finds the picture that best fits `size` pixels: the cached download, else the config's
// "thumbnails" entry of lowest cost, else the asset's icon textures. 1 with the root name and
// the path inside it; 0 when none is found; -1 when a web request for an asset without any
// location is pending. Each candidate is written to the out root and path as it is formed,
// before it is tested, so a result of 0 leaves the last candidate formed there. Names taken
// from the config stay inside the asset's folder: an absolute name or one with a ".."
// component forms no candidate; a candidate that would not fit a path is not formed either.
int32_t FindAssetThumbnail(const KUID& kuid, int32_t size, Vex::PString& rootName, Vex::FilePath& path);

// The cost of a thumbnail of `pixels` (the larger side) for a requested size: the surplus
// when it is at least as large, twice the shortfall otherwise.
int32_t ThumbnailCost(int32_t pixels, int32_t size);
