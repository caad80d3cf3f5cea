#pragma once
// The scene graph: the scene roots that are drawn (not owned) and a death row of particles
// whose removal waits for the end of a frame (owned until purged).
#include <algorithm>
#include <memory>
#include <vector>

#include "vex/scene/particle.h"

namespace Vex {

class SceneGraph {
public:
    void AddScene(Particle* root) {
        if (root && std::find(scenes_.begin(), scenes_.end(), root) == scenes_.end()) scenes_.push_back(root);
    }
    // Takes the root out of the drawn scenes; false when it was not one of them.
    bool UnlinkScene(Particle* root) {
        auto it = std::find(scenes_.begin(), scenes_.end(), root);
        if (it == scenes_.end()) return false;
        scenes_.erase(it);
        return true;
    }
    const std::vector<Particle*>& GetScenes() const { return scenes_; }
    void AddToDeathRow(std::unique_ptr<Particle> particle) {
        if (particle) deathRow_.push_back(std::move(particle));
    }
    size_t GetDeathRowSize() const { return deathRow_.size(); }
    // Destroys every particle waiting on the death row.
    void PurgeDeathRow() { deathRow_.clear(); }

private:
    std::vector<Particle*> scenes_;
    std::vector<std::unique_ptr<Particle>> deathRow_;
};

} // namespace Vex
