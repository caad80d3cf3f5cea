// KUID parsing and the stream readers over arbitrary bytes: nothing may crash, hang or read
// outside a buffer, and every parsed KUID must be one the packed form carries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/kuid/kuid.h"
#include "core/streams/stream.h"
#include "core/streams/stream_obfuscated.h"
#include "vex/base/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool strict : {true, false}) {
        const KUID k = KUID::Parse(text.c_str(), strict);
        if (!k.IsNull() && (!k.HasValidUserId() || k.version < 0 || k.version > 127)) std::abort();
        if (KUID::Unpack(k.Pack(), k.contentId) != k) std::abort();
    }

    Vex::DynamicBuffer memory;
    memory.Write(data, static_cast<int32_t>(size));
    memory.Seek(0);
    TBuffer stream(&memory);
    // The first byte picks the readers, the rest is their input.
    const uint8_t plan = size ? data[0] : 0;
    stream.SeekBuffered(1, 0);
    TStreamObfuscated obfuscated;
    TStream* s = &stream;
    if (plan & 0x80) {
        obfuscated.Attach(false, &stream, 1);
        s = &obfuscated;
    }
    Vex::String line;
    for (int step = 0; step < 64 && (s->Unread() > 0 || !s->Eof()); ++step) {
        switch ((plan + step) % 6) {
        case 0: s->ReadLine(line); break;
        case 1: s->ReadString(); break;
        case 2: s->ReadPString(); break;
        case 3: KUID::Read(*s); break;
        case 4: s->SeekBuffered(-static_cast<int32_t>(plan % 32), 1); break;
        default: {
            char sink[5000];
            s->Read(sink, 1 + (plan * 37) % 5000);
        }
        }
    }
    return 0;
}
