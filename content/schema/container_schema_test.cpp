/*
 * Validates small configs against schemas written inline as text and checks the chosen schema
 * entry, the tags and conditions loaded, and the problems reported. A test installs its schema
 * with StartWithSchema first, then either runs Validate on a whole config or calls one look-up
 * step directly on a Container. Problems pile up in the shared ErrorHandler, and the current build
 * and alias flag live in the shared manager. A test that validates several times must therefore
 * clear them or expect the sum.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/schema/kind_schema.h"
#include "content/schema/schema_test_fixture.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

// Three levels of inheritance with overrides at each level, plus container conditions given
// at every level with their own arguments.
const char* const kInheritSchema = R"(
grand
{
  subpossibilities
  {
    a { kind "value"; type "string"; default "grand-a"; }
    b { kind "value"; type "string"; default "grand-b"; }
  }
  validation { uniquenames { from "grand"; } }
}
parent
{
  inherit { grand 1; }
  subpossibilities
  {
    b { kind "value"; type "string"; default "parent-b"; }
    c { kind "value"; type "int"; default "3"; }
  }
  validation { uniquenames { from "parent"; } }
}
child
{
  top-level 1;
  tagarray { kind "value"; type "string"; }
  inherit { parent 1; }
  subpossibilities
  {
    a { kind "value"; type "string"; default "child-a"; }
    d { kind "value"; type "float"; compulsory 1; }
    m { kind "element"; element-type "grand"; compulsory 1; element "grand"; }
  }
  array-element { container-type0 "parent"; }
  validation { uniquenames { from "child"; } hasvalidtexturefile { } }
}
loop-a
{
  top-level 1;
  inherit { loop-b 1; }
  subpossibilities { x { kind "value"; type "string"; } }
}
loop-b
{
  inherit { loop-a 1; loop-b 1; }
  subpossibilities { y { kind "value"; type "string"; } }
}
)";

class ContainerSchemaTest : public Testing::SchemaTest {};

// Inherited tags load from the farthest ancestor down, and a redefinition drops the old tag and
// appends the new one. The list grows as a,b after grand, a,b,c after parent and b,c,a after
// child, so both content and order show which level won.
TEST_F(ContainerSchemaTest, InheritanceReplacesAndMovesToEndAndAncestorConditionsWin) {
    StartWithSchema(kInheritSchema);
    Container top;
    // Validate succeeds although the compulsory d is missing from the config. That gap is reported
    // and filled in, not treated as a refusal.
    ASSERT_TRUE(top.Validate(Soup("kind \"child\"\nkorval-build 3.0\n")));

    // grand gives a,b; parent replaces b and adds c; child replaces a and adds d.
    EXPECT_EQ(TagNames(top.GetOptionalTags()), (Strings{"b", "c", "a"}));
    EXPECT_EQ(std::string(top.GetOptionalTags()[0]->value.c_str()), "parent-b");
    EXPECT_EQ(std::string(top.GetOptionalTags()[2]->value.c_str()), "child-a");
    // Compulsory values are skipped by the load; the walk adds the missing one with 114.
    EXPECT_EQ(TagNames(top.GetTags()), (Strings{"kind", "korval-build", "d"}));
    // The nearest ancestor comes first, the reverse of the order in which the tags are merged.
    EXPECT_EQ(top.GetInheritedKinds(), (std::vector<Vex::PString>{"parent", "grand"}));
    EXPECT_EQ(top.GetElementNames(), (std::vector<Vex::PString>{"m", ""}));
    // The array-element block is listed behind the named element m, and its definition is the
    // entry that its container-type0 names. Comparing pointers proves it is the schema's own block
    // and not a copy.
    EXPECT_EQ(top.GetElementDefinitions()[1].Get(), Entry("parent").Get());
    ASSERT_EQ(top.GetCompulsoryElements().size(), 1u);
    EXPECT_EQ(top.GetCompulsoryElements()[0].Get(), Entry("grand").Get());

    // The condition named at every level keeps the nearest ancestor's arguments and, merged
    // from the ancestors, moves behind the entry's own.
    ASSERT_EQ(top.GetContainerConditions().size(), 2u);
    // The child's own block starts as uniquenames, hasvalidtexturefile. Merging grand removes
    // uniquenames and appends grand's, then merging parent does the same with its own, which
    // leaves hasvalidtexturefile, uniquenames with parent's arguments.
    EXPECT_EQ(top.GetContainerConditions()[0], &CheckHasValidTextureFile);
    EXPECT_EQ(top.GetContainerConditions()[1], &CheckUniqueNames);
    EXPECT_EQ(top.GetContainerConditionArguments()[1].GetString("from"), "parent");

    // A second load sees the same blocks.
    Container again;
    ASSERT_TRUE(again.Validate(Soup("kind \"child\"\nkorval-build 3.0\n")));
    EXPECT_EQ(again.GetContainerConditionArguments()[1].GetString("from"), "parent");
    // The list was not cleared between the two loads, so the missing d shows up once for each.
    EXPECT_EQ(Problems(), (Strings{"2:[114]", "2:[114]"}));
}

// Here loop-a inherits loop-b, which names both loop-a and itself. The walk has to skip an entry
// already on its current chain, or it would go round until the depth limit. What loop-b
// contributes still comes before loop-a's own tag, hence y, x.
TEST_F(ContainerSchemaTest, InheritCycleEndsTheBranch) {
    StartWithSchema(kInheritSchema);
    Container top;
    ASSERT_TRUE(top.Validate(Soup("kind \"loop-a\"\nkorval-build 3.0\n")));
    EXPECT_EQ(TagNames(top.GetOptionalTags()), (Strings{"y", "x"}));
    Container node;
    // Starting from loop-b covers the entry that names itself directly. Neither entry has a
    // validation block, so the merge must finish with no conditions.
    node.LoadValidation(Entry("loop-b"), &node);
    EXPECT_TRUE(node.GetContainerConditions().empty());
}

// Every entry takes any tag as a string, so that only the kind choice is reported.
std::string KindSchema() {
    std::string out;
    for (const char* kind : {"bridge", "tunnel", "double-track", "track", "chunky-track", "mesh-reducing-track",
                             "obsolete-track", "scenery", "scenery-trackside"}) {
        out += std::string(kind) + " { top-level 1; tagarray { kind \"value\"; type \"string\"; } }\n";
    }
    // An entry with top-level 0 exists in the schema but must be refused as a kind, just like a
    // name that is not there.
    return out + "hidden { top-level 0; }\n";
}

// The kind in the config is only a starting point, since other tags and the build can redirect it
// to another entry. The resolved name ends up on the node, while the config passed in keeps the
// kind it was written with.
TEST_F(ContainerSchemaTest, KindChoosesTheSchemaEntry) {
    StartWithSchema(KindSchema());
    struct Case {
        const char* config;
        const char* schemaKind;  // empty: refused
        Strings problems;
    };
    // For a bridge the height decides: -0.5 stays a bridge, 0.5 gives a tunnel, and 0.0005 is
    // close enough to zero to give a double-track. For a track of build 2.8, chunky_mesh wins over
    // unit_mesh, and having neither gives obsolete-track. At build 2.95 the same unit_mesh track
    // stays a track.
    const Case cases[] = {
        {"kind \"bridge\"\nheight -0.5\nkorval-build 3.0", "bridge", {}},
        {"kind \"bridge\"\nheight 0.5\nkorval-build 3.0", "tunnel", {}},
        {"kind \"bridge\"\nheight 0.0005\nkorval-build 3.0", "double-track", {}},
        {"kind \"track\"\nunit_mesh 1\nkorval-build 2.8", "mesh-reducing-track", {}},
        {"kind \"track\"\nunit_mesh 1\nchunky_mesh 1\nkorval-build 2.8", "chunky-track", {}},
        {"kind \"track\"\nkorval-build 2.8", "obsolete-track", {}},
        {"kind \"track\"\nunit_mesh 1\nkorval-build 2.95", "track", {}},
        // The look-up lower-cases, the aliases do not apply and the node keeps the spelling.
        {"kind \"Track\"\nunit_mesh 1\nkorval-build 2.8", "Track", {}},
        {"kind \"scenery\"\ntrackside 2\nkorval-build 3.0", "scenery-trackside", {}},
        {"kind \"scenery\"\nalias <kuid:1:2>\nkorval-build 3.0", "scenery", {"2:[119]"}},
        {"korval-build 3.0", "", {"3:[115]"}},
        {"kind \"hidden\"\nkorval-build 3.0", "", {"3:[112]"}},
        {"kind \"nothing\"\nkorval-build 3.0", "", {"3:[112]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ErrorHandler::Instance()->Clear();
        // The flag stays set in the manager after a config with an alias, so without this reset
        // the later cases would still see it.
        Manager().SetAlias(false);
        Container top;
        ACSChunkRef config = Soup(c.config);
        const bool ok = top.Validate(config);
        // A reported problem does not by itself mean refusal: the alias case reports 119 and still
        // validates, while 115 and 112 come with a failed Validate.
        EXPECT_EQ(ok, c.schemaKind[0] != 0);
        if (ok) {
            EXPECT_EQ(std::string(top.GetName().c_str()), c.schemaKind);
            EXPECT_EQ(top.GetKind(), top.GetName());
            EXPECT_TRUE(top.IsTopNode());
            EXPECT_EQ(top.GetIndex(), 0);
        }
        EXPECT_EQ(Problems(), c.problems);
        EXPECT_EQ(Manager().GetAlias(), !c.problems.empty() && c.problems[0] == "2:[119]");
        // The config keeps its own kind.
        EXPECT_EQ(config.GetString("kind"), Soup(c.config).GetString("kind"));
    }
}

// Validate writes into the soup it is given, so the raised build can be read back through the
// caller's own reference. The manager instead keeps the build as it was before the raise, plus
// 0.001.
TEST_F(ContainerSchemaTest, BuildIsStoredAndOldConfigsAreMarkedUpgraded) {
    StartWithSchema(KindSchema());
    ACSChunkRef old = Soup("kind \"scenery\"\nkorval-build 2.89\n");
    Container a;
    ASSERT_TRUE(a.Validate(old));
    EXPECT_FLOAT_EQ(old.GetFloat("korval-build", 0), 2.9f);
    // Taken from the original 2.89 and not from the 2.9 now stored in the config, so checks that
    // depend on the build still see an old asset.
    EXPECT_FLOAT_EQ(Manager().GetCurrentBuild(), 2.89f + 0.001f);

    ACSChunkRef current = Soup("kind \"scenery\"\nkorval-build 2.9\n");
    Container b;
    ASSERT_TRUE(b.Validate(current));
    EXPECT_FLOAT_EQ(Manager().GetCurrentBuild(), 2.901f);
    // Not upgraded: a track of build 2.9 is checked as a track.
    Container c;
    ASSERT_TRUE(c.Validate(Soup("kind \"track\"\nunit_mesh 1\nkorval-build 2.9\n")));
    EXPECT_EQ(std::string(c.GetName().c_str()), "track");

    Container d;
    ASSERT_TRUE(d.Validate(Soup("kind \"scenery\"\n")));  // no build: 1.3
    EXPECT_FLOAT_EQ(Manager().GetCurrentBuild(), 1.301f);
}

// The compulsory entries mix values (req, must) with an element (part), and the typed entry is
// shared as the container type of several blocks. The pick entry has a plain first type and a list
// joined by semicolons, for the type selection.
const char* const kSubSchema = R"(
host
{
  top-level 1;
  subpossibilities
  {
    first { kind "value"; type "string"; }
    numbered { numarray 1; container-type0 "typed"; }
    string-table { container-type0 "typed"; }
    req { kind "value"; type "int"; compulsory 1; }
    part { kind "element"; element-type "typed"; compulsory 1; element "x"; }
    must { kind "value"; type "int"; compulsory 1; }
  }
}
typed
{
  savingname "saved";
  subpossibilities { n { kind "value"; type "int"; } }
}
smoke { icon "smoke"; }
pick
{
  container-type0 "plain";
  container-type1 "engine;steam";
  container-type2 "wagon";
}
)";

// A child's name rarely equals its definition's name, so the look-up has fallbacks. A name made
// only of digits goes to the numarray block, string-table-de to string-table, and smoke1 to the
// top-level smoke entry. With 00x the leading digits are not enough, so nothing is found.
TEST_F(ContainerSchemaTest, SubContainerDefinitions) {
    StartWithSchema(kSubSchema);
    Container top;
    const ACSChunkRef host = Entry("host");
    struct Case {
        const char* name;
        ACSChunkRef expected;  // empty: none found
    };
    const Case cases[] = {
        {"first", host.GetContainer("subpossibilities").GetContainer("first")},
        {"12", host.GetContainer("subpossibilities").GetContainer("numbered")},
        {"0", host.GetContainer("subpossibilities").GetContainer("numbered")},
        {"string-table-de", host.GetContainer("subpossibilities").GetContainer("string-table")},
        {"smoke1", Entry("smoke")},
        {"abc", ACSChunkRef()},
        {"00x", ACSChunkRef()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ACSChunkRef found;
        // This node never went through Validate, so the schema has to be handed to it before the
        // look-up.
        top.SetSchemaSoup(Manager().GetKindSchema());
        EXPECT_EQ(top.FindChildDefinition(host, c.name, &top, found), !c.expected.IsEmpty());
        if (!c.expected.IsEmpty()) {
            EXPECT_EQ(found.Get(), c.expected.Get());
        }
    }
    // Failing to find abc or 00x is silent; it is left to the caller to decide whether that
    // matters.
    EXPECT_TRUE(ErrorHandler::Instance()->GetProblems().empty());

    // An "array-element" block types every name without a definition of its own.
    ACSChunkRef withElements = Soup("array-element { container-type0 \"typed\" }\nsubpossibilities { a { kind \"value\" } }");
    EXPECT_EQ(top.FindSubDefinition(withElements, "zzz").Get(), withElements.GetContainer("array-element").Get());

    // Only values are collected, in schema order: part is compulsory too but is an element, so it
    // is left out.
    EXPECT_EQ(top.CollectCompulsoryNames(host), (std::vector<Vex::PString>{"req", "must"}));
    // The result is the whole type string that contains the match, not the single item. A kind
    // that matches no list, such as coach, falls back to container-type0.
    EXPECT_EQ(top.SelectContainerType(Entry("pick"), "steam"), Vex::PString("engine;steam"));
    EXPECT_EQ(top.SelectContainerType(Entry("pick"), "wagon"), Vex::PString("wagon"));
    EXPECT_EQ(top.SelectContainerType(Entry("pick"), "coach"), Vex::PString("plain"));
}

// Unlike other unknown names, a smoke name whose schema entry is missing is reported as well as
// not found.
TEST_F(ContainerSchemaTest, SmokeWithoutSchemaEntryIsReported) {
    StartWithSchema("host { top-level 1 }\n");
    Container top;
    top.SetSchemaSoup(Manager().GetKindSchema());
    ACSChunkRef found;
    EXPECT_FALSE(top.FindChildDefinition(Entry("host"), "smoke2", &top, found));
    EXPECT_EQ(Problems(), (Strings{"3:[108]"}));
    EXPECT_EQ(ErrorHandler::Instance()->GetProblems()[0].owner, &top);
}

TEST_F(ContainerSchemaTest, ChildNodesAndTheirLife) {
    StartWithSchema(kSubSchema);
    // The counts are compared with these starting values, so nodes and tags that were alive before
    // do not disturb the test.
    const int32_t before = Container::LiveCount();
    const int32_t tagsBefore = Tag::LiveCount();
    {
        auto* top = new Container();
        ASSERT_TRUE(top->Validate(Soup("kind \"host\"\nkorval-build 3.0\n")));
        // The config lacks the compulsory tags of host, and what Validate reported about them must
        // not mix with the problem expected further down.
        ErrorHandler::Instance()->Clear();
        ACSChunkRef config = top->GetConfig();
        Container* child = top->CreateChildContainer("numbered", top, "typed", 0, config);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(std::string(child->GetSavingName().c_str()), "saved");
        EXPECT_EQ(child->GetParent(), top);
        EXPECT_EQ(child->GetConfig().Get(), config.Get());
        child->LoadSchema(Entry("typed"), true);
        top->AddChildContainer(child);
        Manager().AddContainerListEntry("mesh-table", child);

        // An unknown type yields null and a problem owned by the would-be parent. The live count
        // below stays at top plus child, so the failed attempt leaves no node behind.
        EXPECT_EQ(top->CreateChildContainer("x", top, "missing", 1, config), nullptr);
        ASSERT_EQ(Problems(), (Strings{"3:[110]"}));
        EXPECT_EQ(ErrorHandler::Instance()->GetProblems()[0].owner, top);
        EXPECT_EQ(Container::LiveCount(), before + 2);

        // Deleting a child leaves the parent's list; the top node takes everything with it.
        auto* second = top->CreateChildContainer("n2", top, "typed", 1, config);
        top->AddChildContainer(second);
        // The child must take itself out of its parent's list here, or deleting top later would
        // delete it a second time.
        delete second;
        EXPECT_EQ(top->GetChildren(), (std::vector<Container*>{child}));
        delete top;
    }
    EXPECT_EQ(Container::LiveCount(), before);
    EXPECT_EQ(Tag::LiveCount(), tagsBefore);
    // The child was also entered in the manager's list, and its deletion must remove that pointer.
    // A list that is gone and one that is empty are both accepted.
    EXPECT_TRUE(Manager().GetContainerList("mesh-table") == nullptr || Manager().GetContainerList("mesh-table")->empty());
    // Problem 110 was still held with top as its owner, so deleting top must drop it too, or the
    // handler would keep a dangling pointer.
    EXPECT_TRUE(ErrorHandler::Instance()->GetProblems().empty());
}

// AddTag puts KUID and username in a separate list, where they stay out of GetTags until
// MoveFirstTagsToFront is called. Both groups keep their order of insertion.
TEST_F(ContainerSchemaTest, FirstTagsGoInFront) {
    StartWithSchema(kSubSchema);
    Container node("n");
    for (const char* name : {"a", "KUID", "b", "username"}) {
        node.AddTag(node.NewTag(0, &node, name));
    }
    EXPECT_EQ(TagNames(node.GetTags()), (Strings{"a", "b"}));
    EXPECT_EQ(TagNames(node.GetFirstTags()), (Strings{"KUID", "username"}));
    node.MoveFirstTagsToFront();
    EXPECT_EQ(TagNames(node.GetTags()), (Strings{"KUID", "username", "a", "b"}));
    EXPECT_TRUE(node.GetFirstTags().empty());
}

} // namespace
} // namespace KexLib
