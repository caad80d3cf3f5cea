/*
 * Builds counted payloads that differ in who frees the bytes: the core's destructor, the pool
 * block they share with the core, or an outside owner; a size of zero or less gives no core.
 */
#include "core/soup/acs_raw_data.h"

#include <cstring>

ACSRawDataCore::~ACSRawDataCore() {
    if (owned_) Vex::Free(data_);
}

ACSRawDataRef MakeRawDataOwned(int32_t size, void* buffer) {
    if (size <= 0 || buffer == nullptr) {
        Vex::Free(buffer);
        return {};
    }
    auto* core = new ACSRawDataCore;
    core->data_ = static_cast<uint8_t*>(buffer);
    core->size_ = size;
    core->owned_ = true;
    return ACSRawDataRef::Adopting(core);
}

ACSRawDataRef MakeRawDataBuffer(int32_t size, uint8_t*& bytes) {
    bytes = nullptr;
    if (size <= 0) return {};
    void* block = SoupPool::Allocate(sizeof(ACSRawDataCore) + static_cast<size_t>(size));
    // The class's own operator new hides the placement form, so the global one is named here;
    // deleting the core later gives core and bytes back to the pool together.
    auto* core = ::new (block) ACSRawDataCore;
    core->data_ = reinterpret_cast<uint8_t*>(core + 1);
    core->size_ = size;
    core->owned_ = false;   // the bytes go with the block
    bytes = core->data_;
    return ACSRawDataRef::Adopting(core);
}

ACSRawDataRef MakeRawDataCopy(int32_t size, const void* bytes) {
    if (size <= 0 || bytes == nullptr) return {};
    uint8_t* into = nullptr;
    ACSRawDataRef payload = MakeRawDataBuffer(size, into);
    std::memcpy(into, bytes, static_cast<size_t>(size));
    return payload;
}

ACSRawDataRef MakeRawDataView(int32_t size, const void* bytes, const RefPtr<Vex::ReferenceCount>& owner) {
    if (size <= 0 || bytes == nullptr) return {};
    auto* core = new ACSRawDataCore;
    // The cast fits the field shared with owned payloads; GetData hands the bytes out as const
    // again.
    core->data_ = const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes));
    core->size_ = size;
    core->owned_ = false;
    core->owner_ = owner;
    return ACSRawDataRef::Adopting(core);
}
