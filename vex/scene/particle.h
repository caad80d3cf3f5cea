#pragma once
// Scene nodes: a named particle with a local frame, its children (owned) and a bounding
// volume; bones add a rest (frame) pose.
#include <memory>
#include <string>
#include <vector>

#include "vex/base/bounds.h"
#include "vex/base/math.h"

namespace Vex {

class Particle {
public:
    explicit Particle(std::string name = {}) : name_(std::move(name)) {}
    virtual ~Particle() = default;
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    const std::string& GetName() const { return name_; }
    Particle* GetParent() const { return parent_; }
    const std::vector<std::unique_ptr<Particle>>& GetChildren() const { return children_; }

    // Takes ownership of the child (detached from any former parent by the caller).
    void AddChild(std::unique_ptr<Particle> child);
    // The first node of that name in this subtree, depth first, or null.
    Particle* FindByName(const std::string& name);

    void SetPosition(const Vector3& p) { position_ = p; }
    void SetOrientation(const Quaternion& q) { orientation_ = q; }
    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetOrientation() const { return orientation_; }

    // The frame in the root's space (parents' frames applied outward).
    void GetGlobalFrame(Vector3& position, Quaternion& orientation) const;
    // Converts a frame given in the root's space into this particle's local space.
    void GlobalToLocal(Vector3& position, Quaternion& orientation) const;

    void SetLocalVolume(const AxisAlignedBox& box) { volume_ = box; }
    const AxisAlignedBox& GetLocalVolume() const { return volume_; }
    void SetVisibleBoundingBox(bool on) { visibleBox_ = on; }
    bool HasVisibleBoundingBox() const { return visibleBox_; }

private:
    std::string name_;
    Particle* parent_ = nullptr;
    std::vector<std::unique_ptr<Particle>> children_;
    Vector3 position_;
    Quaternion orientation_;
    AxisAlignedBox volume_;
    bool visibleBox_ = false;
};

class ParticleBone : public Particle {
public:
    using Particle::Particle;
    void SetFrame(const Vector3& p, const Quaternion& q) {
        framePosition_ = p;
        frameOrientation_ = q;
    }
    const Vector3& GetFramePosition() const { return framePosition_; }
    const Quaternion& GetFrameOrientation() const { return frameOrientation_; }

private:
    Vector3 framePosition_;
    Quaternion frameOrientation_;
};

} // namespace Vex
