#pragma once
// Scene nodes: a named particle with a local frame, its children (owned), a bounding volume,
// an opacity, the frame it was last culled in and a scale with its lock; bones add a rest
// (frame) pose.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vex/base/bounds.h"
#include "vex/base/math.h"
#include "vex/base/matrix4.h"
#include "vex/gfx/display.h"

namespace Vex {

class ViewPoint;
class Viewport;

class Particle {
public:
    explicit Particle(std::string name = {}) : name_(std::move(name)) {}
    virtual ~Particle() = default;
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    // The engine's type number of the particle's class (0 for a plain particle).
    virtual int32_t GetID() const { return 0; }
    // A deep copy: the same class, name, frame, volume, opacity and scale, with copies of
    // every child.
    virtual std::unique_ptr<Particle> CreateInstance() const;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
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
    // The global frame as a matrix: translation · rotation.
    Matrix4 GetWorldMatrix() const;
    // Converts a frame given in the root's space into this particle's local space.
    void GlobalToLocal(Vector3& position, Quaternion& orientation) const;

    void SetLocalVolume(const AxisAlignedBox& box) { volume_ = box; }
    const AxisAlignedBox& GetLocalVolume() const { return volume_; }
    void SetLocalVolume(const OrientedBox& box) { orientedVolume_ = box; }
    const OrientedBox& GetLocalOrientedVolume() const { return orientedVolume_; }
    void SetVisibleBoundingBox(bool on) { visibleBox_ = on; }
    bool HasVisibleBoundingBox() const { return visibleBox_; }

    // The oriented volume's bounding sphere, placed by the global frame.
    Sphere GetGlobalBoundingSphere() const;

    virtual float GetOpacity() const { return opacity_; }
    virtual void SetOpacity(float opacity) { opacity_ = opacity; }

    // Culling stamps the view point's frame on the particle.
    virtual void Cull(ViewPoint& viewPoint, const DisplayMatrix& matrix);
    virtual void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix);
    uint32_t GetLastCulledFrame() const { return lastCulledFrame_; }
    void SetLastCulledFrame(uint32_t frame) { lastCulledFrame_ = frame; }

    // The scale a skeleton node carries; the lock byte 0 lets skinning apply it.
    // The engine's per-particle flag byte; bit 0x2 is the one the level-of-detail instances
    // set on culled attachments and bone branches.
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }

    uint8_t GetScaleLock() const { return scaleLock_; }
    void SetScaleLock(uint8_t lock) { scaleLock_ = lock; }
    const Vector3& GetScaleValues() const { return scale_; }
    void SetScaleValues(const Vector3& scale) { scale_ = scale; }

protected:
    // Copies this class's state of the source (not its parent) and deep copies its children.
    void InitInstance(const Particle& source);

private:
    std::string name_;
    Particle* parent_ = nullptr;
    std::vector<std::unique_ptr<Particle>> children_;
    Vector3 position_;
    Quaternion orientation_;
    AxisAlignedBox volume_;
    OrientedBox orientedVolume_;
    bool visibleBox_ = false;
    float opacity_ = 1.0f;
    uint32_t lastCulledFrame_ = 0;
    uint8_t flags_ = 0;
    uint8_t scaleLock_ = 0;
    Vector3 scale_{1.0f, 1.0f, 1.0f};
};

// A skeleton node; reports type id 23.
class ParticleBone : public Particle {
public:
    using Particle::Particle;
    int32_t GetID() const override { return 23; }
    std::unique_ptr<Particle> CreateInstance() const override;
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

// The rotation of a unit quaternion as a 4x4 matrix (by columns).
Matrix4 QuaternionMatrix(const Quaternion& q);

} // namespace Vex
