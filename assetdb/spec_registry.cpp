/*
 * Keeps one current registry behind a global pointer and ties its life to that of its specs and
 * factories. Their destructors take them out of the registry through that same pointer, and the
 * clean-up loops rely on this to come to an end.
 */
#include "assetdb/spec_registry.h"

#include <atomic>

#include "assetdb/archive_cache.h"

namespace {

std::atomic<SpecRegistry*> gSpecRegistry{nullptr};

const KUID kNoSpecKuid(-1, -2, 127);

} // namespace

KoolthingzSpec::~KoolthingzSpec() {
    if (archiveDatabase) ArchiveCache::Release(archiveDatabase);
    archiveDatabase = nullptr;
    RemoveSpec(this);
    config = ACSChunkRef();
    names.clear();
}

KTSpecFactory::~KTSpecFactory() {
    if (SpecRegistry* registry = gSpecRegistry.load()) registry->factories.FindErase(this);
}

SpecRegistry* CreateSpecRegistry() {
    // The old registry must go before the new one is stored, since its specs leave whichever
    // registry is current.
    DestroySpecRegistry();
    auto* registry = new SpecRegistry;
    gSpecRegistry.store(registry);
    return registry;
}

void DestroySpecRegistry() {
    SpecRegistry* registry = gSpecRegistry.load();
    if (!registry) return;
    // Each spec and factory takes itself out of the registry as it goes.
    while (!registry->table.Begin().IsEnd()) delete *registry->table.Begin();
    while (!registry->specs.IsEmpty()) delete *registry->specs.Begin();
    while (!registry->otherSpecs.IsEmpty()) delete *registry->otherSpecs.Begin();
    while (!registry->factories.IsEmpty()) delete *registry->factories.Begin();
    // Cleared after the loops, not before: with a null pointer the destructors would remove
    // nothing, and a loop would meet the same deleted entry again.
    gSpecRegistry.store(nullptr);
    delete registry;
}

SpecRegistry* GetSpecRegistry() { return gSpecRegistry.load(); }

KoolthingzSpec* FindSpec(const KUID& kuid, SpecRegistry* registry) {
    if (!registry || kuid.IsNull() || kuid == kNoSpecKuid) return nullptr;
    return registry->table.FindRecord(kuid);
}

void RemoveSpec(KoolthingzSpec* spec) {
    SpecRegistry* registry = gSpecRegistry.load();
    if (!registry || !spec) return;
    // Repeats until nothing is found, so a spec entered more than once leaves no pointer behind.
    while (registry->specs.FindErase(spec)) {}
    while (registry->otherSpecs.FindErase(spec)) {}
    while (registry->table.EraseRecord(spec)) {}
}

void DropSpecOnCommit(const KUID& kuid) {
    KoolthingzSpec* spec = FindSpec(kuid, GetSpecRegistry());
    if (!spec) return;
    if (!spec->loaded) {
        // Set before the hook, so a later commit does not run it again. The flags are read after
        // OnLoad and may be changed by it.
        spec->loaded = 1;
        spec->OnLoad();
    }
    // Keep wins over drop: flags 0x02 delete the spec, 0x03 leave it.
    if ((spec->flags & KoolthingzSpec::kFlagDropOnCommit) && !(spec->flags & KoolthingzSpec::kFlagKeepOnCommit)) {
        delete spec;
    }
}

void DropSpecOnDelete(const KUID& kuid) {
    if (KoolthingzSpec* spec = FindSpec(kuid, GetSpecRegistry())) delete spec;
}
