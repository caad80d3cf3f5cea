/*
 * Checks what a schema walk makes of a config: which tags a node keeps and in what order, the type
 * or default each tag gets, which sub-containers become child nodes, and which problems are
 * reported. Each test installs a schema first, then runs Container::Validate on a parsed config
 * and inspects the container. Expected problems are written as severity and message number, where
 * 2 is a warning and 3 an error. They collect in one shared error handler, so a test that
 * validates several configs clears it before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/schema/schema_test_fixture.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

// Each entry of "walker" serves some expectation below, so a change here can shift several tests.
// "name0" has a sequence mark and "plain0" has none, "need" and "lifetime" are compulsory with
// defaults, and "mesh-table" and "effects" name their node types in two different ways. "walker"
// takes "kind", "korval-build", "kuid", "username" and "description" from "base" through its
// inherit block.
const char* const kWalkSchema = R"(
base
{
  obsolete-tag { old-box 1; }
  subpossibilities
  {
    kind { kind "value"; type "string"; }
    korval-build { kind "value"; type "float"; }
    kuid { kind "value"; type "kuid"; }
    username { kind "value"; type "string"; }
    description { kind "value"; type "string"; }
  }
}
walker
{
  top-level 1;
  inherit { base 1; }
  obsolete-tag { old-box 1; }
  subpossibilities
  {
    name0 { kind "value"; type "int"; sequence 1; }
    plain0 { kind "value"; type "int"; }
    need { kind "value"; type "int"; compulsory 1; default "7"; }
    lifetime { kind "value"; type "float"; compulsory 1; default "2"; }
    file { kind "value"; type "string"; }
    mesh-table { kind "element"; element-type "mesh-table"; }
    effects { container-type0 "effect-plain"; container-type1 "effect-special"; }
    odd { kind "other"; }
  }
}
lonely
{
  top-level 1;
  obsolete-tag { old-box 1; }
  tagarray { kind "value"; type "string"; }
}
mesh-table
{
  array-element { container-type0 "mesh-entry"; }
}
mesh-entry
{
  savingname "entry";
  subpossibilities { mesh { kind "value"; type "string"; } }
}
smoke { icon "smoke"; subpossibilities { rate { kind "value"; type "float"; } } }
effect-plain { subpossibilities { kind { kind "value"; type "string"; } } }
effect-special { subpossibilities { kind { kind "value"; type "string"; } } }
)";

class TagWalkTest : public Testing::SchemaTest {
protected:
    // Appends a further child under `name`, even when the config already has one.
    static void AddDuplicate(ACSChunkRef& config, const char* name, const char* valueEntry) {
        // The value is parsed as the entry "v" and the result is hung under the real name, so
        // `valueEntry` must be written as in a config: a string needs its own quotes, a number
        // none.
        config->AddChild(name, Soup(std::string("v ") + valueEntry)->GetChild("v"));
    }
};

// Covers name matching, duplicates and tag order together, so the config mixes numbered names,
// language suffixes, a different capitalisation and repeated entries.
TEST_F(TagWalkTest, ValuesFindTheirDefinitions) {
    StartWithSchema(kWalkSchema);
    ACSChunkRef config = Soup("kind \"walker\"\nkorval-build 3.0\nkuid <kuid:1:2>\nusername \"a\"\n");
    AddDuplicate(config, "kuid", "<kuid:1:3>");
    for (const char* entry : {"name01 1", "name7 2", "plain5 3", "description-de \"d\"", "username-fr \"u\""}) {
        const std::string text(entry);
        // The first blank splits the entry: "name01 1" gives the name "name01" and the value text
        // "1", which is why no name in the list may hold a blank.
        const std::string name = text.substr(0, text.find(' '));
        AddDuplicate(config, name.c_str(), text.substr(text.find(' ') + 1).c_str());
    }
    // Differs from "description-de" only in its capital letter. It must stay a tag of its own and
    // find no definition, which shows that both comparisons respect case.
    AddDuplicate(config, "Description-de", "\"x\"");
    AddDuplicate(config, "need", "1");
    AddDuplicate(config, "need", "2");
    AddDuplicate(config, "file", "\"f\"");
    Container top;
    ASSERT_TRUE(top.Validate(config));
    // "kuid" and "username" wait among the first tags and keep their duplicates; other
    // duplicates are dropped; the first tags end in front.
    EXPECT_EQ(TagNames(top.GetTags()),
              (Strings{"kuid", "username", "kuid", "kind", "korval-build", "name01", "name7", "plain5",
                       "description-de", "username-fr", "Description-de", "need", "file"}));
    // The first tag of that name decides. An absent tag gives -1, which is no TagFieldType code,
    // so it cannot pass for kFieldUnknown.
    auto type = [&](const char* name) {
        for (const Tag* t : top.GetTags()) {
            if (t->name == Vex::PString(name)) return t->type;
        }
        return -1;
    };
    // Both numbered names take the int type of "name0", so neither the digit nor the count of
    // digits has to agree with the definition.
    EXPECT_EQ(type("name01"), kFieldInt);
    EXPECT_EQ(type("name7"), kFieldInt);
    EXPECT_EQ(type("plain5"), kFieldUnknown);  // its "0" definition is no sequence
    // A language suffix leads back to the plain name: "description-de" is typed by "description"
    // and "username-fr" by "username".
    EXPECT_EQ(type("description-de"), kFieldString);
    EXPECT_EQ(type("username-fr"), kFieldString);
    EXPECT_EQ(type("Description-de"), kFieldUnknown);
    // "lifetime" is not missing while the node holds "file"; "need" is present.
    EXPECT_EQ(Problems(), (Strings{"3:[107]", "3:[107]"}));
}

// The config holds neither "need", "lifetime" nor "file", so both compulsory tags are added after
// the config's own tags, in schema order. Each one costs a warning, and the walk still succeeds.
TEST_F(TagWalkTest, MissingCompulsoryTagsGetTheirDefaults) {
    StartWithSchema(kWalkSchema);
    Container top;
    ASSERT_TRUE(top.Validate(Soup("kind \"walker\"\nkorval-build 3.0\n")));
    EXPECT_EQ(TagNames(top.GetTags()), (Strings{"kind", "korval-build", "need", "lifetime"}));
    // Positions 2 and 3 are those of "need" and "lifetime" in the list above.
    EXPECT_EQ(std::string(top.GetTags()[2]->value.c_str()), "7");
    EXPECT_EQ(std::string(top.GetTags()[3]->value.c_str()), "2");
    EXPECT_EQ(Problems(), (Strings{"2:[114]", "2:[114]"}));
}

// Three routes lead to a child's type: "mesh-table" has an element-type, "effects" a list of
// container types, and "smoke1" has no entry in "walker" but matches the schema's own "smoke"
// block without its number.
TEST_F(TagWalkTest, SubContainersBecomeChildNodes) {
    StartWithSchema(kWalkSchema);
    Container top;
    ASSERT_TRUE(top.Validate(Soup(
        "kind \"walker\"\nkorval-build 3.0\nneed 1\nfile \"f\"\n"
        "mesh-table { default { mesh \"a.im\" } }\n"
        "effects { kind \"steam\" }\n"
        "smoke1 { rate 3 }\n")));
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(top.GetChildren().size(), 3u);
    const Container* table = top.GetChildren()[0];
    EXPECT_EQ(std::string(table->GetKind().c_str()), "mesh-table");
    EXPECT_EQ(table->GetIndex(), 0);
    ASSERT_EQ(table->GetChildren().size(), 1u);
    // The config calls this entry "default", yet its kind comes from container-type0 of
    // "mesh-table" and its saving name from the savingname line of "mesh-entry".
    const Container* entry = table->GetChildren()[0];
    EXPECT_EQ(std::string(entry->GetKind().c_str()), "mesh-entry");
    EXPECT_EQ(std::string(entry->GetSavingName().c_str()), "entry");
    EXPECT_EQ(TagNames(entry->GetTags()), (Strings{"mesh"}));
    // The children of a node named "mesh-table" form that container list.
    EXPECT_EQ(*Manager().GetContainerList("mesh-table"), (std::vector<Container*>{const_cast<Container*>(entry)}));
    EXPECT_EQ(std::string(top.GetChildren()[1]->GetKind().c_str()), "effect-plain");  // "steam" names no type
    EXPECT_EQ(top.GetChildren()[1]->GetIndex(), 1);
    EXPECT_EQ(std::string(top.GetChildren()[2]->GetKind().c_str()), "smoke");
    EXPECT_EQ(TagNames(top.GetChildren()[2]->GetTags()), (Strings{"rate"}));
    EXPECT_TRUE(Problems().empty());
}

// None of these sub-containers becomes a child node, and none makes the walk fail, even where an
// error is reported.
TEST_F(TagWalkTest, UnknownSubContainers) {
    StartWithSchema(kWalkSchema);
    struct Case {
        const char* config;
        Strings problems;
        bool result;
    };
    // The same "old-box" gives warning 117 under "walker" but error 107 under "lonely", although
    // both list it as obsolete; "lonely" differs in having a tagarray and no subpossibilities.
    const Case cases[] = {
        {"kind \"walker\"\nneed 1\nfile \"f\"\nold-box { a 1 }", {"2:[117]"}, true},
        {"kind \"lonely\"\nold-box { a 1 }", {"3:[107]"}, true},
        {"kind \"lonely\"\n.cache { a 1 }", {"3:[107]", "3:[145]"}, true},
        {"kind \"walker\"\nneed 1\nfile \"f\"\nodd { a 1 }", {"3:[113]"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ErrorHandler::Instance()->Clear();
        Container top;
        EXPECT_EQ(top.Validate(Soup(std::string(c.config) + "\nkorval-build 3.0\n")), c.result);
        EXPECT_EQ(Problems(), c.problems);
        EXPECT_TRUE(top.GetChildren().empty());
    }
}

// The element type "gone" has no block in the schema. Unlike the unknown sub-containers above,
// this stops the walk at once: "later" follows "part" in the config and never becomes a tag.
TEST_F(TagWalkTest, MissingElementTypeFailsTheWalk) {
    StartWithSchema("top { top-level 1; tagarray { kind \"value\"; type \"string\"; }"
                    " subpossibilities { part { kind \"element\"; element-type \"gone\"; } } }");
    Container top;
    EXPECT_FALSE(top.Validate(Soup("kind \"top\"\npart { a 1 }\nlater 1\n")));
    EXPECT_EQ(Problems(), (Strings{"3:[110]"}));
    EXPECT_EQ(TagNames(top.GetTags()), (Strings{"kind"}));
}

// "deep" names itself as the container type of "n", so the schema sets no limit to the nesting and
// only the config's 300 levels do. The walk must come back with false.
TEST_F(TagWalkTest, DeepNestingEndsCleanly) {
    StartWithSchema("deep { top-level 1; tagarray { kind \"value\"; type \"string\"; }"
                    " subpossibilities { n { container-type0 \"deep\"; } } }");
    ACSChunkRef config = Soup("kind \"deep\"\n");
    // The loop relies on copies of the reference sharing one chunk: `inner` moves down a level on
    // each pass while `config` stays at the root.
    ACSChunkRef inner = config;
    for (int i = 0; i < 300; ++i) {
        ACSChunkRef next;
        next.MakeContainer();
        inner.SetChild("n", next);
        inner = next;
    }
    Container top;
    EXPECT_FALSE(top.Validate(config));
}

} // namespace
} // namespace KexLib

namespace KexLib {
namespace {

// Uses the project's own schema data in place of kWalkSchema.
class DefaultSchemaWalkTest : public Testing::SchemaTest {};

TEST_F(DefaultSchemaWalkTest, SceneryConfigAgainstTheProjectData) {
    CopyDefaultData();
    ASSERT_TRUE(Create());
    ASSERT_TRUE(ErrorHandler::Create());
    Container top;
    ASSERT_TRUE(top.Validate(Soup("kind \"scenery\"\nkorval-build 3.1\nusername \"Shed\"\nkuid <kuid:7:8>\n"
                                  "category-region \"Nowhere\"\nbogus-tag 1\n"
                                  "mesh-table\n{\ndefault\n{\nmesh \"shed.im\"\n}\n}\n")));
    // The first tags lead in config order; the inherited definitions of every level are found
    // and the compulsory mesh table counts as present. The named mesh is not in the asset (131).
    ASSERT_GE(top.GetTags().size(), 2u);
    // Just the two leading names are compared, since the rest of the list depends on the project's
    // schema.
    EXPECT_EQ(TagNames(top.GetTags())[0], "username");
    EXPECT_EQ(TagNames(top.GetTags())[1], "kuid");
    // The whole problem list is compared, so a change to the project data that adds or removes a
    // problem for this config shows up here.
    EXPECT_EQ(Problems(), (Strings{"2:[116]", "3:[107]", "3:[131]"}));
    ASSERT_EQ(top.GetChildren().size(), 1u);
    EXPECT_EQ(std::string(top.GetChildren()[0]->GetName().c_str()), "mesh-table");
    EXPECT_FALSE(top.GetChildren()[0]->GetChildren().empty());
}

} // namespace
} // namespace KexLib
