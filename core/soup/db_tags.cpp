#include "core/soup/db_tags.h"

#include <algorithm>
#include <memory>

#include "core/containers/live_slot_counter.h"
#include "core/soup/pointer_map.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The slots at which one name (or one chunk) occurs, ascending. Most names occur once, so
// the first slot is held apart and the rest is allocated only for a repeated one.
struct Positions {
    struct More {
        std::vector<uint32_t> slots;   // slots[head..] ascending, all above `first`
        uint32_t head = 0;
    };
    uint32_t first = kNone;
    std::unique_ptr<More> more;

    bool Empty() const { return first == kNone; }
    bool HasMore() const { return more && more->head < more->slots.size(); }
    uint32_t Last() const { return HasMore() ? more->slots.back() : first; }

    void Add(uint32_t slot) {
        if (first == kNone) {
            first = slot;
            return;
        }
        if (slot < first) std::swap(slot, first);
        if (!more) more = std::make_unique<More>();
        std::vector<uint32_t>& v = more->slots;
        if (HasMore() && slot < v.back()) {
            v.insert(std::lower_bound(v.begin() + more->head, v.end(), slot), slot);
        } else {
            v.push_back(slot);
        }
    }

    void Remove(uint32_t slot) {
        if (slot == first) {
            if (HasMore()) {
                std::vector<uint32_t>& v = more->slots;
                first = v[more->head++];
                if (more->head * 2 > v.size()) {
                    v.erase(v.begin(), v.begin() + more->head);
                    more->head = 0;
                }
            } else {
                first = kNone;
                more.reset();
            }
            return;
        }
        if (!more) return;
        std::vector<uint32_t>& v = more->slots;
        auto it = std::lower_bound(v.begin() + more->head, v.end(), slot);
        if (it != v.end() && *it == slot) v.erase(it);
    }
};

// True when the caller's PString is the only one with that text: every entry holds its
// name, so then no entry has it. (The caller's own PString is never an entry's, and this
// container's entries change only on the caller's thread.)
bool HeldOnlyByCaller(const Vex::PString& name) { return name.GetReferenceCount() == 1; }

} // namespace

struct TDBContainerTag::Index {
    PointerMap<Positions> byName;   // keyed by the interned bytes
    // Made on the first removal or swap of a real child, since building a container never
    // needs it.
    PointerMap<Positions> byChunk;
    bool hasChunkIndex = false;
    LiveSlotCounter live;   // which slots hold an entry
    // Slots from `noted` on were appended under names the container did not hold then, and
    // are not yet in the maps: adding a new name costs no look-up in a large map. The filter
    // holds a bit pair for every name added since it was last made (kept ones and removed
    // ones alike), so a name it does not know is certainly absent.
    uint32_t noted = 0;
    std::vector<uint64_t> filter;

    static uint64_t Mix(const void* key) {
        return (reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull;
    }
    bool MayHold(const char* name) const {
        if (filter.empty()) return true;
        const uint64_t h = Mix(name);
        const size_t mask = filter.size() * 64 - 1;
        const size_t a = static_cast<size_t>(h >> 40) & mask;
        const size_t b = static_cast<size_t>(h >> 12) & mask;
        return (filter[a >> 6] >> (a & 63) & 1) && (filter[b >> 6] >> (b & 63) & 1);
    }
    void Remember(const char* name) {
        const uint64_t h = Mix(name);
        const size_t mask = filter.size() * 64 - 1;
        const size_t a = static_cast<size_t>(h >> 40) & mask;
        const size_t b = static_cast<size_t>(h >> 12) & mask;
        filter[a >> 6] |= uint64_t{1} << (a & 63);
        filter[b >> 6] |= uint64_t{1} << (b & 63);
    }
    // Sixteen bits per entry, made again from the entries whenever they outgrow it.
    void MakeFilter(const std::vector<TagEntry>& slots) {
        size_t words = 4;
        while (words * 4 < slots.size()) words *= 2;
        filter.assign(words * 2, 0);
        for (const TagEntry& e : slots) {
            if (e.chunk) Remember(e.name.c_str());
        }
    }
    void NoteName(const std::vector<TagEntry>& slots) {
        if (slots.size() * 16 > filter.size() * 64) MakeFilter(slots);
        else Remember(slots.back().name.c_str());
    }
    void Sync(const std::vector<TagEntry>& slots) {
        for (; noted < slots.size(); ++noted) Note(noted, slots[noted]);
    }

    // True when the name was there already.
    bool Note(uint32_t slot, const TagEntry& e) {
        Positions& p = byName[e.name.c_str()];
        const bool repeated = !p.Empty();
        p.Add(slot);
        if (hasChunkIndex) byChunk[e.chunk.Get()].Add(slot);
        return repeated;
    }
    // Also notes the waiting slots, so that both maps are whole after it.
    void MakeChunkIndex(const std::vector<TagEntry>& slots) {
        Sync(slots);
        if (hasChunkIndex) return;
        hasChunkIndex = true;
        byChunk.Reserve(slots.size());
        for (uint32_t i = 0; i < slots.size(); ++i) {
            if (slots[i].chunk) byChunk[slots[i].chunk.Get()].Add(i);
        }
    }
    // True when the name is still there after.
    bool Forget(uint32_t slot, const TagEntry& e) {
        bool stays = false;
        if (Positions* n = byName.Find(e.name.c_str())) {
            n->Remove(slot);
            stays = !n->Empty();
            if (!stays) byName.Erase(e.name.c_str());
        }
        if (Positions* c = hasChunkIndex ? byChunk.Find(e.chunk.Get()) : nullptr) {
            c->Remove(slot);
            if (c->Empty()) byChunk.Erase(e.chunk.Get());
        }
        return stays;
    }
};

TDBContainerTag::TDBContainerTag() = default;
TDBContainerTag::~TDBContainerTag() = default;

uint32_t TDBContainerTag::FirstSlotOfName(const Vex::PString& name) const {
    if (index_) {
        if (HeldOnlyByCaller(name) || !index_->MayHold(name.c_str())) return kNoSlot;
        index_->Sync(slots_);
        const Positions* p = index_->byName.Find(name.c_str());
        return p ? p->first : kNoSlot;
    }
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].name == name) return i;
    }
    return kNoSlot;
}

uint32_t TDBContainerTag::SlotOfChild(uint32_t index) const {
    if (index >= slots_.size() - holes_) return kNoSlot;
    if (holes_ == 0) return index;
    return index_->live.FindLive(index);
}

ACSChunkRef TDBContainerTag::GetChild(const Vex::PString& name) {
    const uint32_t slot = FirstSlotOfName(name);
    return slot == kNoSlot ? GetNullChunk() : slots_[slot].chunk;
}

ACSChunkRef TDBContainerTag::GetChild(const char* name) { return GetChild(Vex::PString(name)); }

uint32_t TDBContainerTag::GetChildCount() { return static_cast<uint32_t>(slots_.size()) - holes_; }

Vex::PString TDBContainerTag::GetChildName(uint32_t index) {
    const uint32_t slot = SlotOfChild(index);
    return slot == kNoSlot ? Vex::PString() : slots_[slot].name;
}

ACSChunkRef TDBContainerTag::GetChildAt(uint32_t index, Vex::PString& name) {
    const uint32_t slot = SlotOfChild(index);
    if (slot == kNoSlot) {
        name = Vex::PString();
        return GetNullChunk();
    }
    name = slots_[slot].name;
    // Without repeated names every entry is the first of its name.
    if (repeats_ == 0) return slots_[slot].chunk;
    return GetChild(name);
}

void TDBContainerTag::AddChild(const Vex::PString& name, ACSChunkRef chunk) {
    if (!chunk) return;
    if (IsNullChunk(chunk.Get())) ++nullEntries_;
    const uint32_t slot = static_cast<uint32_t>(slots_.size());
    if (!index_) {
        if (FirstSlotOfName(name) != kNoSlot) ++repeats_;
        slots_.push_back(TagEntry{name, std::move(chunk)});
        if (slots_.size() >= kIndexedFrom) BuildIndex();
        return;
    }
    // A name the filter does not know is new and waits to be noted; any other is noted now,
    // after every slot before it.
    const bool known = !HeldOnlyByCaller(name) && index_->MayHold(name.c_str());
    if (known) index_->Sync(slots_);
    slots_.push_back(TagEntry{name, std::move(chunk)});
    index_->NoteName(slots_);
    index_->live.Append(holes_ == 0);
    if (known) {
        if (index_->Note(slot, slots_.back())) ++repeats_;
        index_->noted = slot + 1;
    }
}

void TDBContainerTag::RemoveChild(ACSChunkRef chunk) {
    if (!chunk) return;
    // Setters remove the null chunk whenever their name is new; answer that at once.
    if (nullEntries_ == 0 && IsNullChunk(chunk.Get())) return;
    uint32_t slot = kNoSlot;
    if (index_) {
        index_->MakeChunkIndex(slots_);
        if (const Positions* p = index_->byChunk.Find(chunk.Get())) slot = p->first;
    } else {
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].chunk.Get() == chunk.Get()) {
                slot = i;
                break;
            }
        }
    }
    if (slot != kNoSlot) RemoveSlot(slot);
}

void TDBContainerTag::RemoveFirstChildNamed(const Vex::PString& name) {
    const uint32_t slot = FirstSlotOfName(name);
    if (slot != kNoSlot) RemoveSlot(slot);
}

void TDBContainerTag::RemoveSlot(uint32_t slot) {
    // The removed entry dies last, after the bookkeeping, so that whatever its chunk's
    // destruction does, this container is consistent by then.
    TagEntry removed;
    if (IsNullChunk(slots_[slot].chunk.Get())) --nullEntries_;
    if (!index_) {
        removed = std::move(slots_[slot]);
        slots_.erase(slots_.begin() + slot);
        // One entry of a repeated name fewer: one repeat fewer.
        if (repeats_ > 0 && FirstSlotOfName(removed.name) != kNoSlot) --repeats_;
        return;
    }
    index_->Sync(slots_);
    if (index_->Forget(slot, slots_[slot])) --repeats_;
    removed = std::move(slots_[slot]);
    if (slot + 1 == slots_.size()) {
        slots_.pop_back();
        index_->live.PopBack();
        while (!slots_.empty() && !slots_.back().chunk) {
            slots_.pop_back();
            index_->live.PopBack();
            --holes_;
        }
    } else {
        ++holes_;
        index_->live.Kill(slot);
    }
    index_->noted = static_cast<uint32_t>(slots_.size());
    if (holes_ > 0 && holes_ * 2 > slots_.size()) Compact();
}

void TDBContainerTag::Compact() {
    std::vector<TagEntry> live;
    live.reserve(slots_.size() - holes_);
    for (auto& e : slots_) {
        if (e.chunk) live.push_back(std::move(e));
    }
    slots_ = std::move(live);
    holes_ = 0;
    if (slots_.size() >= kIndexedFrom) {
        BuildIndex();
    } else {
        index_.reset();
    }
}

void TDBContainerTag::BuildIndex() {
    // Only called without holes.
    auto index = std::make_unique<Index>();
    index->byName.Reserve(slots_.size());
    index->live.Reset(static_cast<uint32_t>(slots_.size()));
    for (uint32_t i = 0; i < slots_.size(); ++i) index->Note(i, slots_[i]);
    index->noted = static_cast<uint32_t>(slots_.size());
    index->MakeFilter(slots_);
    if (index_ && index_->hasChunkIndex) index->MakeChunkIndex(slots_);
    index_ = std::move(index);
}

void TDBContainerTag::SwapChildren(ACSChunkRef a, ACSChunkRef b) {
    if (!a || !b || a.Get() == b.Get()) return;
    uint32_t slotA = kNoSlot;
    uint32_t slotB = kNoSlot;
    if (index_) {
        index_->MakeChunkIndex(slots_);
        if (const Positions* pa = index_->byChunk.Find(a.Get())) slotA = pa->Last();
        if (const Positions* pb = index_->byChunk.Find(b.Get())) slotB = pb->Last();
    } else {
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].chunk.Get() == a.Get()) slotA = i;
            else if (slots_[i].chunk.Get() == b.Get()) slotB = i;
        }
    }
    if (slotA == kNoSlot || slotB == kNoSlot) return;
    slots_[slotA].chunk.Swap(slots_[slotB].chunk);
    if (index_) {
        Positions& pa = index_->byChunk[a.Get()];
        pa.Remove(slotA);
        pa.Add(slotB);
        Positions& pb = index_->byChunk[b.Get()];
        pb.Remove(slotB);
        pb.Add(slotA);
    }
}

void TDBContainerTag::SortChildren() {
    if (GetChildCount() < 2) return;
    if (holes_ > 0) Compact();
    std::stable_sort(slots_.begin(), slots_.end(),
                     [](const TagEntry& x, const TagEntry& y) { return x.name.Compare(y.name) < 0; });
    if (index_) BuildIndex();
}

ACSChunkRef TDBContainerTag::CreateChild(ChunkKind kind, const ACSRawDataRef& payload) {
    return CreateTagChunk(kind, payload);
}

void TDBDataTag::SetData(ChunkKind kind, const ACSRawDataRef& payload) {
    kind_ = kind;
    payload_ = payload;
}

ACSChunkRef CreateTagChunk(ChunkKind kind, const ACSRawDataRef& payload) {
    if (kind == kChunkContainer) return ACSChunkRef::Adopting(new TDBContainerTag);
    return ACSChunkRef::Adopting(new TDBDataTag(kind, payload));
}
