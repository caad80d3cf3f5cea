// The eight-byte stream form of a KUID: the content id, then the packed word, little-endian.
#include "core/kuid/kuid.h"
#include "core/streams/stream.h"

void KUID::Write(TStream& stream) const {
    stream.WriteInt32(contentId);
    stream.WriteInt32(Pack());
}

KUID KUID::Read(TStream& stream) {
    uint8_t b[8];
    if (stream.Read(b, 8) != 8) return Null;
    const uint32_t content = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    const uint32_t packed = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
    return Unpack(packed, static_cast<int32_t>(content));
}
