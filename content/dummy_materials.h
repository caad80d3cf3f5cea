#pragma once
// The render kernel's preparation for the program's bump-mapped materials: three
// alpha-blend render caches, one dummy material of each of fourteen kinds, a shared texture
// on two of them and four geometry chunks, all kept from start-up to shut-down.
//
// Loads that fail are logged ("DataManager::RegisterKorvalBumpVertexType> Unable to load
// '<name>'"); the first nine rows go on after a failure, the last five end the registration
// there. Nothing fails for the caller.
#include <array>
#include <cstddef>

namespace Vex {
class GeometryChunk;
class Material;
class RenderKernel;
class RenderingCache;
} // namespace Vex

namespace KexLib {

constexpr size_t kDummyMaterialCount = 14;

// What the registration holds, in table order; null where nothing was obtained.
struct DummyMaterialRegistration {
    bool registered = false;
    std::array<Vex::RenderingCache*, 3> caches{};
    std::array<Vex::Material*, kDummyMaterialCount> materials{};
    std::array<Vex::GeometryChunk*, 4> chunks{};
    size_t chunkCount = 0;
};

// The material name loaded for row i (0-based) and the name its failure line shows.
const char* DummyMaterialLoadName(size_t row);
const char* DummyMaterialLogName(size_t row);

// Once per registration: a second call while registered does nothing, as does a call
// without a render kernel.
void RegisterDummyMaterials(Vex::RenderKernel* kernel);
// Releases everything obtained; nothing while unregistered.
void UnregisterDummyMaterials();
const DummyMaterialRegistration& GetDummyMaterialRegistration();

} // namespace KexLib
