#pragma once
// Named points of a structure. An attachment point's name splits at its first "." into two
// sub-names ("a.door" gives "a" and "door"; a name without "." gives itself and "").
#include <string>
#include <vector>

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
    std::unique_ptr<Particle> CreateInstance() const override {
        auto copy = std::make_unique<AttachmentPoint>(first_, second_);
        copy->InitInstance(*this);
        return copy;
    }
    const std::string& GetFirstSubName() const { return first_; }
    const std::string& GetSecondSubName() const { return second_; }

private:
    std::string first_, second_;
};

// A named frame of a structure that is not a node of its tree.
class ReferencePoint {
public:
    ReferencePoint(std::string name, const Vector3& position, const Quaternion& orientation)
        : name_(std::move(name)), position_(position), orientation_(orientation) {}
    static void GetSubNames(const std::string& name, std::string& first, std::string& second) {
        AttachmentPoint::GetSubNames(name, first, second);
    }
    const std::string& GetName() const { return name_; }
    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetOrientation() const { return orientation_; }

private:
    std::string name_;
    Vector3 position_;
    Quaternion orientation_;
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

    void AddReferencePoint(const ReferencePoint& point) { referencePoints_.push_back(point); }
    const std::vector<ReferencePoint>& GetReferencePoints() const { return referencePoints_; }

protected:
    // The structure's own state of a copy: its reference points (the tree is copied by the
    // particle; the skeleton is found again by the copy's owner).
    void InitInstance(const ParticleStructure& source) {
        Particle::InitInstance(source);
        referencePoints_ = source.referencePoints_;
    }

private:
    Particle* skeleton_ = nullptr;
    std::vector<ReferencePoint> referencePoints_;
};

} // namespace Vex
