#pragma once
// A stream over another stream that scrambles every byte it writes and unscrambles every
// byte it reads, by the byte's position in the inner stream and a 32-bit seed. In mode 1 the
// seed is drawn at random when attaching for writing and stored in plain, as a 32-bit word,
// at the inner stream's position of attachment; the scrambled bytes follow. Mode 0 passes
// bytes unchanged and adds nothing. This keeps the index body from casual reading; it is
// not a cipher and carries no integrity check.
//
// Scrambling byte b at inner position p (both as unsigned 32-bit numbers):
//   k = the seed's low byte rotated right by ((p / 1024) mod 8) bits
//   r = (p + seed) mod 8
//   stored = (b rotated right by r) XOR (p & 0xFF) XOR k
// Reading must therefore start where writing started.
#include <cstdint>

#include "core/streams/stream.h"

class TStreamObfuscated : public TStream {
public:
    static constexpr uint32_t kDivisor = 1024;

    TStreamObfuscated() = default;

    // Binds the stream to `inner` for one direction (a null inner just detaches). Mode 1
    // writes the seed when writing and reads it when reading; any mode other than 0 and 1
    // makes reads and writes move nothing. The inner stream must outlive this one.
    void Attach(bool writing, TStream* inner, int32_t mode);

    int32_t GetSeed() const { return seed_; }
    int32_t GetMode() const { return mode_; }

    static uint8_t Scramble(uint8_t b, uint32_t position, uint32_t seed);
    static uint8_t Unscramble(uint8_t stored, uint32_t position, uint32_t seed);

    void Truncate() override;
    int32_t Tell() override;
    bool IsOpen() override;
    // The whole inner stream's size.
    int32_t Size() override;
    int32_t WriteBytes(const void* bytes, int32_t n) override;
    int32_t ReadBytes(void* dst, int32_t n) override;
    void Seek(int32_t offset, int origin) override;
    bool Eof() override;

private:
    TStream* inner_ = nullptr;
    int32_t mode_ = 0;
    int32_t position_ = 0;  // inner position of the next byte to transform
    bool writing_ = false;
    int32_t seed_ = 0;
};
