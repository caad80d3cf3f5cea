#pragma once
// "assets.tdx": the persistent form of the asset index. The writer always writes version 42;
// the reader takes versions 20 to 42 except 37 and 39. After the plain header (magic, version,
// total length, and from version 34 the seed) the body passes through the obfuscating stream.
// Every count and length read is checked against the bytes the file has left, and any short
// read, a block that does not parse, or a final position other than the total length fails
// the read with the index left empty.
#include <cstdint>

class QDBAssetIndex;
class TStream;

constexpr uint32_t kIndexFileMagic = 0xCEEBA2DBu;
constexpr uint32_t kIndexFileVersion = 42;

// Bytes a record of that version takes at least (every text empty).
uint32_t MinimumRecordBytes(uint32_t version);
bool IsReadableIndexVersion(uint32_t version);

// Writes the whole index at the stream's position; with no records nothing is written and
// the answer is true. False when the stream reported an error.
bool WriteDatabase(QDBAssetIndex& index, TStream& stream);
// Empties the index, then reads it; on any failure the index is emptied again and the answer
// is false.
bool ReadDatabase(TStream& stream, QDBAssetIndex& index);

// The file wrappers (paths in the program's spelling, on disk). WriteIndexFile creates or
// truncates the file, syncs it before closing and checks every step.
bool WriteIndexFile(QDBAssetIndex& index, const char* path);
bool ReadIndexFile(QDBAssetIndex& index, const char* path);
