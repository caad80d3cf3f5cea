#pragma once
// The constant vocabulary tables: regions, legacy category codes, kind and type to category
// class, and category class to group. Rows keep their order: every look-up takes the first
// row that matches, so a row listed after an equal one is never reached, and a class
// beginning with "?" is matched as written.
#include <cstdint>
#include <span>

// A region code held as a 32-bit value whose bytes, from the highest, are two blanks and the
// two letters.
constexpr uint32_t MakeRegionCode(char first, char second) {
    return 0x20200000u | (static_cast<uint32_t>(static_cast<uint8_t>(first)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(second));
}

struct RegionRow {
    uint32_t code;
    const char* name;
};

struct LegacyCategoryRow {
    const char* kind;           // empty: any kind
    const char* legacyCode;
    const char* categoryClass;
};

struct KindClassRow {
    const char* kind;            // lower case
    const char* typeExpression;  // empty: any type
    const char* categoryClass;
};

struct CategoryGroupRow {
    const char* classExpression;  // empty: every class list
    const char* groupName;
    int32_t priority;
};

// Countries, then "00" Generic, then further names for codes already listed.
std::span<const RegionRow> RegionTable();
std::span<const LegacyCategoryRow> LegacyCategoryTable();
std::span<const KindClassRow> KindClassTable();
// Ends with the catch-all row {"", "misc", -1}.
std::span<const CategoryGroupRow> CategoryGroupTable();
