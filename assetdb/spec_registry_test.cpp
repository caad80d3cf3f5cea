/*
 * Checks look-up, dropping and destruction of the spec registry with small subclasses that count
 * their own deletions. The counts show that specs and factories are really freed, not just removed
 * from the lists.
 */
#include "assetdb/spec_registry.h"

#include <gtest/gtest.h>

namespace {

int gSpecsDeleted = 0;
int gFactoriesDeleted = 0;

struct CountedSpec : KoolthingzSpec {
    using KoolthingzSpec::KoolthingzSpec;
    ~CountedSpec() override { ++gSpecsDeleted; }
};

struct CountedFactory : KTSpecFactory {
    void MakeSpecs() override {}
    ~CountedFactory() override { ++gFactoriesDeleted; }
};

// Enters the spec in both the table and a list, so one delete has to clear both. The registry owns
// it from here on.
KoolthingzSpec* Register(SpecRegistry* registry, const KUID& kuid, uint8_t flags) {
    auto* spec = new CountedSpec(kuid);
    spec->flags = flags;
    registry->table.Insert(spec);
    registry->specs.PushBack(spec);
    return spec;
}

TEST(SpecRegistry, EmptyRegistryFindsNothing) {
    EXPECT_EQ(GetSpecRegistry(), nullptr);
    EXPECT_EQ(FindSpec(KUID(1, 2), nullptr), nullptr);
    SpecRegistry* registry = CreateSpecRegistry();
    EXPECT_EQ(GetSpecRegistry(), registry);
    EXPECT_EQ(FindSpec(KUID(1, 2), registry), nullptr);
    // Both calls must simply return when no spec is found.
    DropSpecOnCommit(KUID(1, 2));
    DropSpecOnDelete(KUID(1, 2));
    DestroySpecRegistry();
    EXPECT_EQ(GetSpecRegistry(), nullptr);
}

TEST(SpecRegistry, CommitAndDeleteDropSpecs) {
    // The counters are global, so they start from zero here.
    gSpecsDeleted = gFactoriesDeleted = 0;
    SpecRegistry* registry = CreateSpecRegistry();
    KoolthingzSpec* kept = Register(registry, KUID(1, 1), KoolthingzSpec::kFlagDropOnCommit | KoolthingzSpec::kFlagKeepOnCommit);
    Register(registry, KUID(1, 2), KoolthingzSpec::kFlagDropOnCommit);
    Register(registry, KUID(1, 3), 0);
    Register(registry, KUID(-1, -2, 127), 0);
    registry->factories.PushBack(new CountedFactory);

    EXPECT_EQ(FindSpec(KUID::Null, registry), nullptr);
    EXPECT_EQ(FindSpec(KUID(-1, -2, 127), registry), nullptr);   // never looked up
    EXPECT_EQ(FindSpec(KUID(1, 1), registry), kept);

    DropSpecOnCommit(KUID(1, 1));
    EXPECT_EQ(kept->loaded, 1);
    // The load hook runs even for a spec that is kept.
    EXPECT_EQ(kept->loadHookRan, 1);
    DropSpecOnCommit(KUID(1, 2));
    EXPECT_EQ(gSpecsDeleted, 1);
    EXPECT_EQ(FindSpec(KUID(1, 2), registry), nullptr);
    // Four were registered and one dropped; its destructor also took it out of the list.
    EXPECT_EQ(registry->specs.Size(), 3);
    DropSpecOnDelete(KUID(1, 3));
    EXPECT_EQ(gSpecsDeleted, 2);

    DestroySpecRegistry();
    // The two dropped earlier, the kept one and (-1, -2, 127), which look-ups refuse but the
    // registry still frees.
    EXPECT_EQ(gSpecsDeleted, 4);
    EXPECT_EQ(gFactoriesDeleted, 1);
    EXPECT_EQ(GetSpecRegistry(), nullptr);
}

} // namespace
