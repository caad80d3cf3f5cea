/*
 * Keeps a tree of nodes whose frames are relative to their parents. AddChild sets the parent link,
 * and GetGlobalFrame climbs those links to place a node in the root's space. The world matrix,
 * bounding sphere and GlobalToLocal start from that climb, so a changed frame shows in the next
 * call. Copying goes down the tree instead, with CreateInstance and InitInstance calling each
 * other.
 */
#include "vex/scene/particle.h"

#include "vex/scene/view_point.h"

namespace Vex {

void Particle::AddChild(std::unique_ptr<Particle> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
}

Particle* Particle::FindByName(const std::string& name) {
    // Iterative so that a deep skeleton cannot exhaust the stack.
    std::vector<Particle*> todo{this};
    while (!todo.empty()) {
        Particle* p = todo.back();
        todo.pop_back();
        if (p->name_ == name) return p;
        // Pushed in reverse so that the first child is popped first.
        for (auto it = p->children_.rbegin(); it != p->children_.rend(); ++it) todo.push_back(it->get());
    }
    return nullptr;
}

std::unique_ptr<Particle> Particle::CreateInstance() const {
    auto copy = std::make_unique<Particle>();
    copy->InitInstance(*this);
    return copy;
}

void Particle::InitInstance(const Particle& source) {
    name_ = source.name_;
    position_ = source.position_;
    orientation_ = source.orientation_;
    volume_ = source.volume_;
    orientedVolume_ = source.orientedVolume_;
    visibleBox_ = source.visibleBox_;
    opacity_ = source.opacity_;
    flags_ = source.flags_;
    scaleLock_ = source.scaleLock_;
    scale_ = source.scale_;
    // The virtual call keeps each child's class, so a bone stays a bone.
    for (const auto& child : source.children_) AddChild(child->CreateInstance());
}

void Particle::Cull(ViewPoint& viewPoint, const DisplayMatrix&) { lastCulledFrame_ = viewPoint.GetFrameNumber(); }

void Particle::Render(Display*, Viewport*, DisplayMatrix&) {}

std::unique_ptr<Particle> ParticleBone::CreateInstance() const {
    auto copy = std::make_unique<ParticleBone>();
    copy->InitInstance(*this);
    // InitInstance copies only the base state, so the rest pose is set here.
    copy->SetFrame(framePosition_, frameOrientation_);
    return copy;
}

void Particle::GetGlobalFrame(Vector3& position, Quaternion& orientation) const {
    position = position_;
    orientation = orientation_;
    for (const Particle* p = parent_; p; p = p->parent_) {
        // Turns before moving: (1, 0, 0) under an unturned parent at (0, 0, 5) becomes (1, 0, 5).
        position = p->orientation_.Rotate(position) + p->position_;
        orientation = p->orientation_ * orientation;
    }
}

Matrix4 Particle::GetWorldMatrix() const {
    Vector3 p;
    Quaternion q;
    GetGlobalFrame(p, q);
    Matrix4 m = QuaternionMatrix(q);
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
    return m;
}

Sphere Particle::GetGlobalBoundingSphere() const {
    Vector3 p;
    Quaternion q;
    GetGlobalFrame(p, q);
    // Half the box's diagonal encloses it at any turn: half extents (1, 2, 2) give radius 3.
    return {q.Rotate(orientedVolume_.centre) + p, orientedVolume_.halfExtent.Length()};
}

void Particle::GlobalToLocal(Vector3& position, Quaternion& orientation) const {
    Vector3 frame;
    Quaternion turn;
    GetGlobalFrame(frame, turn);
    // The conjugate undoes a rotation only for a unit quaternion.
    const Quaternion back = turn.Conjugate();
    position = back.Rotate(position - frame);
    orientation = back * orientation;
}

// Each row is the image of one axis: a quarter turn about z makes the first row (0, 1, 0).
Matrix4 QuaternionMatrix(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4 m;
    m.m[0] = 1 - 2 * (y * y + z * z);
    m.m[1] = 2 * (x * y + z * w);
    m.m[2] = 2 * (x * z - y * w);
    m.m[4] = 2 * (x * y - z * w);
    m.m[5] = 1 - 2 * (x * x + z * z);
    m.m[6] = 2 * (y * z + x * w);
    m.m[8] = 2 * (x * z + y * w);
    m.m[9] = 2 * (y * z - x * w);
    m.m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

} // namespace Vex
