/*
 * Scrambles and unscrambles bytes on their way to and from an inner stream, keyed by inner
 * position and seed. Attach picks one direction, settles the seed and takes the starting position.
 * WriteBytes and ReadBytes then move position_ on by what the inner stream really moved, so both
 * directions compute the same key for the same byte. The read-ahead holds bytes already
 * unscrambled, so position_ runs ahead of the caller by unread_, which Tell, Seek and Eof take
 * into account.
 */
#include "core/streams/stream_obfuscated.h"

#include "vex/base/rand.h"

namespace {

uint8_t RotateRight(uint8_t x, uint32_t r) {
    r &= 7;
    return r ? static_cast<uint8_t>((x >> r) | (x << (8 - r))) : x;
}

uint8_t RotateLeft(uint8_t x, uint32_t r) {
    r &= 7;
    return r ? static_cast<uint8_t>((x << r) | (x >> (8 - r))) : x;
}

// The rotation steps once per 1024 positions and repeats after 8192: seed 0x01 gives 0x01 at
// positions 0 to 1023 and 0x80 at 1024 to 2047.
uint8_t KeyByte(uint32_t position, uint32_t seed) {
    return RotateRight(static_cast<uint8_t>(seed), (position / TStreamObfuscated::kDivisor) % 8);
}

} // namespace

// For b 0x03, position 1025 and seed 1, r is 2 and the rotation gives 0xC0; XOR with 0x01 and key
// byte 0x80 stores 0x41.
uint8_t TStreamObfuscated::Scramble(uint8_t b, uint32_t position, uint32_t seed) {
    const uint32_t r = (position + seed) & 7;  // 32-bit wrap-around keeps mod 8 exact
    return static_cast<uint8_t>(RotateRight(b, r) ^ static_cast<uint8_t>(position) ^ KeyByte(position, seed));
}

uint8_t TStreamObfuscated::Unscramble(uint8_t stored, uint32_t position, uint32_t seed) {
    const uint32_t r = (position + seed) & 7;
    // The XORs come off before the rotation, the reverse of Scramble's order: 0x41 goes back to
    // 0xC0, then to 0x03.
    return RotateLeft(static_cast<uint8_t>(stored ^ static_cast<uint8_t>(position) ^ KeyByte(position, seed)), r);
}

void TStreamObfuscated::Attach(bool writing, TStream* inner, int32_t mode) {
    inner_ = nullptr;
    mode_ = 0;
    seed_ = 0;
    writing_ = false;
    position_ = 0;
    EmptyReadAhead();
    if (!inner) return;
    inner_ = inner;
    mode_ = mode;
    writing_ = writing;
    if (mode == 1) {
        if (writing) {
            seed_ = static_cast<int32_t>(Vex::Rand::Next());
            inner_->WriteInt32(seed_);
        } else {
            inner_->ReadInt32(seed_);  // missing bytes leave the seed's bytes 0
        }
    }
    // Taken after the seed has moved, so in mode 1 the body starts 4 bytes past the point of
    // attachment.
    position_ = inner_->Tell();
}

void TStreamObfuscated::Truncate() {
    if (!inner_) return;
    inner_->Truncate();
    position_ = inner_->Tell();
    EmptyReadAhead();
}

int32_t TStreamObfuscated::Tell() { return inner_ ? position_ - unread_ : 0; }

bool TStreamObfuscated::IsOpen() { return inner_ && inner_->IsOpen(); }

int32_t TStreamObfuscated::Size() { return inner_ ? inner_->Size() : 0; }

int32_t TStreamObfuscated::WriteBytes(const void* bytes, int32_t n) {
    if (!inner_) return 0;
    if (!writing_) {
        SetError(2);
        return 0;
    }
    if (n <= 0) return 0;
    int32_t written = 0;
    if (mode_ == 0) {
        written = inner_->Write(bytes, n);
    } else if (mode_ == 1) {
        // Scramble through a bounded buffer of our own; the caller's bytes stay as they are.
        const uint8_t* src = static_cast<const uint8_t*>(bytes);
        uint8_t chunk[kBufferSize];
        while (written < n) {
            const int32_t len = n - written < kBufferSize ? n - written : kBufferSize;
            const uint32_t at = static_cast<uint32_t>(position_ + written);
            for (int32_t i = 0; i < len; ++i) {
                chunk[i] = Scramble(src[written + i], at + static_cast<uint32_t>(i), static_cast<uint32_t>(seed_));
            }
            const int32_t got = inner_->Write(chunk, len);
            written += got;
            // A short write ends the loop, and position_ advances only by the bytes the inner
            // stream took.
            if (got < len) break;
        }
    }
    position_ += written;
    return written;
}

int32_t TStreamObfuscated::ReadBytes(void* dst, int32_t n) {
    if (!inner_) return 0;
    if (writing_) {
        SetError(2);
        return 0;
    }
    if (n <= 0 || (mode_ != 0 && mode_ != 1)) return 0;
    // A short read shows in the inner stream's error code, counted against what our own
    // caller needs rather than the whole read-ahead.
    const int32_t got = inner_->ReadAtLeast(dst, n, NeededOf(n));
    if (mode_ == 1) {
        uint8_t* p = static_cast<uint8_t*>(dst);
        const uint32_t at = static_cast<uint32_t>(position_);
        for (int32_t i = 0; i < got; ++i) {
            p[i] = Unscramble(p[i], at + static_cast<uint32_t>(i), static_cast<uint32_t>(seed_));
        }
    }
    position_ += got;
    return got;
}

void TStreamObfuscated::Seek(int32_t offset, int origin) {
    if (inner_ && (mode_ == 0 || mode_ == 1)) {
        // A relative seek counts from our logical position, which trails the inner stream
        // by our unread bytes.
        const int32_t off = origin == 1 ? offset - unread_ : offset;
        // position_ is read back rather than computed, because the inner stream may not land on
        // the requested target.
        inner_->SeekBuffered(off, origin);
        position_ = inner_->Tell();
    }
    // Must follow the offset calculation above, which still needs unread_.
    EmptyReadAhead();
}

bool TStreamObfuscated::Eof() {
    if (!inner_) return true;
    return unread_ == 0 && inner_->Eof();
}
