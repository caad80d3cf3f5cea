#pragma once
// Packing one installed asset into a package entry: the asset's config children, then
// "compression", then "files", the tree of the asset's folder without its config files.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

// Flags of PackAsset; the exports pass both.
constexpr uint32_t kPackCompressLzss = 1;             // "compression" "LZSS", else "" (stored)
constexpr uint32_t kPackRemoveGeneratedTextures = 2;  // leave out ".texture" files made from ".texture.txt"

// Makes the entry of an installed asset. On failure ("$qdb_unable_to_open",
// "$qdb_already_open_for_edit", "$qdb_unable_read_config", "$qdb_unable_read_files") the
// entry holds only "compression", which adding to a package refuses. Never throws.
void PackAsset(ACSChunkRef& entry, const KUID& kuid, ResultsLog& log, uint32_t flags);

// What PackAsset does once it holds the config and the asset's folder: reads the folder's
// files, drops the config files (and generated textures when asked), names the folder in
// "asset-filename" for a config older than 2.5 without one, and builds the entry from a copy
// of the config. False, with "$qdb_unable_read_files" and the entry holding only
// "compression", when the files could not be read. The config itself is not changed.
bool PackAssetFolder(ACSChunkRef& entry, const ACSChunkRef& config, const Vex::PString& root, const char* folder,
                     ResultsLog& log, uint32_t flags);
