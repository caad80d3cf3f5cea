#pragma once
// The download station's asset lists: a gzip file of text lines "<KUID> <kind code>
// <seconds> <name>", entered into the asset index. The decompressed list is capped; a larger
// one is a read error.
#include <cstdint>

class TStream;

constexpr int64_t kMaxAssetListBytes = int64_t(256) << 20;
constexpr int32_t kAssetListPiece = 524288;
constexpr int kAssetListLinesPerPause = 256;

// Reads the gzip file at the path whole (bounded) and applies it. False for a file that
// cannot be read or decompressed, or one that is too large.
bool ParseDownloadStationAssetList(const char* path);
// Applies every non-empty line to the registered index, pausing after every 256 lines.
// True; false only without an index.
bool ApplyDownloadStationAssetList(TStream& stream);

// The pause after every 256 lines: 10 ms by default; tests count them.
using AssetListPause = void (*)(int linesSoFar);
void SetAssetListPause(AssetListPause pause);
