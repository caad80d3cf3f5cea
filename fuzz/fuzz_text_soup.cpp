// Reads arbitrary bytes as a text soup. Nothing may crash or hang; reading through a stream
// gives the same tree as reading from memory; the text written for a tree reads back to a
// tree that writes the same text; and the tree's binary form converts back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "core/soup/text_soup.h"
#include "vex/base/buffer.h"

namespace {

// Names that start with "{" can be taken for a container's opening line once written, so
// such trees are not expected to write back unchanged.
bool HasBraceName(const ACSChunkRef& c, int depth = 0) {
    if (depth > kMaxTextSoupDepth + 1) return false;
    for (uint32_t i = 0; i < c.GetChildCount(); ++i) {
        const Vex::PString name = c.GetChildName(i);
        if (name.Length() > 0 && name.c_str()[0] == '{') return true;
        ACSChunkRef child = c.GetContainer(name);
        if (child && HasBraceName(child, depth + 1)) return true;
    }
    return false;
}

std::string Text(const ACSChunkRef& tree) {
    std::string out;
    AppendSoupText(tree, out);
    return out;
}

ACSChunkRef ReadText(const std::string& bytes) {
    ACSChunkRef tree;
    ReadTextSoupBytes(tree, bytes.data(), bytes.size(), false);
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ACSChunkRef first;
    if (ReadTextSoupBytes(first, data, size, false) > size) std::abort();

    TBuffer stream;
    stream.Write(data, static_cast<int32_t>(size));
    stream.Seek(0, 0);
    ACSChunkRef viaStream;
    ReadTextSoup(viaStream, stream, false);
    const std::string written = Text(first);
    if (Text(viaStream) != written) std::abort();

    // Deep trees write two blanks of indentation per level, so their text grows with the
    // square of the depth; the round trips are checked on the smaller ones, which keeps the
    // fuzzer fast.
    if (written.size() > (1u << 16)) return 0;
    const std::string again = Text(ReadText(written));
    if (!HasBraceName(first) && Text(ReadText(again)) != again) std::abort();

    TBuffer binary;
    if (WriteBinarySoup(first, binary)) {
        binary.Seek(0, 0);
        RefPtr<TDBBinaryFile> file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
        file->Read(binary);
        ACSChunkRef root = file->GetRoot();
        if (root.IsEmpty()) root.Reset();
        if (Text(root) != written) std::abort();
    }
    return 0;
}
