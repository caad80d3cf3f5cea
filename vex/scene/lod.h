#pragma once
// Detail scaling: an object whose detail (a count such as faces) moves step by step towards
// a wanted amount. The owner supplies RaiseDetail and LowerDetail and keeps the current step
// and amount through the setters.
#include <cstdint>
#include <vector>

#include "vex/base/bounds.h"

namespace Vex {

class RenderKernel;

// Level of detail by distance. Init takes one switch distance per level (never decreasing)
// and the point of the bounding sphere the distance is measured to: 0 its centre, 1 its near
// side, 2 its far side. FindLOD measures the camera's distance, scaled by the multiplier and
// moved by the offset, and keeps it as the stored value; FindLODIndex answers the last level
// whose switch distance the value reaches (level 0 below the first) and keeps it as current.
class ObjectLOD {
public:
    enum CalcPoint : uint32_t { kCentre = 0, kNear = 1, kFar = 2 };

    void Init(const std::vector<float>& distances, uint32_t calcPoint) {
        distances_ = distances;
        calcPoint_ = calcPoint;
        current_ = 0;
        stored_ = 0.0f;
    }
    void InitInstance(const ObjectLOD& source) { *this = source; }

    float FindLOD(const Sphere& sphere, const Vector3& camera) {
        float d = (sphere.centre - camera).Length();
        if (calcPoint_ == kNear) d = d > sphere.radius ? d - sphere.radius : 0.0f;
        else if (calcPoint_ == kFar) d += sphere.radius;
        stored_ = d * multiplier_ + offset_;
        return stored_;
    }
    uint32_t FindLODIndex(float value) {
        uint32_t index = 0;
        for (uint32_t i = 0; i < distances_.size(); ++i) {
            if (value >= distances_[i]) index = i;
        }
        current_ = index;
        return index;
    }

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(distances_.size()); }
    uint32_t GetCurrentIndex() const { return current_; }
    void SetCurrentIndex(uint32_t index) { current_ = index; }
    float GetOffset() const { return offset_; }
    void SetOffset(float offset) { offset_ = offset; }
    float GetMultiplier() const { return multiplier_; }
    void SetMultiplier(float multiplier) { multiplier_ = multiplier; }
    float GetStoredValue() const { return stored_; }

private:
    std::vector<float> distances_;
    uint32_t calcPoint_ = kCentre;
    uint32_t current_ = 0;
    float offset_ = 0.0f;
    float multiplier_ = 1.0f;
    float stored_ = 0.0f;
};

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
