#pragma once
// The content checksum of a package entry's files ("dsid"). It is an unkeyed sum that lets an
// install skip the file check of an entry it recognises; it proves nothing about who made the
// package, and the tree writer applies its name and extension rules whatever it says.
#include <cstdint>

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/string.h"

struct ContentChecksumPair {
    int32_t sum = 0;
    int32_t count = 0;
    bool operator==(const ContentChecksumPair&) const = default;
};

// {0, 0} for at most 4 bytes. Otherwise the whole little-endian 32-bit words (trailing bytes
// are not read) are added and the sum rotated through (sum << 1) | (sum >> 30), the right
// shift arithmetic on the signed sum and every addition wrapping; a sum of 0 becomes 1.
ContentChecksumPair ContentChecksum(const uint8_t* bytes, int64_t length);
// Adds the counts and the sums (wrapping); a sum of 0 becomes 1.
void CombineChecksums(ContentChecksumPair& into, const ContentChecksumPair& pair);
// Containers by their own checksum, raw data by its payload as stored, other kinds not at all.
ContentChecksumPair SoupContentChecksum(const ACSChunkRef& tree);
// Of the soup's "files" child.
ContentChecksumPair FilesChecksum(const ACSChunkRef& soup);
// "count:sum", both signed decimals.
Vex::String FormatChecksum(const ContentChecksumPair& pair);

// Stores the formatted checksum of the entry's files as its "dsid".
void SetAssetEntryDsid(ACSChunkRef& entry);
// The stored "dsid" (empty when absent) equals the formatted checksum of the entry's files.
bool CheckAssetDsid(const ACSChunkRef& entry);
