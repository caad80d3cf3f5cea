/*
 * Computes the "dsid" text of a package entry from the raw data below its "files" child.
 * ContentChecksum sums one payload, SoupContentChecksum walks the tree and merges the pairs from
 * the leaves upwards, and FormatChecksum makes the text that is stored or compared. Names of files
 * and folders do not enter the result.
 */
#include "assetdb/packages/content_checksum.h"

#include <vector>

#include "core/soup/binary_soup.h"

namespace {

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// Goes through unsigned because overflow of a signed addition is undefined in C++.
int32_t AddWrapping(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

const Vex::PString& FilesName() {
    static const Vex::PString name("files");
    return name;
}

const Vex::PString& DsidName() {
    static const Vex::PString name("dsid");
    return name;
}

} // namespace

ContentChecksumPair ContentChecksum(const uint8_t* bytes, int64_t length) {
    ContentChecksumPair pair;
    if (!bytes || length <= 4) return pair;
    const int64_t words = length / 4;
    int32_t sum = 0;
    // For "abcdefgh" the first word 0x64636261 becomes 0xC8C6C4C3; adding 0x68676665 wraps to
    // 0x312E2B28, which becomes 0x625C5650, or 1650218576.
    for (int64_t i = 0; i < words; ++i) {
        sum = AddWrapping(sum, Wrap(LoadLE32(bytes + i * 4)));
        // The right shift is arithmetic: a negative sum brings ones in from the top.
        sum = Wrap((static_cast<uint32_t>(sum) << 1) | static_cast<uint32_t>(sum >> 30));
    }
    pair.sum = sum == 0 ? 1 : sum;
    pair.count = Wrap(static_cast<uint32_t>(words * 4));
    return pair;
}

void CombineChecksums(ContentChecksumPair& into, const ContentChecksumPair& pair) {
    into.count = AddWrapping(into.count, pair.count);
    into.sum = AddWrapping(into.sum, pair.sum);
    // Merging {0, 0} into {0, 0} also gives a sum of 1, so one file of three bytes yields "0:1"
    // while a childless container yields "0:0".
    if (into.sum == 0) into.sum = 1;
}

ContentChecksumPair SoupContentChecksum(const ACSChunkRef& tree) {
    // Depth first with a stack of our own, each container's pair combined into its parent's
    // when its children are done; nesting beyond the soup limit contributes nothing.
    struct Frame {
        ACSChunkRef container;
        uint32_t next = 0;
        ContentChecksumPair pair;
    };
    std::vector<Frame> stack;
    stack.push_back({tree, 0, {}});
    for (;;) {
        Frame& frame = stack.back();
        if (frame.next >= frame.container.GetChildCount()) {
            // Copied first, since pop_back destroys the frame that the reference names.
            const ContentChecksumPair done = frame.pair;
            stack.pop_back();
            if (stack.empty()) return done;
            CombineChecksums(stack.back().pair, done);
            continue;
        }
        Vex::PString name;
        ACSChunkRef child = frame.container ? frame.container->GetChildAt(frame.next++, name) : ACSChunkRef();
        if (!child) continue;
        const ChunkKind kind = child->GetKind();
        if (kind == kChunkContainer) {
            // The push may move the frames in memory, so `frame` must not be used after it; the
            // next round fetches it again.
            if (static_cast<int>(stack.size()) <= kSoupMaxDepth) stack.push_back({child, 0, {}});
        } else if (kind == kChunkRaw) {
            CombineChecksums(frame.pair, ContentChecksum(child->GetData(), child->GetSize()));
        }
    }
}

ContentChecksumPair FilesChecksum(const ACSChunkRef& soup) {
    return SoupContentChecksum(soup.GetContainer(FilesName()));
}

Vex::String FormatChecksum(const ContentChecksumPair& pair) {
    return Vex::String::Format("%d:%d", pair.count, pair.sum);
}

void SetAssetEntryDsid(ACSChunkRef& entry) {
    // The "dsid" lies beside "files", not inside it, so storing it leaves the checksum unchanged.
    entry.SetString(DsidName(), FormatChecksum(FilesChecksum(entry)));
}

bool CheckAssetDsid(const ACSChunkRef& entry) {
    return entry.GetString(DsidName()) == FormatChecksum(FilesChecksum(entry));
}
