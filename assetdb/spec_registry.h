#pragma once
// The spec registry: the database's cache of asset descriptions (specs) by KUID, with the
// factories that would make them. The database creates it when it opens and destroys it when
// it closes. Nothing in this program makes a spec or a factory, so the registry stays empty,
// every look-up finds nothing and every caller takes its fallback path; the classes are the
// interface through which a host with spec factories would take part.
#include <cstdint>
#include <vector>

#include "core/containers/block_list.h"
#include "core/containers/kuid_hash_table.h"
#include "core/kuid/kuid.h"
#include "core/log/korval_property.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

class KorvalResourceDatabase;

class KoolthingzSpec : public IdentifiableType {
public:
    static constexpr uint8_t kFlagKeepOnCommit = 0x01;
    static constexpr uint8_t kFlagDropOnCommit = 0x02;

    explicit KoolthingzSpec(const KUID& k) : kuid(k) {}
    KoolthingzSpec(const KoolthingzSpec&) = delete;
    KoolthingzSpec& operator=(const KoolthingzSpec&) = delete;
    // Gives its archive database back to the archive cache, leaves the registry and drops
    // its config and names.
    ~KoolthingzSpec() override;

    // Sets the hook byte.
    virtual void OnLoad() { loadHookRan = 1; }
    virtual bool IsUsable() { return true; }
    virtual void Touch() {}

    ACSChunkRef GetConfig() const { return config; }

    KUID kuid;
    uint8_t flags = 0;
    uint8_t loaded = 0;
    uint8_t loadHookRan = 0;
    std::vector<Vex::PString> names;
    ACSChunkRef config;
    KorvalResourceDatabase* archiveDatabase = nullptr;
};

class KTSpecFactory {
public:
    virtual void MakeSpecs() = 0;
    // Leaves the current registry's factory list.
    virtual ~KTSpecFactory();
};

class SpecRegistry {
public:
    using Table = KuidHashTable<KoolthingzSpec, KuidMember<&KoolthingzSpec::kuid>>;

    SpecRegistry() : table(Table::kSmallBucketCount) {}
    SpecRegistry(const SpecRegistry&) = delete;
    SpecRegistry& operator=(const SpecRegistry&) = delete;

    Table table;
    BlockList<KoolthingzSpec*, 13> specs;
    BlockList<KoolthingzSpec*, 13> otherSpecs;
    BlockList<KTSpecFactory*, 13> factories;
};

// An empty registry that becomes the current one (a current one is destroyed first).
SpecRegistry* CreateSpecRegistry();
// Deletes every spec and factory, clears the current registry and frees it.
void DestroySpecRegistry();
SpecRegistry* GetSpecRegistry();

// The spec of that KUID; none for the null KUID, for (-1, -2, 127) and without a registry.
KoolthingzSpec* FindSpec(const KUID& kuid, SpecRegistry* registry);
// Takes the spec out of the current registry's lists and table.
void RemoveSpec(KoolthingzSpec* spec);

// A commit loads the asset's spec when needed and deletes it when it asks to be dropped
// (flag 1 set, flag 0 clear); a delete deletes it.
void DropSpecOnCommit(const KUID& kuid);
void DropSpecOnDelete(const KUID& kuid);
