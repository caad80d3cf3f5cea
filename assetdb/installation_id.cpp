/*
 * Keeps the eight-byte installation identifier and ties it to the machine it was made on. The
 * first three bytes are random, the fourth counts writes, and the last four repeat a hash of the
 * computer name and processor data. The hash is computed at start-up; a read of the index then
 * replaces the identifier, and the caller compares it with the hash and creates a new one on a
 * mismatch. All shared state is accessed under one lock.
 */
#include "assetdb/installation_id.h"

#include <mutex>
#include <string>

#include "core/streams/stream.h"
#include "vex/base/rand.h"
#include "vex/sys/system_info.h"

namespace {

// The index is read and written under the database lock, but the text may be asked for from
// elsewhere, so the state has a lock of its own.
std::mutex& StateLock() {
    // Built on first use, because g_computeAtStartUp already locks it while globals are being
    // constructed.
    static std::mutex lock;
    return lock;
}

InstallationIdBytes g_id{};
bool g_valid = false;
std::array<uint8_t, 4> g_machineHash{};

struct MachineHashAtStartUp {
    MachineHashAtStartUp() { ComputeMachineHash(); }
} g_computeAtStartUp;

void PutLE(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

uint16_t MachineHashOf(const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint16_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        // Rotating instead of shifting keeps the high bits in play, so the order of the bytes
        // matters. Empty input gives 0, and the single byte 0x41 gives 0x0041.
        w = static_cast<uint16_t>(((w << kMachineHashRotation) | (w >> (16 - kMachineHashRotation))) ^ p[i]);
    }
    return w;
}

void ComputeMachineHash() {
    std::string input = Vex::GetComputerName();
    if (input.size() > 260) input.resize(260);
    const Vex::SystemInfo info = Vex::GetSystemInfo();
    // Fixed widths and low byte first add exactly ten bytes, so the same machine gives the same
    // hash at every start.
    PutLE(input, info.numberOfProcessors, 4);
    PutLE(input, info.processorArchitecture, 2);
    PutLE(input, info.processorLevel, 2);
    PutLE(input, info.processorRevision, 2);
    const uint16_t w = MachineHashOf(input.data(), input.size());
    std::lock_guard<std::mutex> guard(StateLock());
    // A new hash also discards the current identifier, so calling this after the index was read
    // loses the one that was loaded.
    g_id.fill(0);
    g_valid = false;
    g_machineHash = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), 0, 0};
}

std::array<uint8_t, 4> GetMachineHash() {
    std::lock_guard<std::mutex> guard(StateLock());
    return g_machineHash;
}

void CreateInstallationId() {
    InstallationIdBytes id{};
    for (int i = 0; i < 3; ++i) id[i] = static_cast<uint8_t>(Vex::Rand::NextInt(0, 255));
    std::lock_guard<std::mutex> guard(StateLock());
    id[3] = 0;
    // Copied under the lock, so the identifier always carries the hash that
    // InstallationIdMatchesMachine compares.
    for (int i = 0; i < 4; ++i) id[4 + i] = g_machineHash[i];
    g_id = id;
    g_valid = true;
}

bool InstallationIdMatchesMachine() {
    std::lock_guard<std::mutex> guard(StateLock());
    for (int i = 0; i < 4; ++i) {
        if (g_id[4 + i] != g_machineHash[i]) return false;
    }
    return true;
}

Vex::String InstallationIdText() {
    static const char kHex[] = "0123456789abcdef";
    const InstallationIdBytes id = GetInstallationId();
    Vex::String text;
    for (uint8_t b : id) {
        // High half first, so 0xA5 becomes "a5" and the whole text has 16 characters.
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

void WriteInstallationId(TStream& stream) {
    stream.WriteInt32(kInstallationIdMagic);
    InstallationIdBytes id;
    {
        std::lock_guard<std::mutex> guard(StateLock());
        // The count is raised in the shared state as well as in the file, so both agree after a
        // write. It wraps from 255 to 0.
        g_id[3] = static_cast<uint8_t>(g_id[3] + 1);
        id = g_id;
    }
    stream.Write(id.data(), static_cast<int32_t>(id.size()));
}

bool ReadInstallationId(TStream& stream) {
    uint32_t magic = 0;
    const bool haveMagic = stream.ReadInt32(magic) == 4;
    // The eight bytes are read whatever the magic says, so the next item stays aligned.
    InstallationIdBytes id{};
    const bool haveBytes = stream.Read(id.data(), static_cast<int32_t>(id.size())) == static_cast<int32_t>(id.size());
    // On failure the current identifier and its valid mark stay as they were.
    if (!haveMagic || magic != kInstallationIdMagic || !haveBytes) return false;
    SetInstallationId(id, true);
    return true;
}

InstallationIdBytes GetInstallationId() {
    std::lock_guard<std::mutex> guard(StateLock());
    return g_id;
}

bool InstallationIdIsValid() {
    std::lock_guard<std::mutex> guard(StateLock());
    return g_valid;
}

void SetInstallationId(const InstallationIdBytes& bytes, bool valid) {
    std::lock_guard<std::mutex> guard(StateLock());
    g_id = bytes;
    g_valid = valid;
}
