#pragma once
// The archive records kept in the index file, asked whether a KUID lies in an archive. Records
// enter the list only by reading the index block.
//
// Block: u32 list version 0, u32 n, then n records of: u32 record version 1, u8 flag, u32
// value, the archive path and the name as length-prefixed strings, u32 id, u32 k, k KUIDs
// (8 bytes each) and the end tag 0x41494E65 (the bytes "e", "N", "I", "A").
#include <cstdint>

#include "core/containers/block_list.h"
#include "core/kuid/kuid.h"
#include "vex/base/string.h"

class TStream;

struct AssetArchiveRecord {
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kEndTag = 0x41494E65u;

    uint8_t flag = 0;        // kept as read
    uint8_t stored = 0;      // 1 for a record read from the index; only those are written
    uint32_t value = 0;      // kept as read
    Vex::String archivePath;
    Vex::String name;
    uint32_t id = 0;         // random from 0 to 0x7FFFFFFF, replaced by the stored id when read
    BlockList<KUID, 64> kuids;

    AssetArchiveRecord();
};

class AssetArchiveList {
public:
    static constexpr uint32_t kVersion = 0;

    // Under the shared database lock: deletes every record.
    static void ClearAll();
    // Replaces the list by the block; any failure empties the list and answers false.
    static bool Read(TStream& stream);
    // Under the shared database lock: the stored records in list order.
    static void Write(TStream& stream);

    static int32_t Count();
    // The record at the index in list order, or null.
    static const AssetArchiveRecord* At(int32_t index);
};

// Under the shared database lock: true when some archive record lists the KUID.
bool IsKuidInArchive(const KUID& kuid);
