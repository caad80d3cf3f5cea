#pragma once
// QDBAssetInfo: the public snapshot of one asset record that the command handlers read (and
// that serves them as their option record). Every field is a copy; a fresh or reset snapshot
// holds the defaults below.
#include <cstdint>

#include "vex/base/string.h"

// Which parts of the snapshot to fill.
constexpr uint32_t kInfoDisplayName = 1;
constexpr uint32_t kInfoCategoryText = 2;
constexpr uint32_t kInfoListTexts = 4;
constexpr uint32_t kInfoComputedStates = 8;
constexpr uint32_t kInfoInArchive = 16;
constexpr uint32_t kInfoAll = 255;

// locationBits
constexpr uint8_t kInfoLocUpToDate = 0x01;
constexpr uint8_t kInfoLocHasLocalFolder = 0x04;
constexpr uint8_t kInfoLocInstalled = 0x08;
constexpr uint8_t kInfoLocBuiltIn = 0x10;
constexpr uint8_t kInfoLocArchiveRoot = 0x20;
constexpr uint8_t kInfoLocDownloadStation = 0x40;
constexpr uint8_t kInfoLocInArchive = 0x80;

// statusBits
constexpr uint8_t kInfoStatusOpenForEdit = 0x01;
constexpr uint8_t kInfoStatusFaulty = 0x02;
constexpr uint8_t kInfoStatusWarnings = 0x04;
constexpr uint8_t kInfoStatusMissingDeps = 0x08;
constexpr uint8_t kInfoStatusFaultyDeps = 0x10;
constexpr uint8_t kInfoStatusRequiresOthers = 0x20;
constexpr uint8_t kInfoStatusRequiredByOthers = 0x40;
constexpr uint8_t kInfoStatusPermitEdit = 0x80;

// privilegeBits
constexpr uint8_t kInfoPrivPermitCommit = 0x01;
constexpr uint8_t kInfoPrivListing = 0x02;

struct QDBAssetInfo {
    Vex::String displayName;
    Vex::String regionList;
    uint8_t locationBits = kInfoLocUpToDate;
    uint8_t statusBits = 0;
    uint8_t privilegeBits = 0;   // two bits
    int32_t authorId = 0;
    Vex::String eraList;
    int32_t sizeOnDisk = -1;
    const char* categoryText = nullptr;
    Vex::String kindTags;
    uint8_t localBits = 0;       // locationFlags bits 0-3
    uint8_t rating = 255;
    float build = 0.0f;
    uint64_t installedTime = 0;
    uint64_t modifiedTime = 0;
    uint8_t exists = 0;

    void Reset() { *this = QDBAssetInfo(); }
};
