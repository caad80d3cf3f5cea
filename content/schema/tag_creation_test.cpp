/*
 * Makes single tags from one shared schema and checks their value, type, settings and reported
 * problems. SetUp starts the data manager and error handler on that schema, Definition fetches a
 * tag's block from it, and MakeTag is then called on a fresh node with a config, or with null for
 * a load from the schema alone. Each tag made is passed to AddTag, which gives it to the node that
 * later deletes it. The error handler outlives the single cases, so the table tests clear it
 * before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/schema/schema_test_fixture.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

// One entry with a tag for each branch under test. "weird" has a type that no branch knows, and
// "author" and "license" also have a personal detail, so it shows which source wins.
const char* const kTagSchema = R"(
node
{
  top-level 1;
  obsolete-tag { rem 1; old-name 1; }
  subpossibilities
  {
    author { kind "value"; type "string"; default "def-author"; }
    license { kind "value"; type "string"; disabled 1; filter "f"; }
    label { kind "value"; type "string"; default "parent"; }
    flag { kind "value"; type "bool"; }
    colour { kind "value"; type "rgb"; }
    season { kind "value"; type "listbox"; source "seasons.txt"; }
    light { kind "value"; type "intcombobox"; source "lightmodes.txt"; }
    scene { kind "value"; type "combobox"; source "scenerytypes.txt"; }
    att { kind "value"; type "combobox"; source "attachment"; }
    att-unique { kind "value"; type "combobox"; source "attachment"; unique 1; }
    queue { kind "value"; type "combobox"; source "queues"; }
    asset { kind "value"; type "kuid"; }
    browse { kind "value"; type "kuidbrowser"; category "TR"; filter "g"; }
    pair { kind "value"; type "doublestring"; }
    mesh { kind "value"; type "filepath"; datatype "meshes"; }
    script { kind "value"; type "filepath"; }
    weird { kind "value"; type "nonsense"; }
  }
}
)";

class TagCreationTest : public Testing::SchemaTest {
protected:
    // The details are given to StartWithSchema because they have to be on disk before the data
    // manager is created.
    void SetUp() override { StartWithSchema(kTagSchema, "author \"Ann\"\nlicense \"Lic\"\n"); }

    // A name the schema lacks, such as "unknown", gives an empty reference, which MakeTag must
    // cope with.
    ACSChunkRef Definition(const char* name) {
        return Entry("node").GetContainer("subpossibilities").GetContainer(name);
    }
};

TEST_F(TagCreationTest, ValuesTypesAndEarlyChecks) {
    struct Case {
        const char* name;
        const char* config;  // null: a schema-only load
        // The field type expected even where `result` is false, because the type is set before
        // LoadTagDefinition returns.
        int32_t type;
        const char* value;
        Strings problems;
        // What LoadTagDefinition returns; false only for "pair" in this table.
        bool result = true;
    };
    const Case cases[] = {
        // Personal details only without a config, also over an empty config value.
        {"author", nullptr, kFieldString, "Ann", {}},
        {"author", "author \"Bob\"", kFieldString, "Bob", {}},
        {"author", "other 1", kFieldString, "def-author", {}},
        {"license", "other 1", kFieldString, "", {}},
        {"label", "other 1", kFieldString, "default", {}},
        {"flag", "flag \"yes\"", kFieldBool, "yes", {"2:[206]"}},
        {"flag", "flag 1", kFieldBool, "1", {}},
        {"colour", "colour 1,2,3", kFieldVector3, "1,2,3", {}},
        {"season", "season \"foo;Summer\"", kFieldListBox, "foo;Summer", {}},
        {"season", "season \"foo;bar\"", kFieldListBox, "", {"2:[116]"}},
        {"light", "light \"zz\"", kFieldIntComboBox, "", {"2:[116]"}},
        {"scene", "scene \"nowhere\"", kFieldComboBox, "", {"2:[116]"}},
        {"att", "att \"anything\"", kFieldComboBox, "anything", {}},
        {"asset", "other 1", kFieldKuid, "<NULL>", {}},
        {"pair", "pair \"a\"", kFieldDoubleString, "a", {}, false},
        {"mesh", "mesh \"../../outside.im\"", kFieldFilePath, "../../outside.im", {}},
        {"weird", "weird 1", kFieldUnknown, "1", {"3:[107]"}},
        {"unknown", "unknown 1", kFieldUnknown, "1", {"3:[107]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.config ? c.config : "no config"));
        ErrorHandler::Instance()->Clear();
        // The node's name is what "label" expects: its default "parent" turns into "default".
        Container node("default");
        node.SetSchemaSoup(Manager().GetKindSchema());
        ACSChunkRef config = Soup(c.config ? c.config : "");
        Tag* tag = node.MakeTag(&node, c.name, Definition(c.name), c.config ? &config : nullptr);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->type, c.type);
        EXPECT_EQ(std::string(tag->value.c_str()), c.value);
        // Compared before the second load below, which would report the same problem again, for
        // instance 206 for "yes".
        EXPECT_EQ(Problems(), c.problems);
        // MakeTag does not pass on the result of LoadTagDefinition, so the definition is loaded
        // once more to see it.
        EXPECT_EQ(node.LoadTagDefinition(tag, Definition(c.name), &config, &node), c.result);
        node.AddTag(tag);
    }
}

TEST_F(TagCreationTest, PerTypeSettingsAndRegistration) {
    // On the heap, so that the test can delete it midway and look at the manager's lists
    // afterwards.
    auto* node = new Container("n");
    // "browse" and "mesh" are left out on purpose: their settings come from the definition and
    // must be there without a config value.
    ACSChunkRef config = Soup("att 1\natt-unique 2\nqueue 3\nlicense \"x\"\n");
    auto make = [&](const char* name) {
        Tag* tag = node->MakeTag(node, name, Definition(name), &config);
        // Added at once, because the next tag's index is taken from the number of tags held.
        node->AddTag(tag);
        return tag;
    };
    Tag* watcher = make("att");
    Tag* item = make("att-unique");
    Tag* queue = make("queue");
    Tag* license = make("license");
    Tag* browse = make("browse");
    Tag* mesh = make("mesh");

    // The two attachment tags differ only in "unique", and each must be in its own list and not in
    // the other.
    EXPECT_EQ(Manager().GetTagWatchers(), (std::vector<Tag*>{watcher}));
    EXPECT_EQ(Manager().GetTagItems(), (std::vector<Tag*>{item}));
    EXPECT_EQ(*Manager().GetTagList("queues"), (std::vector<Tag*>{queue}));
    for (Tag* t : {watcher, item}) {
        EXPECT_TRUE(t->registeredSource);
        EXPECT_EQ(t->source, Vex::PString("attachment"));
    }
    EXPECT_EQ(queue->source, Vex::PString("queues"));
    EXPECT_TRUE(license->disabled);
    EXPECT_EQ(license->filter, Vex::PString("f"));
    EXPECT_EQ(browse->category, Vex::PString("TR"));
    EXPECT_EQ(browse->filter, Vex::PString("g"));
    EXPECT_TRUE(mesh->filePath);
    EXPECT_EQ(mesh->datatype, Vex::PString("meshes"));
    // "att" was added before it, so one tag was held when this one was made.
    EXPECT_EQ(item->index, 1);
    EXPECT_EQ(mesh->parent, node);

    // A name already among the tags is refused.
    EXPECT_EQ(node->MakeTag(node, "att", Definition("att"), &config), nullptr);

    // Deleting the node deletes its tags, which leave the data manager's lists.
    delete node;
    // The lists hold bare pointers, so a tag left in them would dangle after the delete.
    EXPECT_TRUE(Manager().GetTagWatchers().empty());
    EXPECT_TRUE(Manager().GetTagItems().empty());
    EXPECT_TRUE(Manager().GetTagList("queues")->empty());
}

// The flag belongs to the data manager and not to the node, so the check for false has to come
// before the alias config is used.
TEST_F(TagCreationTest, FilePathInAnAliasConfigSetsTheAliasFlag) {
    Container node("n");
    ACSChunkRef plain = Soup("script \"s.gs\"\n");
    node.AddTag(node.MakeTag(&node, "script", Definition("script"), &plain));
    EXPECT_FALSE(Manager().GetAlias());
    // The "mesh-asset" entry alone sets the flag; "a.im" does not exist in the asset folder and
    // need not.
    ACSChunkRef alias = Soup("mesh-asset <kuid:1:2>\nmesh \"a.im\"\n");
    node.AddTag(node.MakeTag(&node, "mesh", Definition("mesh"), &alias));
    EXPECT_TRUE(Manager().GetAlias());
}

TEST_F(TagCreationTest, ConfigValueDropsThePreMadeOptionalTag) {
    Container node;
    // The config lacks "flag" and the schema does not make it compulsory, so Validate leaves it
    // among the optional tags.
    ASSERT_TRUE(node.Validate(Soup("kind \"node\"\nkorval-build 3.0\n")));
    const size_t before = node.GetOptionalTags().size();
    ACSChunkRef config = node.GetConfig();
    config.SetString("flag", "1");
    node.AddTag(node.MakeTag(&node, "flag", Definition("flag"), &config));
    // The count shows that just one optional tag went, the loop that it was "flag".
    EXPECT_EQ(node.GetOptionalTags().size(), before - 1);
    for (const Tag* t : node.GetOptionalTags()) EXPECT_NE(t->name, Vex::PString("flag"));
}

// Runs each name through the unknown-tag report at builds on both sides of the two limits, 2.5 and
// 2.9.
TEST_F(TagCreationTest, UnknownAndObsoleteNamesByBuild) {
    struct Case {
        const char* name;
        float build;
        Strings problems;
    };
    const Case cases[] = {
        {"rem", 2.4f, {}},
        {";", 2.4f, {}},
        {"rem", 2.5f, {"2:[117]"}},  // listed as obsolete
        {"!", 2.5f, {"3:[107]"}},
        {"old-name", 2.85f, {"2:[117]"}},
        {"old-name", 2.95f, {"3:[117]"}},
        {"category-region-3", 2.85f, {"2:[117]"}},
        {"category-region-3", 2.95f, {"3:[117]"}},
        {"category-era-1", 2.95f, {"3:[117]"}},
        {"Category-era-1", 2.95f, {"3:[107]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.build));
        ErrorHandler::Instance()->Clear();
        // The small addition keeps float rounding from pulling a build just under its limit: 2.5
        // becomes 2.501, which is no longer below 2.5.
        Manager().SetCurrentBuild(c.build + 0.001f);
        Container node("n");
        // Loads "rem" and "old-name" from the entry's "obsolete-tag" block. The category names are
        // not in it and are known by their prefix alone.
        node.LoadObsoleteNames(Entry("node"));
        ACSChunkRef config = Soup("x 1\n");
        // An empty definition leads to the unknown type for every name, so only name and build
        // decide the report.
        Tag* tag = node.MakeTag(&node, c.name, ACSChunkRef(), &config);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->type, kFieldUnknown);
        EXPECT_EQ(Problems(), c.problems);
        if (!c.problems.empty()) {
            // The problem has to carry this very tag as its key, not just its name.
            EXPECT_EQ(ErrorHandler::Instance()->GetProblems()[0].key, tag);
        }
        node.AddTag(tag);
    }
}

} // namespace
} // namespace KexLib
