#pragma once
// A counted block of counted references: the chunk and material arrays that mesh instances
// share with each other until one of them needs its own. The block holds one reference to
// each element and drops them when it goes.
#include <cstdint>
#include <vector>

#include "vex/base/memory.h"
#include "vex/base/ref_ptr.h"

namespace Vex {

template <class T>
class MeshRefArray : public ReferenceCount {
public:
    MeshRefArray() = default;
    MeshRefArray(const MeshRefArray&) = delete;
    MeshRefArray& operator=(const MeshRefArray&) = delete;
    ~MeshRefArray() override {
        for (T* item : items_) {
            if (item) item->Release();
        }
    }

    // A new block (one reference for the caller) with its own reference to each element.
    static RefPtr<MeshRefArray> Sharing(const T* const* items, uint32_t count) {
        auto block = RefPtr<MeshRefArray>::Adopting(new MeshRefArray());
        block->items_.reserve(count);
        for (uint32_t i = 0; i < count; ++i) block->Append(const_cast<T*>(items[i]));
        return block;
    }

    uint32_t Size() const { return static_cast<uint32_t>(items_.size()); }
    T* At(uint32_t i) const { return i < items_.size() ? items_[i] : nullptr; }
    T* const* Data() const { return items_.data(); }
    // Appends the element with a new reference.
    void Append(T* item) {
        if (item) item->AddReference();
        items_.push_back(item);
    }
    // Appends an element the caller already holds a reference for.
    void Adopt(T* item) { items_.push_back(item); }
    // Removes the last element and drops its reference.
    void RemoveLast() {
        if (items_.empty()) return;
        if (items_.back()) items_.back()->Release();
        items_.pop_back();
    }
    // Puts an element the caller already holds a reference for into slot i, dropping the old.
    void Replace(uint32_t i, T* item) {
        if (i >= items_.size()) {
            if (item) item->Release();
            return;
        }
        if (items_[i]) items_[i]->Release();
        items_[i] = item;
    }

private:
    std::vector<T*> items_;
};

} // namespace Vex
