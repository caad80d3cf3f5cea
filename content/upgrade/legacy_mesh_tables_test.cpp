/*
 * Runs the mesh-table builders on small config trees and compares the whole result, printed on one
 * line, with a literal. One comparison thus covers tag order, value types, added containers and
 * which source tags were used up. Tests that depend on attachment points first write meshes into
 * the fixture's asset folder, because the points are read from files there. Others write none and
 * check paths made from text alone.
 */
#include "content/upgrade/legacy_mesh_tables.h"

#include <gtest/gtest.h>

#include "content/mesh/mesh_data.h"
#include "content/upgrade/legacy_upgrade_test_fixture.h"

namespace KexLib {
namespace {

class LegacyMeshTablesTest : public Testing::LegacyUpgradeTest {};

// Both points are written to the file, but only the one with the "a." prefix can be looked up. The
// mesh is written with "/" and loaded with "\", so the separator handling is covered too.
TEST_F(LegacyMeshTablesTest, MeshDataFindsTheAttachmentPointsOfAnIndexedMesh) {
    PutMesh("m/m.im", {"a.door", "b.not-attachment"});
    MeshData mesh;
    ASSERT_TRUE(mesh.Load("m\\m.im", nullptr));
    EXPECT_NE(mesh.FindByName("a.door"), nullptr);
    EXPECT_EQ(mesh.FindByName("b.not-attachment"), nullptr);
    EXPECT_EQ(mesh.FindByName("A.DOOR"), nullptr);  // names are matched exactly

    MeshData missing;
    EXPECT_FALSE(missing.Load("m\\none.im", nullptr));
    // An output stream does not create folders. Without this the damaged file would not exist and
    // the check would only repeat the missing-file case.
    std::filesystem::create_directories(AssetFolder() + "/junk");
    std::ofstream(AssetFolder() + "/junk/bad.im") << "not a mesh";
    MeshData damaged;
    EXPECT_FALSE(damaged.Load("junk\\bad.im", nullptr));
}

TEST_F(LegacyMeshTablesTest, MeshNamesFromConfigsStayInsideTheAsset) {
    // A mesh beside the asset folder, full of name points, is never reached.
    PutMeshAt(Root() + "/local/outside.im", {"a.name0", "a.name1"});
    // The "../" names would resolve to the file in "local" and count 2, the absolute path to this
    // one and count 1. A result of 0 therefore means the name was refused, not that the mesh had
    // no points.
    PutMeshAt(Root() + "/outside.im", {"a.name0"});
    EXPECT_EQ(CountNameAttachments("..\\outside.im"), 0u);
    EXPECT_EQ(CountNameAttachments("../outside.im"), 0u);
    EXPECT_EQ(CountNameAttachments((Root() + "/outside.im").c_str()), 0u);
}

// In "a.im" the count ends at the absent "a.name2", giving 2 although "a.name3" exists. "b.im" has
// no index 0, so its "a.name1" is not counted.
TEST_F(LegacyMeshTablesTest, CountNameAttachmentsStopsAtTheFirstMissingIndex) {
    PutMesh("a.im", {"a.name0", "a.name1", "a.name3"});
    PutMesh("b.im", {"a.name1"});
    EXPECT_EQ(CountNameAttachments("a.im"), 2u);
    EXPECT_EQ(CountNameAttachments("b.im"), 0u);
    EXPECT_EQ(CountNameAttachments("absent.im"), 0u);
}

// Road pair 0 complete, road pair 1 missing its second point, two track pairs.
TEST_F(LegacyMeshTablesTest, CrossingAddsAttachedTracksNumberedFromOne) {
    // Road pair 2 is complete as well, but the gap at pair 1 ends the scan, so no further road
    // entry is expected. Point index 0 becomes entry 1: "a.track1a" and "a.track1b" end up in
    // "track2".
    PutMesh("xing/xing.im", {"a.road0a", "a.road0b", "a.road1a", "a.track0a", "a.track0b", "a.track1a", "a.track1b",
                             "a.road2a", "a.road2b"});
    ACSChunkRef config = Soup("kind \"mocrossing\"; mode0 \"xing\"; mode1 \"xing2\"; road <kuid:1:5>; track <kuid:1:6>");
    BuildCrossingMeshTable(config);
    // Both modes are used up, though "mode1" yields no table entry, while "road" and "track" stay
    // in the config beside their copies in the attached tracks.
    EXPECT_EQ(Dump(config),
              "{kind=t:\"mocrossing\";road=k:<kuid:1:5>;track=k:<kuid:1:6>;"
              "mesh-table={default={mesh=t:\"xing\\\\xing.im\";anim=t:\"xing\\\\anim.kin\";auto-create=i:1}};"
              "attached-track={"
              "road1={track=k:<kuid:1:5>;vertices={0=t:\"a.road0a\";1=t:\"a.road0b\"};useadjoiningtracktype=i:1};"
              "track1={track=k:<kuid:1:6>;vertices={0=t:\"a.track0a\";1=t:\"a.track0b\"};useadjoiningtracktype=i:1};"
              "track2={track=k:<kuid:1:6>;vertices={0=t:\"a.track1a\";1=t:\"a.track1b\"};useadjoiningtracktype=i:1}}}");
}

TEST_F(LegacyMeshTablesTest, CrossingWithoutItsMeshOrWithAttachedTracksAddsNone) {
    struct Case {
        const char* config;
        const char* expected;
    } cases[] = {
        // No mesh: the table still names "mode0.im" when mode0 is empty.
        {"road <kuid:1:5>", "{road=k:<kuid:1:5>;mesh-table={default={mesh=t:\"mode0.im\";anim=t:\"anim.kin\";auto-create=i:1}}}"},
        {"mode0 \"xing\"; attached-track { x 1 }",
         "{attached-track={x=i:1};mesh-table={default={mesh=t:\"xing\\\\xing.im\";anim=t:\"xing\\\\anim.kin\";"
         "auto-create=i:1}}}"},
        // An existing mesh table is left as it is.
        {"mode0 \"xing\"; mesh-table { a 1 }", "{mode0=t:\"xing\";mesh-table={a=i:1}}"},
    };
    // With this mesh in place, a failed load cannot be the reason why the second and third cases
    // gain no tracks. In the third case "mode0" also stays, since an existing mesh table stops the
    // conversion.
    PutMesh("xing/xing.im", {"a.road0a", "a.road0b"});
    for (const Case& c : cases) {
        // The builder changes its argument, so each case needs a fresh tree.
        ACSChunkRef config = Soup(c.config);
        BuildCrossingMeshTable(config);
        EXPECT_EQ(Dump(config), c.expected) << c.config;
    }
}

TEST_F(LegacyMeshTablesTest, TurntableAddsOuterThenInnerTracks) {
    // The outer mesh has an inner pair too, but it adds no entry: "tracko" entries come from the
    // first mesh and "tracki" entries from the second. That gives one outer and two inner tracks.
    PutMesh("outer/outer.im", {"a.otrack0a", "a.otrack0b", "a.itrack0a", "a.itrack0b"});
    PutMesh("inner/inner.im", {"a.itrack0a", "a.itrack0b", "a.itrack1a", "a.itrack1b"});
    ACSChunkRef config = Soup("mode0 \"outer\"; mode1 \"inner\"; track <kuid:2:3>; x 1");
    BuildTurntableMeshTable(config);
    // Unlike the crossing, the turntable removes "track" once its value has been copied into the
    // attached tracks.
    EXPECT_EQ(Dump(config),
              "{x=i:1;mesh-table={default={mesh=t:\"outer\\\\outer.im\";auto-create=i:1};"
              "turntable={mesh=t:\"inner\\\\inner.im\"}};attached-track={"
              "tracko1={track=k:<kuid:2:3>;vertices={0=t:\"a.otrack0a\";1=t:\"a.otrack0b\"};useadjoiningtracktype=i:0};"
              "tracki1={track=k:<kuid:2:3>;vertices={0=t:\"a.itrack0a\";1=t:\"a.itrack0b\"};useadjoiningtracktype=i:0};"
              "tracki2={track=k:<kuid:2:3>;vertices={0=t:\"a.itrack1a\";1=t:\"a.itrack1b\"};useadjoiningtracktype=i:0}}}");
}

TEST_F(LegacyMeshTablesTest, TurntableWithAnEmptyModeOrAMissingMesh) {
    // This mesh has a complete outer pair, yet the first and third cases expect no "tracko1":
    // tracks are added only when both meshes load. The table entry for "gone" is written all the
    // same, as it needs only the name.
    PutMesh("outer/outer.im", {"a.otrack0a", "a.otrack0b"});
    struct Case {
        const char* config;
        const char* expected;
    } cases[] = {
        // An empty mode adds no entry and loads nothing, so no tracks and "track" stays.
        {"mode0 \"outer\"; track <kuid:2:3>",
         "{track=k:<kuid:2:3>;mesh-table={default={mesh=t:\"outer\\\\outer.im\";auto-create=i:1}}}"},
        {"mode1 \"outer\"", "{mesh-table={turntable={mesh=t:\"outer\\\\outer.im\"}}}"},
        {"mode0 \"outer\"; mode1 \"gone\"; track <kuid:2:3>",
         "{track=k:<kuid:2:3>;mesh-table={default={mesh=t:\"outer\\\\outer.im\";auto-create=i:1};"
         "turntable={mesh=t:\"gone\\\\gone.im\"}}}"},
    };
    for (const Case& c : cases) {
        ACSChunkRef config = Soup(c.config);
        BuildTurntableMeshTable(config);
        EXPECT_EQ(Dump(config), c.expected) << c.config;
    }
}

TEST_F(LegacyMeshTablesTest, SceneryGetsOneNameEffectPerNamePoint) {
    PutMesh("house.im", {"a.name0", "a.name1", "a.name2", "a.name4"});
    // The unquoted colour is parsed as numbers, but the effects hold it as text. The empty
    // "fontsize" is not copied into them. Both font tags stay in the config, whereas
    // "auto-animation" and "night" are used up.
    ACSChunkRef config = Soup("fontcolor 255,0,0; auto-animation 1; night \"lit\"; fontsize \"\"");
    BuildSceneryMeshTable(config, "house");
    const std::string effect = "kind=t:\"name\";att=t:\"a.name%\";fontcolor=t:\"255,0,0\";name=t:\"name\"";
    std::string effects;
    // Three effects are expected from four points, because "a.name3" is missing and "a.name4" lies
    // beyond the gap.
    for (int i = 0; i < 3; ++i) {
        std::string e = effect;
        // The "%" is this test's own placeholder for the index; for i = 2 the attachment becomes
        // "a.name2".
        e.replace(e.find('%'), 1, std::to_string(i));
        effects += (i ? ";" : "") + std::to_string(i) + "={" + e + "}";
    }
    EXPECT_EQ(Dump(config),
              "{fontcolor=f:255,0,0;fontsize=t:\"\";mesh-table={default={auto-create=i:1;mesh=t:\"house.im\";"
              "anim=t:\"anim.kin\";animation-loop-speed=f:1;effects={" +
                  effects +
                  "}};night={mesh=t:\"lit/lit.im\";night-mesh-base=t:\"default\"}}}");
}

TEST_F(LegacyMeshTablesTest, SceneryWithoutNamePointsHasNoEffects) {
    PutMesh("plain.im", {"a.name1"});
    // A mesh without "a.name0" and a mesh that does not load both count 0 points, and then no
    // empty "effects" container is left behind. The old mesh table is replaced as a whole, not
    // merged.
    for (const char* af : {"plain", "absent"}) {
        ACSChunkRef config = Soup("mesh-table { old 1 }");
        BuildSceneryMeshTable(config, af);
        EXPECT_EQ(Dump(config), "{mesh-table={default={auto-create=i:1;mesh=t:\"" + std::string(af) + ".im\"}}}");
    }
}

TEST_F(LegacyMeshTablesTest, MeshTablesFromFileNames) {
    using Build = void (*)(ACSChunkRef&);
    struct Case {
        // Lambdas without captures convert to this plain function pointer, which lets builders
        // that also take a file name share the table with the junction builder.
        Build build;
        const char* config;
        const char* expected;
    } cases[] = {
        {[](ACSChunkRef& c) { BuildBogeyMeshTable(c, "bg"); }, "mesh-table { a 1 }",
         "{mesh-table={default={mesh=t:\"bg.pm\";auto-create=i:1};"
         "shadow={mesh=t:\"bg_shadow/bg_shadow.pm\";auto-create=i:0}}}"},
        {[](ACSChunkRef& c) { BuildBogeyMeshTable(c, ""); }, "",
         "{mesh-table={default={mesh=t:\".pm\";auto-create=i:1};shadow={mesh=t:\"_shadow/_shadow.pm\";auto-create=i:0}}}"},
        {[](ACSChunkRef& c) { BuildTraincarMeshTable(c, "loco"); }, "",
         "{mesh-table={default={mesh=t:\"loco_body\\\\loco_body.pm\";auto-create=i:1};"
         "shadow={mesh=t:\"loco_shadow\\\\loco_shadow.pm\";auto-create=i:0}}}"},
        // Entry names are lower-cased, the paths keep the mode's case; auto-create is text.
        {BuildJunctionMeshTable, "mode0 \"Left\"; mode1 \"right\"; x 1",
         "{x=i:1;mesh-table={left={mesh=t:\"Left/Left.im\";auto-create=t:\"1\"};"
         "right={mesh=t:\"right/right.im\";auto-create=t:\"0\"}}}"},
        {BuildJunctionMeshTable, "mode0 \"Same\"; mode1 \"same\"",
         "{mesh-table={same={mesh=t:\"same/same.im\";auto-create=t:\"0\"}}}"},
        {BuildJunctionMeshTable, "mode1 \"r\"; mesh-table { a 1 }",
         "{mesh-table={r={mesh=t:\"r/r.im\";auto-create=t:\"0\"}}}"},
    };
    // Separators are part of the check: bogeys and junctions join with "/", the traincar with "\".
    // "Same" and "same" both lower-case to one entry name, so a single entry remains, with the
    // path and auto-create of "mode1".
    for (const Case& c : cases) {
        ACSChunkRef config = Soup(c.config);
        c.build(config);
        EXPECT_EQ(Dump(config), c.expected) << c.config;
    }
}

// Slot 0 comes from "bogey", slot 1 from "bogey-0", slot 2 from "bogey-1", and a "-r" suffix sets
// "reversed". In the second case "bogey-2" is missing, so "bogey-3" stays an ordinary tag. With no
// usable bogey at all, an empty "bogeys" container is still added.
TEST_F(LegacyMeshTablesTest, TraincarBogeysInTheirOrderUpToTheFirstGap) {
    struct Case {
        const char* config;
        const char* expected;
    } cases[] = {
        {"bogey <kuid:1:2>; bogey-0-r <kuid:1:3>; x 1",
         "{x=i:1;bogeys={0={bogey=k:<kuid:1:2>;reversed=i:0};1={bogey=k:<kuid:1:3>;reversed=i:1}}}"},
        {"bogey-r <kuid:1:4>; bogey-0 <kuid:1:5>; bogey-1-r <kuid:1:6>; bogey-3 <kuid:1:7>",
         "{bogey-3=k:<kuid:1:7>;bogeys={0={bogey=k:<kuid:1:4>;reversed=i:1};1={bogey=k:<kuid:1:5>;reversed=i:0};"
         "2={bogey=k:<kuid:1:6>;reversed=i:1}}}"},
        // A text that is no KUID reads as null and stays.
        {"bogey \"none\"", "{bogey=t:\"none\";bogeys={}}"},
    };
    for (const Case& c : cases) {
        ACSChunkRef config = Soup(c.config);
        BuildTraincarBogeys(config);
        EXPECT_EQ(Dump(config), c.expected) << c.config;
    }
}

TEST_F(LegacyMeshTablesTest, AttachmentsBecomeMeshTableEntries) {
    ACSChunkRef config =
        Soup("mesh \"cab.im\"; attachment { seat { att \"a.seat\" }; door { att \"a.door\"; att-parent \"frame\" }; "
             "lamp { mesh \"l.im\" } }; mesh-table { old 1 }");
    // An entry with "att" but no parent gets "default" as its parent; "lamp" has no "att" and gets
    // none. The "default" entry built from "mesh" comes last, and the old table is dropped.
    ConvertAttachmentsToMeshTable(config);
    EXPECT_EQ(Dump(config),
              "{mesh-table={seat={att=t:\"a.seat\";att-parent=t:\"default\"};door={att=t:\"a.door\";att-parent=t:\"frame\"};"
              "lamp={mesh=t:\"l.im\"};default={mesh=t:\"cab.im\";auto-create=i:1}}}");

    // With neither "mesh" nor "attachment" the result is an empty table, not a missing one.
    ACSChunkRef bare = Soup("x 1");
    ConvertAttachmentsToMeshTable(bare);
    EXPECT_EQ(Dump(bare), "{x=i:1;mesh-table={}}");
}

} // namespace
} // namespace KexLib
