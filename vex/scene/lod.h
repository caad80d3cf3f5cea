#pragma once
// Detail scaling: an object whose detail (a count such as faces) moves step by step towards
// a wanted amount. The owner supplies RaiseDetail and LowerDetail and keeps the current step
// and amount through the setters.
#include <cstdint>

namespace Vex {

class RenderKernel;

class ScalableDetail {
public:
    explicit ScalableDetail(RenderKernel* kernel) : kernel_(kernel) {}
    virtual ~ScalableDetail() = default;

    // The full amount: the detail starts there and may not go above it.
    virtual void Init(uint32_t total) {
        maxDetail_ = total;
        detail_ = total;
    }
    // Asks for an amount: raised or lowered towards it unless the detail is locked.
    virtual void SetDetail(uint32_t wanted) {
        if (locked_) return;
        if (wanted > detail_) RaiseDetail(wanted);
        else if (wanted < detail_) LowerDetail(wanted);
    }
    virtual void SetDetailLocked(bool locked) { locked_ = locked; }
    virtual void SetMaxDetail(uint32_t amount) { maxDetail_ = amount; }
    virtual uint32_t GetMaxDetail() const { return maxDetail_; }
    virtual void SetMinDetail(uint32_t amount) { minDetail_ = amount; }
    virtual uint32_t GetMinDetail() const { return minDetail_; }
    virtual void RaiseDetail(uint32_t target) = 0;
    virtual void LowerDetail(uint32_t target) = 0;

    int32_t GetCurrentStep() const { return step_; }
    void SetCurrentStep(int32_t step) { step_ = step; }
    uint32_t GetCurrentDetail() const { return detail_; }
    void SetCurrentDetail(uint32_t detail) { detail_ = detail; }
    RenderKernel* GetRenderKernel() const { return kernel_; }

protected:
    void CopyDetailState(const ScalableDetail& source) {
        step_ = source.step_;
        detail_ = source.detail_;
        maxDetail_ = source.maxDetail_;
        minDetail_ = source.minDetail_;
        locked_ = source.locked_;
    }

private:
    RenderKernel* kernel_;
    int32_t step_ = 0;
    uint32_t detail_ = 0;
    uint32_t maxDetail_ = 0;
    uint32_t minDetail_ = 0;
    bool locked_ = false;
};

} // namespace Vex
