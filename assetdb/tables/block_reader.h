#pragma once
// BlockReader: reads the fields of an index-file block from a stream, bounded by the bytes
// the stream has left. Every read fails once fewer bytes remain than it needs, or when the
// stream itself falls short; a count is checked against what is left before anything is made
// for it. After the first failure every further read fails too.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "vex/base/string.h"

class TStream;

class BlockReader {
public:
    static constexpr uint32_t kMaxTextBytes = 65535;

    explicit BlockReader(TStream& stream);

    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadKuid(KUID& value);
    // u32 length and the bytes, cut at the first NUL; a length over kMaxTextBytes fails.
    bool ReadText(Vex::String& value);

    // True when `count` items of at least `itemBytes` each fit in the bytes left.
    bool CanHold(uint64_t count, uint64_t itemBytes) const;
    uint64_t Left() const { return left_; }
    bool Failed() const { return failed_; }

private:
    bool Take(void* dst, uint32_t n);

    TStream& stream_;
    uint64_t left_ = 0;
    bool failed_ = false;
};
