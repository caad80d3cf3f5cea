#include "vex/scene/particle.h"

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
        for (auto it = p->children_.rbegin(); it != p->children_.rend(); ++it) todo.push_back(it->get());
    }
    return nullptr;
}

} // namespace Vex

namespace Vex {

void Particle::GetGlobalFrame(Vector3& position, Quaternion& orientation) const {
    position = position_;
    orientation = orientation_;
    for (const Particle* p = parent_; p; p = p->parent_) {
        position = p->orientation_.Rotate(position) + p->position_;
        orientation = p->orientation_ * orientation;
    }
}

void Particle::GlobalToLocal(Vector3& position, Quaternion& orientation) const {
    Vector3 frame;
    Quaternion turn;
    GetGlobalFrame(frame, turn);
    const Quaternion back = turn.Conjugate();
    position = back.Rotate(position - frame);
    orientation = back * orientation;
}

} // namespace Vex
