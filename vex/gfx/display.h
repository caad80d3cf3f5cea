#pragma once
// The null display: answers capability queries (1, 14, 18 and 26 by default) and converts
// packed colours to its own order (the null display keeps them as they are).
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

// A static vertex or index buffer of the null display: bytes on the CPU, counted.
class DisplayBuffer : public ReferenceCount {
public:
    explicit DisplayBuffer(uint32_t bytes) : bytes_(bytes) {}
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class Display {
public:
    bool GetCapability(int32_t id) const { return capabilities_.count(id) != 0; }
    void SetCapability(int32_t id, bool on) {
        if (on) capabilities_.insert(id);
        else capabilities_.erase(id);
    }
    void ConvertColorArray(uint32_t* colours, uint32_t count) const {
        (void)colours;
        (void)count;
    }
    uint32_t GetDefaultVertexColor() const { return 0xFFFFFFFFu; }

    // A new buffer (one reference for the caller), or null when creation is made to fail.
    DisplayBuffer* CreateStaticBuffer(uint32_t bytes) { return failCreate_ ? nullptr : new DisplayBuffer(bytes); }
    // The buffer loader: copies the bytes into the buffer; false when uploads are made to fail
    // or the bytes do not fit.
    bool LoadBuffer(DisplayBuffer* buffer, const void* src, uint32_t bytes) {
        if (failLoad_ || !buffer || bytes > buffer->Bytes().size()) return false;
        if (bytes) std::memcpy(buffer->Bytes().data(), src, bytes);
        return true;
    }
    // Test seams: make buffer creation or uploads fail.
    void SetBufferFailures(bool create, bool load) {
        failCreate_ = create;
        failLoad_ = load;
    }

private:
    std::set<int32_t> capabilities_{1, 14, 18, 26};
    bool failCreate_ = false;
    bool failLoad_ = false;
};

} // namespace Vex
