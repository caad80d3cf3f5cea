#pragma once
// Skeleton animation. The modifier poses an object's skeleton from the animations an animator
// plays. The animation file format is not known here, so the animator only checks the files
// it is given: Add answers 0 when the name resolves in the resource database to a file that
// can be read and is not empty, 2 when the name does not resolve to a file, and 3 when the
// file is empty or cannot be read. It never answers 4 (an animation that does not fit the
// skeleton).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vex {

class Particle;
class ResourceDatabase;
class SceneGraph;

class SkeletonModifier {
public:
    SkeletonModifier(Particle* object, SceneGraph* scene, float blendTime)
        : object_(object), scene_(scene), blendTime_(blendTime) {}
    Particle* GetObject() const { return object_; }
    SceneGraph* GetScene() const { return scene_; }
    float GetBlendTime() const { return blendTime_; }

private:
    Particle* object_;
    SceneGraph* scene_;
    float blendTime_;
};

class Animator {
public:
    enum : int32_t { kAdded = 0, kNotFound = 2, kUnreadable = 3, kDoesNotFit = 4 };

    Animator(SceneGraph* scene, ResourceDatabase* database, SkeletonModifier* modifier)
        : scene_(scene), database_(database), modifier_(modifier) {}

    int32_t Add(std::string_view name);
    // The animations added so far, in order.
    const std::vector<std::string>& GetAnimations() const { return animations_; }

private:
    SceneGraph* scene_;
    ResourceDatabase* database_;
    SkeletonModifier* modifier_;
    std::vector<std::string> animations_;
};

} // namespace Vex
