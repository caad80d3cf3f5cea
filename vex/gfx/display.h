#pragma once
// The null display: answers capability queries (1, 14, 18 and 26 by default) and converts
// packed colours to its own order (the null display keeps them as they are).
#include <cstdint>
#include <set>

namespace Vex {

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

private:
    std::set<int32_t> capabilities_{1, 14, 18, 26};
};

} // namespace Vex
