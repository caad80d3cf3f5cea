#pragma once
// The installation identifier kept in the asset index: bytes 0 to 2 random, byte 3 a counter
// of index writes (raised before each write, wrapping at 256), bytes 4 to 7 the machine hash.
// An index carried to another computer gets a new identifier on its first read there.
//
// The machine hash is a 16-bit word W in bytes 0 and 1 (little-endian), bytes 2 and 3 zero.
// W starts at 0; for each input byte d: W = (W rotated left by 5 within 16 bits) XOR d. The
// input is the computer name (at most 260 bytes), then the processor count (4 bytes), the
// architecture, the level and the revision (2 bytes each), all little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

#include "vex/base/string.h"

class TStream;

constexpr uint32_t kInstallationIdMagic = 0xDEADD00Du;
constexpr unsigned kMachineHashRotation = 5;

using InstallationIdBytes = std::array<uint8_t, 8>;

// The hash word of the given input bytes.
uint16_t MachineHashOf(const void* bytes, size_t n);

// Zeroes the identifier, its valid flag and the hash, then hashes this computer. Runs once
// before the program's entry.
void ComputeMachineHash();
std::array<uint8_t, 4> GetMachineHash();

// Bytes 0 to 2 random, counter 0, bytes 4 to 7 the machine hash; valid.
void CreateInstallationId();
bool InstallationIdMatchesMachine();
// The eight bytes as 16 lower-case hexadecimal digits.
Vex::String InstallationIdText();

// The magic, then the eight bytes with the counter raised first.
void WriteInstallationId(TStream& stream);
// The magic and the eight bytes. A wrong magic still consumes the eight bytes, so the stream
// stays aligned, but leaves the identifier as it was and answers false; so does a short read.
bool ReadInstallationId(TStream& stream);

InstallationIdBytes GetInstallationId();
bool InstallationIdIsValid();
void SetInstallationId(const InstallationIdBytes& bytes, bool valid);
