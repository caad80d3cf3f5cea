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

ACSRawDataRef MakeRawDataCopy(int32_t size, const void* bytes) {
    if (size <= 0 || bytes == nullptr) return {};
    void* buffer = Vex::Alloc(static_cast<size_t>(size));
    std::memcpy(buffer, bytes, static_cast<size_t>(size));
    return MakeRawDataOwned(size, buffer);
}

ACSRawDataRef MakeRawDataView(int32_t size, const void* bytes, const RefPtr<Vex::ReferenceCount>& owner) {
    if (size <= 0 || bytes == nullptr) return {};
    auto* core = new ACSRawDataCore;
    core->data_ = const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes));
    core->size_ = size;
    core->owned_ = false;
    core->owner_ = owner;
    return ACSRawDataRef::Adopting(core);
}
