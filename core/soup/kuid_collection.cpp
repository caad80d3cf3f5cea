#include "core/soup/kuid_collection.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/kuid/kuid_hash.h"

namespace {

// Appends KUIDs that are not null and not yet in the list. The list's own entries are looked
// up through a set, so collecting stays linear however long the list grows.
class UniqueAppender {
public:
    explicit UniqueAppender(KUIDList& list) : list_(list) {
        for (const KUID& k : list) seen_.insert(k);
    }
    void Add(const KUID& k) {
        if (k.IsNull() || !seen_.insert(k).second) return;
        list_.PushBack(k);
    }

private:
    KUIDList& list_;
    std::unordered_set<KUID, KuidHash> seen_;
};

struct CollectFrame {
    ACSChunkRef container;
    uint32_t index;
};

} // namespace

void CollectSoupKUIDs(ACSChunkRef tree, KUIDList& list) {
    UniqueAppender append(list);
    // Depth first with a stack of our own: a container's KUIDs come before the next child's.
    std::vector<CollectFrame> stack;
    stack.push_back({std::move(tree), 0});
    while (!stack.empty()) {
        CollectFrame& frame = stack.back();
        if (frame.index >= frame.container.GetChildCount()) {
            stack.pop_back();
            continue;
        }
        const Vex::PString name = frame.container.GetChildName(frame.index++);
        switch (frame.container.GetChildKind(name)) {
        case kChunkText:
            append.Add(KUID::Parse(frame.container.GetString(name).c_str(), true));
            break;
        case kChunkKUID:
            append.Add(frame.container.GetKUID(name, KUID::Null));
            break;
        case kChunkContainer: {
            ACSChunkRef child = frame.container.GetContainer(name);
            stack.push_back({std::move(child), 0});  // `frame` is stale now
            break;
        }
        default:
            break;
        }
    }
}

void ReadKUIDListSoup(ACSChunkRef tree, KUIDList& list) {
    UniqueAppender append(list);
    const uint32_t count = tree.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) append.Add(tree.GetKUID(tree.GetChildName(i), KUID::Null));
}

void MakeKUIDListSoup(ACSChunkRef& out, const KUIDList& list) {
    out.Reset();
    int32_t count = 0;
    char name[16];
    for (const KUID& k : list) {
        if (k.IsNull()) continue;
        std::snprintf(name, sizeof name, "%d", count++);
        out.SetKUID(Vex::PString(name), k);
    }
}
