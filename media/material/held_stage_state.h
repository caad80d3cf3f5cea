#pragma once
// A texture-stage state together with the display that made it. Releasing goes through that
// display while it exists; a state whose display is gone is simply freed, so a factory that
// outlives one render kernel never calls into its dead display.
#include <memory>

#include "vex/gfx/display.h"

namespace Vex {

class HeldStageState {
public:
    HeldStageState() = default;
    HeldStageState(Display* display, StageState* state)
        : display_(display), alive_(display ? display->GetLifetime() : std::weak_ptr<const void>()), state_(state) {}
    HeldStageState(const HeldStageState&) = delete;
    HeldStageState& operator=(const HeldStageState&) = delete;
    HeldStageState(HeldStageState&& other) noexcept { *this = std::move(other); }
    HeldStageState& operator=(HeldStageState&& other) noexcept {
        if (this != &other) {
            Release();
            display_ = other.display_;
            alive_ = std::move(other.alive_);
            state_ = other.state_;
            other.display_ = nullptr;
            other.state_ = nullptr;
        }
        return *this;
    }
    ~HeldStageState() { Release(); }

    const StageState* Get() const { return state_; }
    explicit operator bool() const { return state_ != nullptr; }

    void Release() {
        if (!state_) return;
        if (display_ && !alive_.expired()) display_->ReleaseStageState(state_);
        else delete state_;
        state_ = nullptr;
        display_ = nullptr;
    }

private:
    Display* display_ = nullptr;
    std::weak_ptr<const void> alive_;
    StageState* state_ = nullptr;
};

} // namespace Vex
