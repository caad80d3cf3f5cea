#pragma once
// Named points of a structure. An attachment point's name splits at its first "." into two
// sub-names ("a.door" gives "a" and "door"; a name without "." gives itself and "").
#include <string>

#include "vex/scene/particle.h"

namespace Vex {

class AttachmentPoint : public Particle {
public:
    AttachmentPoint(const std::string& first, const std::string& second)
        : Particle(second.empty() ? first : first + "." + second), first_(first), second_(second) {}
    static void GetSubNames(const std::string& name, std::string& first, std::string& second) {
        const size_t dot = name.find('.');
        first = dot == std::string::npos ? name : name.substr(0, dot);
        second = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    const std::string& GetFirstSubName() const { return first_; }
    const std::string& GetSecondSubName() const { return second_; }

private:
    std::string first_, second_;
};

// A particle tree that an instance builds; its skeleton (not owned) carries the points that
// are added to the skeleton.
class ParticleStructure : public Particle {
public:
    using Particle::Particle;
    void SetSkeleton(Particle* skeleton) { skeleton_ = skeleton; }
    Particle* GetSkeleton() const { return skeleton_; }

    // Adds the point: to the skeleton's root when onSkeleton (false, point kept by the caller,
    // when there is no skeleton), else as a plain child of the structure. Answers the node
    // that now holds it, or null.
    Particle* AddAttachmentPoint(std::unique_ptr<AttachmentPoint>& point, bool onSkeleton) {
        Particle* holder = onSkeleton ? skeleton_ : this;
        if (!holder) return nullptr;
        holder->AddChild(std::move(point));
        return holder;
    }

private:
    Particle* skeleton_ = nullptr;
};

} // namespace Vex
