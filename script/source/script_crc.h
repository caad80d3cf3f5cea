#pragma once
// The two identifiers of a compiled library: the CRC-32 (IEEE 802.3) of the source text and
// the CRC-32 of the script's file name with ASCII capitals made small.
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* bytes, size_t length);
uint32_t Crc32Lower(const char* text);
