// Reads arbitrary bytes as a binary soup, walks and edits what it finds, writes it out and
// reads that back: nothing may crash, and a file the writer wrote must read again.
#include <cstddef>
#include <cstdint>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

size_t Walk(const ACSChunkRef& c) {
    size_t seen = 0;
    const uint32_t count = c.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = c.GetChildName(i);
        ACSChunkRef child = c->GetChild(name);
        seen += c.GetString(name).size();
        seen += static_cast<size_t>(c.GetInt(name, 0) & 1);
        seen += static_cast<size_t>(c.GetFloat(name, 0) > 0);
        seen += static_cast<size_t>(c.GetKUID(name, KUID::Null).IsNull());
        for (int32_t b = 0; b < child->GetSize(); ++b) seen += child->GetData()[b];
        if (child->GetKind() == kChunkContainer) seen += Walk(child);
    }
    return seen;
}

RefPtr<TDBBinaryFile> Read(const uint8_t* data, size_t size) {
    TBuffer stream;
    stream.Write(data, static_cast<int32_t>(size));
    stream.Seek(0, 0);
    auto file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    file->Read(stream);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto file = Read(data, size);
    ACSChunkRef root = file->GetRoot();
    volatile size_t sink = Walk(root);

    // Edits through the overlay: remove a record, add and remove children, edit a nested
    // container through two views.
    root = ChunkOrNull(root);
    if (root.GetChildCount() > 0) root.RemoveChild(root.GetChildName(0));
    ACSChunkRef nested = root.GetContainerAt(0);
    if (nested) {
        nested.SetString("edited", "yes");
        sink = sink + Walk(root.GetContainerAt(0));
    }
    root.SetInt("added", 1);
    root.SetInt("later", 2);
    root.RemoveChild("added");
    ACSChunkRef copy;
    copy.AssignCopyOf(root);
    sink = sink + Walk(copy);

    TBuffer out;
    if (WriteBinarySoup(root, out)) {
        const Vex::DynamicBuffer* bytes = out.GetBuffer();
        auto again = Read(bytes->Data(), bytes->Length());
        ACSChunkRef reread = again->GetRoot();
        if (IsNullChunk(reread.Get()) || !reread.HasChild("later")) __builtin_trap();
        sink = sink + Walk(reread);
    }
    (void)sink;
    return 0;
}
