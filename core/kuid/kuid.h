#pragma once
// The asset identity: author's user id, content id and version.
#include <cstdint>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

class TStream;

class KUID {
public:
    int32_t userId = -1;
    int32_t contentId = -1;
    int32_t version = 127;

    constexpr KUID() = default;
    constexpr KUID(int32_t user, int32_t content, int32_t ver = 0)
        : userId(user), contentId(content), version(ver) {}

    static const KUID Null;

    bool IsNull() const { return *this == Null; }
    bool operator==(const KUID& o) const {
        return userId == o.userId && contentId == o.contentId && version == o.version;
    }
    bool operator!=(const KUID& o) const { return !(*this == o); }
    // User id, then content id, then version, each as an unsigned 32-bit number.
    bool operator<(const KUID& o) const;

    // True when the user id fits the packed word: 0..16777215, or -16777216..-1 with version 127.
    bool HasValidUserId() const;

    Vex::String ToCompactText() const;   // "NULLKUID", "%d:%d", "%d:%d:%d"
    Vex::String ToKuidText() const;      // "NULLKUID", "kuid %d %d", "kuid2 %d %d %d"
    Vex::PString ToTagText() const;      // "<NULL>", "<kuid:%d:%d>", "<kuid2:%d:%d:%d>"

    // Strict and lenient parsing; every malformed or out-of-range text gives the null KUID.
    static KUID Parse(const char* text, bool strict);

    uint32_t Pack() const;
    static KUID Unpack(uint32_t packed, int32_t contentId);

    // Eight bytes little-endian: content id, then the packed word.
    void Write(TStream& stream) const;
    static KUID Read(TStream& stream);

    // True when the KUID is written with two numbers in every text form.
    bool IsShortForm() const { return (version == 0 && userId >= 0) || (version == 127 && userId < 0); }
};
