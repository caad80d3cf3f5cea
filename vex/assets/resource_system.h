#pragma once
// The engine's resource system: created and initialised by start-up with the engine options.
namespace Vex {

class Options;

class ResourceSystem {
public:
    bool Init(const Options& options);
    // Frees cached resources nobody holds (nothing is cached yet).
    void DumpUnusedResourcesFromCache() {}
    bool IsInitialised() const { return initialised_; }

private:
    bool initialised_ = false;
};

} // namespace Vex
