/*
 * Runs config texts through the legacy upgrade and compares a dump of the resulting tree with the
 * expected one. Most tests are tables of input and output that go through a shared helper, which
 * hides the plain category defaults. Trees that text cannot express, with repeated or quoted
 * names, are built by hand. The last fixture goes through asset validation instead, to show that
 * the upgrade takes place before an old config is checked.
 */
#include "content/upgrade/legacy_config_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "content/asset_validation.h"
#include "content/kex_names.h"
#include "content/upgrade/legacy_tag_cleanup.h"
#include "content/upgrade/legacy_upgrade_test_fixture.h"
#include "core/log/results_log.h"

namespace KexLib {
namespace {

// One table row: the config text to upgrade and the exact dump expected, including child order. A
// tag that the upgrade sets again moves to the end of the dump, which is why "username" tends to
// come last.
struct Case {
    const char* input;
    const char* expected;
};

// Uses the schema and mesh helpers of its base fixture. Expected strings have to match whole, so a
// case also fails when an unrelated tag appears or vanishes.
class LegacyConfigUpgradeTest : public Testing::LegacyUpgradeTest {
protected:
    // The upgraded tree without the tags every upgrade fills in when they hold the plain
    // defaults ("category-era" 1800s, "category-class" ZX and "category-region" 00), so that
    // each case shows only what its step did.
    static std::string Upgraded(const std::string& input) {
        ACSChunkRef config = Soup(input);
        UpgradeLegacyConfig(config);
        const std::pair<const char*, const char*> defaults[] = {
            {"category-era", "1800s"}, {"category-class", "ZX"}, {"category-region", "00"}};
        for (const auto& [name, value] : defaults) {
            const Vex::PString tag(name);
            // A default is hidden even if the input caused it, so "{}" for a region of "eu" means
            // that it was turned into "00". A value other than the default stays visible.
            if (config.GetChildKind(tag) == kChunkText && config.GetString(tag) == value) config.RemoveChild(tag);
        }
        return Dump(config);
    }

    static void Check(const Case* begin, const Case* end) {
        // A mismatch does not end the loop, and the input is printed with it to tell which row
        // failed.
        for (const Case* c = begin; c != end; ++c) EXPECT_EQ(Upgraded(c->input), c->expected) << c->input;
    }
    template <size_t N>
    static void Check(const Case (&cases)[N]) {
        // Takes the array size from the argument, so a table can gain rows without a count to keep
        // in step.
        Check(cases, cases + N);
    }
};

// Covers the order of preference for the user name: an existing one, then "name", then the asset
// file name. The source tag is gone in each case.
TEST_F(LegacyConfigUpgradeTest, UserNameFromNameOrAssetFileName) {
    const Case cases[] = {
        {"name \"Bob\"; kind \"x\"", "{kind=t:\"x\";username=t:\"Bob\"}"},
        {"asset-filename \"house\"; kind \"x\"", "{kind=t:\"x\";username=t:\"house\"}"},
        // An existing user name wins; "name" then goes with the renames.
        {"username \"Ann\"; name \"Bob\"", "{username=t:\"Ann\"}"},
        {"user-name \"Cy\"", "{username=t:\"Cy\"}"},
    };
    Check(cases);
}

// The second row has no tag at 0 and still yields a list; the third has a gap at 1, so "nz" stays
// behind under its numbered name. The era row shows that an "s" is added just where it is missing.
TEST_F(LegacyConfigUpgradeTest, NumberedRegionsAndEras) {
    const Case cases[] = {
        {"category-region-0 \"au\"; category-region-1 \"nz\"", "{category-region=t:\"AU;NZ\"}"},
        {"category-region-1 \"au\"", "{category-region=t:\"AU\"}"},
        {"category-region-0 \"au\"; category-region-2 \"nz\"", "{category-region-2=t:\"nz\";category-region=t:\"AU\"}"},
        {"category-era-0 \"1950\"; category-era-1 \"1960s\"", "{category-era=t:\"1950s;1960s\"}"},
    };
    Check(cases);
}

// Shows which side wins when old and new names meet: "auteur" replaces "author", but
// "organization" and "description:" yield to the current tag. The numbered rows show that removal
// starts at 0 and stops at the first gap, so 3 survives after 0 and 1, and a lone 1 survives too.
TEST_F(LegacyConfigUpgradeTest, SmallRemovalsAndRenames) {
    const Case cases[] = {
        {"rgb \"1,2\"", "{}"},
        {"rgb 1,2", "{}"},
        {"rgb \"1,2,3\"", "{rgb=t:\"1,2,3\"}"},
        {"license \"\"", "{}"},
        {"license \"free\"", "{license=t:\"free\"}"},
        {"scriptlibrary \"lib\"; classlibrary \"C\"", "{script=t:\"lib\";class=t:\"C\"}"},
        {"thumbnail \"t.jpg\"; .cache 1; __filename \"f\"; __dir \"d\"; type \"x\"; fontsize 3; fontcolor 1,2,3", "{}"},
        {"rem \"x\"; version 3; obsolete 1; name-de \"Haus\"; korval_build 2; by \"me\"; copyright 1; // 1", "{}"},
        {"auteur \"A\"; author \"B\"", "{author=t:\"A\"}"},
        {"organization \"O\"", "{organisation=t:\"O\"}"},
        {"organization \"O\"; organisation \"P\"", "{organisation=t:\"P\"}"},
        {"description: \"d\"", "{description=t:\"d\"}"},
        {"description \"kept\"; description: \"d\"", "{description=t:\"kept\"}"},
        {"0 \"a\"; 1 \"c\"; 3 \"d\"", "{3=t:\"d\"}"},
        {"1 \"a\"", "{1=t:\"a\"}"},
    };
    Check(cases);
}

// Two rules act on "region" one after the other: one drops a null region from a map, the other
// drops any region from other kinds.
TEST_F(LegacyConfigUpgradeTest, RegionIsKeptOnlyForMaps) {
    const Case cases[] = {
        {"kind \"map\"; region \"\"", "{kind=t:\"map\"}"},
        // The null-region rule compares the kind exactly, the later one ignores case.
        {"kind \"Map\"; region \"\"", "{kind=t:\"Map\";region=t:\"\"}"},
        {"kind \"map\"; region <kuid:1:2>", "{kind=t:\"map\";region=k:<kuid:1:2>}"},
        {"kind \"scenery\"; region <kuid:1:2>", "{kind=t:\"scenery\"}"},
    };
    Check(cases);
}

// The scenery row with class "AA" shows nothing of the class because "AA" is not known for that
// kind and becomes the hidden "ZX". The same class stays for the traincar.
TEST_F(LegacyConfigUpgradeTest, FunctionThumbnailsAndDefaults) {
    const Case cases[] = {
        {"kind \"MoSpeedBoard\"; function \"f\"", "{kind=t:\"MoSpeedBoard\"}"},
        {"kind \"scenery\"; trackside 1; function \"f\"", "{kind=t:\"scenery\";trackside=i:1}"},
        {"kind \"mosignal\"; trackside 1; function \"f\"", "{kind=t:\"mosignal\";trackside=i:1;function=t:\"f\"}"},
        {"kind \"x\"; icon-texture \"i.tga\"",
         "{kind=t:\"x\";thumbnails={0={image=t:\"i.tga\";width=i:64;height=i:64}}}"},
        {"kind \"Behavior\"; icon-texture \"i.tga\"; thumbnails { }", "{kind=t:\"Behavior\";thumbnails={}}"},
        // Known classes and real regions stay; the "anywhere" names become 00.
        {"kind \"traincar\"; category-class \"AA\"; category-region \"AU\"; category-era \"1990s\"; bogeys { }",
         "{kind=t:\"traincar\";category-class=t:\"AA\";category-region=t:\"AU\";category-era=t:\"1990s\";bogeys={}}"},
        {"kind \"scenery\"; category-class \"AA\"", "{kind=t:\"scenery\"}"},
        {"category-region \"eu\"", "{}"},
        {"category-region \"Any Region In The World\"", "{}"},
        {"category-region \"world trees\"", "{}"},
    };
    Check(cases);
}

// Calls the upgrade directly, since the shared helper would strip the very defaults that this test
// is about.
TEST_F(LegacyConfigUpgradeTest, DefaultsAreWrittenWhenMissing) {
    ACSChunkRef config = Soup("kind \"x\"; category-region \"ALL\"");
    UpgradeLegacyConfig(config);
    // No user name is made up for a config that has none.
    EXPECT_EQ(Dump(config),
              "{kind=t:\"x\";category-era=t:\"1800s\";category-class=t:\"ZX\";category-region=t:\"00\"}");
}

// The entry "b.wav" has a text and keeps its name but still uses up position 1, so "c.wav" becomes
// 2 and not 1. The plain value "other" has no sound list and passes through unchanged.
TEST_F(LegacyConfigUpgradeTest, SoundListsNameTheirEntriesByPosition) {
    const Case cases[] = {
        {"soundscript { horn { sound { a.wav \"\"; b.wav \"loud\"; c.wav \"\" }; x 1 }; other 2 }",
         "{soundscript={horn={x=i:1;sound={0=t:\"a.wav\";b.wav=t:\"loud\";2=t:\"c.wav\"}};other=i:2}}"},
    };
    Check(cases);
}

// No mesh is supplied here, so the scenery row gets a table without name effects. In the traincar
// row "bogey" becomes entry 0 and "bogey-0-r" entry 1 with the reversed flag. The junction row
// lowers the entry name to "l" but keeps "L/L.im" as the path, and its auto-create is text, not a
// number.
TEST_F(LegacyConfigUpgradeTest, KindRulesWithoutMeshes) {
    const Case cases[] = {
        {"kind \"Bogey\"; asset-filename \"bg\"; light 1",
         "{kind=t:\"Bogey\";mesh-table={default={mesh=t:\"bg.pm\";auto-create=i:1};"
         "shadow={mesh=t:\"bg_shadow/bg_shadow.pm\";auto-create=i:0}};username=t:\"bg\"}"},
        {"kind \"groundtexture\"; asset-filename \"grass\"; rgb \"1,2,3\"; light 1",
         "{kind=t:\"groundtexture\";texture=t:\"grass.texture\";username=t:\"grass\"}"},
        {"kind \"mesh\"; light 1", "{kind=t:\"mesh\"}"},
        {"kind \"track\"; asset-filename \"t\"; height 1; mini 2", "{kind=t:\"track\";username=t:\"t\"}"},
        {"kind \"bridge\"; height 1; mini 2", "{kind=t:\"bridge\";height=i:1;mini=i:2}"},
        {"kind \"traincar\"; asset-filename \"loco\"; bogey <kuid:1:2>; bogey-0-r <kuid:1:3>; running-numbers { }",
         "{kind=t:\"traincar\";mesh-table={default={mesh=t:\"loco_body\\\\loco_body.pm\";auto-create=i:1};"
         "shadow={mesh=t:\"loco_shadow\\\\loco_shadow.pm\";auto-create=i:0}};"
         "bogeys={0={bogey=k:<kuid:1:2>;reversed=i:0};1={bogey=k:<kuid:1:3>;reversed=i:1}};username=t:\"loco\"}"},
        {"kind \"scenery\"; asset-filename \"h\"; bendy 1; fontsize 2",
         "{kind=t:\"scenery\";mesh-table={default={auto-create=i:1;mesh=t:\"h.im\"}};username=t:\"h\"}"},
        // Without a file name no table is built, and "night" stays while there is none.
        {"kind \"scenery\"; night \"n\"", "{kind=t:\"scenery\";night=t:\"n\"}"},
        {"kind \"mojunction\"; asset-filename \"j\"; mode0 \"L\"",
         "{kind=t:\"mojunction\";mesh-table={l={mesh=t:\"L/L.im\";auto-create=t:\"1\"}};username=t:\"j\"}"},
    };
    Check(cases);
}

// The second row shows the new camera numbered after the one already listed, with its given
// default kept. The third has no camera and still receives a default of 0, while its attachment
// gains a parent that points to the entry made from "mesh".
TEST_F(LegacyConfigUpgradeTest, InteriorCamerasAndAttachments) {
    const Case cases[] = {
        {"kind \"interior\"; camera 1.5,2,3", "{kind=t:\"interior\";cameralist={camera0=f:1.5,2,3,0,0};cameradefault=i:0}"},
        {"kind \"interior\"; cameralist { camera0 1,1,1,0,0 }; camera 4,5,6; cameradefault 1",
         "{kind=t:\"interior\";cameralist={camera0=f:1,1,1,0,0;camera1=f:4,5,6,0,0};cameradefault=i:1}"},
        {"kind \"interior\"; asset-filename \"cab\"; mesh \"cab.im\"; attachment { seat { att \"a.seat\" } }",
         "{kind=t:\"interior\";mesh-table={seat={att=t:\"a.seat\";att-parent=t:\"default\"};"
         "default={mesh=t:\"cab.im\";auto-create=i:1}};cameradefault=i:0;username=t:\"cab\"}"},
    };
    Check(cases);
}

// Only "sign" changes: "plate" has its kind in another case and "lamp" already has a name. The
// config also loses "night", because a mesh table is present.
TEST_F(LegacyConfigUpgradeTest, UnnamedNameEffectsTakeTheirEntryName) {
    const Case cases[] = {
        {"night \"n\"; mesh-table { default { effects { sign { kind \"name\" }; plate { kind \"Name\" }; "
         "lamp { kind \"name\"; name \"own\" } } } }",
         "{mesh-table={default={effects={sign={kind=t:\"name\";name=t:\"sign\"};plate={kind=t:\"Name\"};"
         "lamp={kind=t:\"name\";name=t:\"own\"}}}}}"},
    };
    Check(cases);
}

// The look-up is case-sensitive, as "Light" shows. The description and asset cases of the next
// test rely on "light" and "asset-author" being schema tags.
TEST_F(LegacyConfigUpgradeTest, SchemaTagsComeFromTopLevelEntries) {
    EXPECT_TRUE(IsSchemaTag("light"));
    EXPECT_TRUE(IsSchemaTag("asset-author"));
    EXPECT_FALSE(IsSchemaTag("helper-only"));
    EXPECT_FALSE(IsSchemaTag("Light"));
    EXPECT_FALSE(IsSchemaTag("nothing"));
}

// "house" and "with" directly follow the description and go; "light" is a schema tag and ends the
// trail, so "garden" behind it stays. Without a description nothing is trailing. Asset tags are a
// separate rule: those outside the schema go wherever they stand.
TEST_F(LegacyConfigUpgradeTest, DescriptionTrailStopsAtAContainerOrSchemaTag) {
    const Case cases[] = {
        {"description \"Nice\"; house \"a\"; with 2; light 1; garden \"c\"",
         "{description=t:\"Nice\";light=i:1;garden=t:\"c\"}"},
        {"description \"Nice\"; house \"a\"; box { }; garden \"c\"", "{description=t:\"Nice\";box={};garden=t:\"c\"}"},
        {"house \"a\"", "{house=t:\"a\"}"},
        {"asset \"x\"; asset-author \"me\"; asset-junk 1; asset-more 2", "{asset-author=t:\"me\"}"},
    };
    Check(cases);
}

// Repeated names need a tree built by hand: the text reader keeps one child per name.
TEST_F(LegacyConfigUpgradeTest, RepeatedNames) {
    // Adds the child through the chunk itself, which allows a name to occur twice. A holder config
    // is needed just to make the text chunk.
    auto append = [](ACSChunkRef& config, const char* name, const char* text) {
        ACSChunkRef holder = Soup("");
        holder.SetString("v", text);
        config->AddChild(Vex::PString(name), holder->GetChild("v"));
    };
    // Collected trail names are removed by name, so an earlier tag of the same name goes.
    ACSChunkRef trail = Soup("");
    // The order of these calls is the test: one "house" before the description, one after it.
    append(trail, "house", "first");
    append(trail, "description", "Nice");
    append(trail, "house", "second");
    append(trail, "light", "1");
    RemoveDescriptionTrail(trail);
    EXPECT_EQ(Dump(trail), "{description=t:\"Nice\";house=t:\"second\";light=t:\"1\"}");

    // Every tag of a number goes, and so does every repeated asset- or quoted name.
    ACSChunkRef config = Soup("kind \"x\"");
    // The numbers 0, 1 and 2 form an unbroken run and go, including the second 0. As there is no
    // 3, the 4 stays.
    for (const char* name : {"0", "1", "0", "asset-x", "it's", "asset-x", "2", "it's", "4"}) append(config, name, "v");
    UpgradeLegacyConfig(config);
    EXPECT_EQ(Dump(config), "{kind=t:\"x\";4=t:\"v\";category-era=t:\"1800s\";category-class=t:\"ZX\";"
                            "category-region=t:\"00\"}");
}

TEST_F(LegacyConfigUpgradeTest, NamesWithQuotesOrBracesAndUserNameLinesGo) {
    ACSChunkRef config = Soup("kind \"x\"");
    // Set through the API, since quotes and braces have a meaning of their own in config text.
    // "plain" is the control that must survive.
    for (const char* name : {"it's", "a{b", "c}", "say\"so\"", "plain"}) config.SetString(name, "v");
    config.SetString(Names::kUsername, "Bob\r\nsecond line");
    UpgradeLegacyConfig(config);
    EXPECT_EQ(Dump(config), "{kind=t:\"x\";plain=t:\"v\";category-era=t:\"1800s\";category-class=t:\"ZX\";"
                            "category-region=t:\"00\";username=t:\"Bob\"}");

    // Here the line feed comes before the carriage return, so a cut at the carriage return alone
    // would leave "Ann\nB".
    ACSChunkRef lines = Soup("");
    lines.SetString(Names::kUsername, "Ann\nB\rC");
    UpgradeLegacyConfig(lines);
    EXPECT_EQ(lines.GetString(Names::kUsername), "Ann");
}

TEST_F(LegacyConfigUpgradeTest, MeshDerivedEntriesThroughTheWholeUpgrade) {
    // The point names decide the outcome. "a.road1a" has no partner "a.road1b", so the crossing
    // gets one road entry; the house has three name points in a row and gets three effects.
    PutMesh("xing/xing.im", {"a.road0a", "a.road0b", "a.road1a"});
    PutMesh("house.im", {"a.name0", "a.name1", "a.name2"});
    // The road KUID ends up in "attached-track" although the plain "road" tag is dropped. No
    // "a.track0a" exists, so the track KUID leaves no trace.
    EXPECT_EQ(Upgraded("kind \"MoCrossing\"; asset-filename \"x\"; mode0 \"xing\"; road <kuid:1:5>; track <kuid:1:6>"),
              "{kind=t:\"MoCrossing\";mesh-table={default={mesh=t:\"xing\\\\xing.im\";anim=t:\"xing\\\\anim.kin\";"
              "auto-create=i:1}};attached-track={road1={track=k:<kuid:1:5>;vertices={0=t:\"a.road0a\";"
              "1=t:\"a.road0b\"};useadjoiningtracktype=i:1}};username=t:\"x\"}");
    // The font tags are read into the effects before the upgrade drops them.
    EXPECT_EQ(Upgraded("kind \"scenery\"; asset-filename \"house\"; fontsize \"12\"; night \"lit\""),
              "{kind=t:\"scenery\";mesh-table={default={auto-create=i:1;mesh=t:\"house.im\";effects={"
              "0={kind=t:\"name\";att=t:\"a.name0\";fontsize=t:\"12\";name=t:\"name\"};"
              "1={kind=t:\"name\";att=t:\"a.name1\";fontsize=t:\"12\";name=t:\"name\"};"
              "2={kind=t:\"name\";att=t:\"a.name2\";fontsize=t:\"12\";name=t:\"name\"}}};"
              "night={mesh=t:\"lit/lit.im\";night-mesh-base=t:\"default\"}};username=t:\"house\"}");
}

// An old config that only the upgrade makes valid: its "name" becomes the compulsory
// "username" and its stray description words go.
class LegacyConfigValidationTest : public Testing::SchemaTest {
protected:
    void SetUp() override {
        // The schema leaves out "name", "of" and "wood" and makes "username" compulsory, so the
        // config below can pass only after an upgrade. The category tags are listed because the
        // upgrade writes them itself.
        StartWithSchema(
            "thing { top-level 1; subpossibilities { kind { kind \"value\"; type \"string\" }; "
            "korval-build { kind \"value\"; type \"float\" }; "
            "username { kind \"value\"; type \"string\"; compulsory 1 }; "
            "description { kind \"value\"; type \"string\" }; category-era { kind \"value\"; type \"string\" }; "
            "category-class { kind \"value\"; type \"string\" }; "
            "category-region { kind \"value\"; type \"string\" } } }");
    }

    // Writes the config anew for each call, truncating the former one, so that two calls differ in
    // nothing but the build number.
    bool Validate(const char* build, ResultsLog& log) {
        const std::string config = folder_ / "config.txt";
        std::ofstream(config, std::ios::trunc) << Expand(std::string("kind \"thing\"; korval-build ") + build +
                                                         "; name \"Old shed\"; description \"A shed\"; of 1; wood 2");
        return ValidateAssetConfig(config.c_str(), log, nullptr, Vex::PString());
    }

    // Severity and message number of each entry.
    static std::vector<std::string> Entries(const ResultsLog& log) {
        std::vector<std::string> out;
        for (size_t i = 0; i < log.GetMessageCount(); ++i) {
            const std::string text = log.GetMessage(i).text;
            // Keeps the text up to and including the first "]", so that the wording of a message
            // can change without breaking the test.
            out.push_back(std::to_string(log.GetMessage(i).severity) + ":" + text.substr(0, text.find(']') + 1));
        }
        return out;
    }

    Vex::Testing::TempFolder folder_;
};

TEST_F(LegacyConfigValidationTest, AnOldBuildIsUpgradedBeforeItIsChecked) {
    ResultsLog old;
    EXPECT_TRUE(Validate("2.5", old));
    EXPECT_EQ(Entries(old), std::vector<std::string>{});
    // The same config from a current build: three unknown tags and no user name.
    ResultsLog current;
    // The return value is left out on purpose of the entries: they are compared in order, three
    // unknown tags first and the missing compulsory tag last.
    Validate("3.0", current);
    EXPECT_EQ(Entries(current), (std::vector<std::string>{"3:[107]", "3:[107]", "3:[107]", "2:[114]"}));
}

} // namespace
} // namespace KexLib
