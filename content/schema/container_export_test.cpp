/*
 * Tests the export of validated nodes and the KUID reference check. Simple cases build one node by
 * hand, export it and compare three things: the result, the reported problems and the text of the
 * output tree. The nested cases first validate a config against a small schema, clear the reports
 * of that pass and then export, adding preview objects in between where a mesh is needed. The
 * manager and the error handler are shared, so cases that loop clear the reports or reset flags
 * between rounds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assetdb/records/test_index.h"
#include "content/conditions/validation_conditions.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/schema/schema_test_fixture.h"
#include "core/soup/text_soup.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

// The tree's text form, one entry a line: without the byte-order mark, carriage returns,
// indentation, empty lines and the padding between a name and its value.
std::string Text(const ACSChunkRef& tree) {
    std::string text;
    AppendSoupText(tree, text);
    // The mark is three bytes long and would otherwise stick to the first name and break each
    // comparison.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string out, line;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) out += line + "\n";
        line.clear();
    };
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            endLine();
        } else if (c != ' ' || (!line.empty() && line.back() != ' ')) {
            line += c;
        }
    }
    // The text may end without a line feed, and its last line would then be lost.
    endLine();
    return out;
}

class AttachmentPoints : public PreviewObject {
public:
    AttachmentPoints(const char* path, std::vector<std::string> points)
        : PreviewObject(path), points_(std::move(points)) {}
    // Compares the whole name with its case, so "a.One" is not "a.one".
    bool HasAttachmentPoint(const Vex::PString& name) const override {
        for (const std::string& p : points_) {
            if (name.View() == p) return true;
        }
        return false;
    }

private:
    std::vector<std::string> points_;
};

class ContainerExportTest : public Testing::SchemaTest {
protected:
    // A tag of the node with the field type and value given, added as the walk adds it.
    static Tag* Add(Container& node, const char* name, int32_t type, const char* value, const char* datatype = "") {
        // The tag count serves as the next index. AddTag gives the tag to the node, so the
        // returned pointer is good as long as the node lives. A tag named "kuid" or "username"
        // would land in the separate first list, which Export does not read; the tests here use
        // other names.
        Tag* tag = node.NewTag(static_cast<int32_t>(node.GetTags().size()), &node, name);
        tag->type = type;
        tag->value = value;
        tag->datatype = datatype;
        node.AddTag(tag);
        return tag;
    }
};

// One tag in a fresh node for each case, so neither values nor failures carry over. In the float
// case an empty value stands for the rule that it is written as 0 and passes.
TEST_F(ContainerExportTest, FieldTypeChecks) {
    StartWithSchema("node { top-level 1; }");
    struct Case {
        int32_t type;
        const char* name;
        const char* value;
        const char* datatype;
        // What Export returns. It does not follow from the problems: an empty combo box reports
        // 101 and passes, while an empty two-number vector fails without a message.
        bool result;
        // Each entry is the severity and the message number: 3 marks an error and 2 a warning.
        // Message 96 occurs as both, as a warning for a double string and as an error for a file
        // path.
        Strings problems;
        // The tree's text after Text has tidied it. It is compared for failing cases too, because
        // a refused value is still written.
        const char* written;
    };
    const Case cases[] = {
        {kFieldFloat, "f", "1.5", "", true, {}, "f 1.5\n"},
        {kFieldFloat, "f", "", "", true, {}, "f 0\n"},
        {kFieldString, "s", "", "", false, {"3:[103]"}, "s\n"},
        {kFieldInt, "i", "12x", "", true, {}, "i 12\n"},
        {kFieldBool, "b", "1", "", true, {}, "b 1\n"},
        {kFieldBool, "b", "yes", "", true, {}, "b 0\n"},
        // A comma and a blank between the numbers read as five numbers.
        {kFieldVector3, "v", "1,2,3", "", true, {}, "v 1,2,3\n"},
        {kFieldVector3, "v", "1 2 3", "", true, {}, "v 1,2,3\n"},
        {kFieldVector3, "v", "1, 2, 3", "", false, {"3:[198]"}, "v 1,0,2,0,3\n"},
        {kFieldVector2, "v", "", "", false, {}, "v 0\n"},
        {kFieldFloatList, "l", "1,,2", "", true, {}, "l 1,0,2\n"},
        {kFieldComboBox, "c", "", "", true, {"3:[101]"}, "c\n"},
        {kFieldIntComboBox, "c", "", "", true, {"3:[101]"}, "c 0\n"},
        {kFieldListBox, "c", "", "", true, {"3:[102]"}, "c\n"},
        {kFieldDoubleString, "Mixed-Case", "x", "", true, {}, "mixed-case \"x\"\n"},
        {kFieldDoubleString, "d", "", "", false, {"2:[96]"}, "d\n"},
        {kFieldKuid, "k", "<kuid:1:2>", "", true, {}, "k <kuid:1:2>\n"},
        {kFieldKuid, "k", "", "", true, {}, "k <NULL>\n"},
        {kFieldStringKuid, "Other-Kuid", "<kuid:3:4>", "", true, {}, "other-kuid <kuid:3:4>\n"},
        {kFieldUnknown, "u", "", "", true, {}, "u\n"},
        // File paths: the extension lists by datatype, compared without regard to case.
        {kFieldFilePathEdit, "m", "a/b.lm.txt", "meshes", true, {}, "m \"a\\b.lm\"\n"},
        {kFieldFilePath, "m", "b.lm.txt", "meshes", true, {}, "m \"b.lm\"\n"},
        {kFieldFilePath, "m", "b.txt", "meshes", true, {"3:[95]"}, "m \"b\"\n"},
        {kFieldFilePathEdit, "m", "b.txt", "meshes", true, {}, "m \"b\"\n"},
        {kFieldFilePath, "m", "b.PM", "meshes", true, {}, "m \"b.PM\"\n"},
        {kFieldFilePath, "i", "wood.TGA", "image", true, {}, "i \"wood.TGA\"\n"},
        {kFieldFilePath, "i", "wood.png", "image", true, {"3:[94]"}, "i \"wood.png\"\n"},
        {kFieldFilePath, "a", "walk.kin", "animation", true, {}, "a \"walk.kin\"\n"},
        {kFieldFilePath, "a", "walk.im", "animation", true, {"3:[93]"}, "a \"walk.im\"\n"},
        {kFieldFilePath, "a", "walk.im", "other", true, {}, "a \"walk.im\"\n"},
        {kFieldFilePath, "m", "", "meshes", false, {"3:[96]", "3:[95]"}, "m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " \"" + c.value + "\" type " + std::to_string(c.type));
        // The handler is shared by all cases, so reports of the last one would be counted again.
        ErrorHandler::Instance()->Clear();
        Container node("n");
        Add(node, c.name, c.type, c.value, c.datatype);
        ACSChunkRef out;
        out.MakeContainer();
        EXPECT_EQ(node.Export(out), c.result);
        EXPECT_EQ(Problems(), c.problems);
        EXPECT_EQ(Text(out), c.written);
    }
}

// The value is a valid KUID, so the empty name is the one thing wrong that the three types have in
// common.
TEST_F(ContainerExportTest, EmptyNamesOfNamedTypesFail) {
    StartWithSchema("node { top-level 1; }");
    for (int32_t type : {kFieldDoubleString, kFieldStringKuid, kFieldStringKuidBrowser}) {
        SCOPED_TRACE(type);
        ErrorHandler::Instance()->Clear();
        Container node("n");
        Add(node, "", type, "<kuid:1:2>");
        ACSChunkRef out;
        out.MakeContainer();
        EXPECT_FALSE(node.Export(out));
        ASSERT_FALSE(Problems().empty());
        // Looks at the first message alone, since the KUID browser type goes on to check the
        // reference and may add more.
        EXPECT_EQ(Problems()[0], "3:[97]");
    }
}

TEST_F(ContainerExportTest, EmptySoundTextsPassBeforeBuild310) {
    StartWithSchema("node { top-level 1; }");
    // The builds carry the same 0.001 that ValidateLocked adds. They compare as 305.1 and 310.1
    // against the limit of 310, one on each side.
    for (float build : {3.051f, 3.101f}) {
        SCOPED_TRACE(build);
        ErrorHandler::Instance()->Clear();
        Manager().SetCurrentBuild(build);
        // The exemption goes by the node's name, so it has to be "sound" here.
        Container sound("sound");
        Add(sound, "s", kFieldString, "");
        ACSChunkRef out;
        out.MakeContainer();
        const bool old = build < 3.1f;
        EXPECT_EQ(sound.Export(out), old);
        EXPECT_EQ(Problems(), old ? Strings{} : Strings{"3:[103]"});
    }
}

// The empty "first" fails with 103 but is itself written. From then on the float and the string
// are left out, while the integer and the KUID still appear.
TEST_F(ContainerExportTest, FailureSkipsLaterFloatsAndStringsOnly) {
    StartWithSchema("node { top-level 1; }");
    Container node("n");
    Add(node, "kind", kFieldString, "Tunnel");
    Add(node, "first", kFieldString, "");
    Add(node, "later-float", kFieldFloat, "2");
    Add(node, "later-string", kFieldString, "x");
    Add(node, "later-int", kFieldInt, "3");
    Add(node, "later-kuid", kFieldKuid, "<kuid:1:2>");
    ACSChunkRef out;
    out.MakeContainer();
    EXPECT_FALSE(node.Export(out));
    // "kind" is lower-cased and mapped back to the config's kind, in the tag too.
    EXPECT_EQ(Text(out), "kind \"bridge\"\nfirst\nlater-int 3\nlater-kuid <kuid:1:2>\n");
    EXPECT_EQ(node.GetTags()[0]->value, Vex::PString("bridge"));
}

// The names are read through the tag pointers after the export, which shows that the tags
// themselves have changed and not just the output.
TEST_F(ContainerExportTest, NamedTypesLowerCaseTheirNamesInPlace) {
    StartWithSchema("node { top-level 1; }");
    Container node("n");
    Tag* text = Add(node, "Double-Name", kFieldDoubleString, "x");
    Tag* kuid = Add(node, "String-Kuid", kFieldStringKuid, "<kuid:1:2>");
    ACSChunkRef out;
    out.MakeContainer();
    EXPECT_TRUE(node.Export(out));
    EXPECT_STREQ(text->name.c_str(), "double-name");
    EXPECT_STREQ(kuid->name.c_str(), "string-kuid");
}

// The capitals in two of the kinds check that the value is lower-cased before it is mapped:
// "Mesh-Reducing-Track" would match no rule as it stands. "Scenery" has no rule and changes its
// case alone.
TEST_F(ContainerExportTest, KindsMapBackToTheConfigKind) {
    StartWithSchema("node { top-level 1; }");
    const std::pair<const char*, const char*> cases[] = {
        {"double-track", "bridge"}, {"tunnel", "bridge"},         {"chunky-track", "track"},
        {"Mesh-Reducing-Track", "track"}, {"obsolete-track", "track"}, {"scenery-trackside", "scenery"},
        {"Scenery", "scenery"},
    };
    for (const auto& [kind, written] : cases) {
        Container node("n");
        Add(node, "kind", kFieldString, kind);
        ACSChunkRef out;
        out.MakeContainer();
        EXPECT_TRUE(node.Export(out));
        EXPECT_EQ(Text(out), "kind \"" + std::string(written) + "\"\n") << kind;
    }
}

// The empty string tag would give message 103 and fail. That the export passes without a report
// shows that tags are not looked at once extensions are set.
TEST_F(ContainerExportTest, ExtensionsAreWrittenAsTheyCame) {
    StartWithSchema("node { top-level 1; }");
    Container node("n");
    Add(node, "s", kFieldString, "");
    node.SetExtensions(Soup("extra 1"));
    ACSChunkRef out;
    out.MakeContainer();
    EXPECT_TRUE(node.Export(out));
    EXPECT_EQ(Text(out), "extensions\n{\nextra 1\n}\n");
    EXPECT_TRUE(Problems().empty());
}

// A schema of three levels: the node, its parts and each part. A part's kind selects one of the
// four container types, and a kind such as "plain" falls back to type 0. The other three inherit
// everything from "part", so the same tags can be tried under each kind. The saving name and the
// unique-names condition on "parts" serve the first test below.
const char* const kNestedSchema = R"(
node
{
  top-level 1;
  subpossibilities
  {
    kind { kind "value"; type "string"; }
    korval-build { kind "value"; type "float"; }
    parts { container-type0 "parts"; }
    sound { container-type0 "sound"; }
  }
}
parts
{
  savingname "saved-parts";
  validation { uniquenames { } }
  subpossibilities
  {
    part { container-type0 "part"; container-type1 "mesh-element"; container-type2 "effect-corona";
           container-type3 "effect-attachment"; }
    body { container-type0 "part"; }
  }
}
part
{
  subpossibilities
  {
    kind { kind "value"; type "string"; }
    att { kind "value"; type "combobox"; source "attachment"; }
    track { kind "value"; type "combobox"; source "attached-track"; }
    att-parent { kind "value"; type "string"; }
    point { kind "value"; type "string"; validation { mustbeownparent { } } }
  }
}
mesh-element { inherit { part 1; } }
effect-corona { inherit { part 1; } }
effect-attachment { inherit { part 1; } }
sound { subpossibilities { s { kind "value"; type "string"; } } }
)";

class NestedExportTest : public ContainerExportTest {
protected:
    void SetUp() override { StartWithSchema(kNestedSchema); }

    // Validates the config, clears the walk's reports and exports.
    bool ValidateAndExport(const std::string& config, ACSChunkRef& out) {
        // The assignment deletes the tree of the last call, and that destructor purges the
        // manager's cache. It is done before Validate so that the purge cannot hit data of the new
        // tree.
        top_ = std::make_unique<Container>();
        EXPECT_TRUE(top_->Validate(Soup("kind \"node\"\nkorval-build 3.0\n" + config)));
        // Validation may report problems of its own; after this, what is left comes from the
        // export.
        ErrorHandler::Instance()->Clear();
        out.MakeContainer();
        return top_->Export(out);
    }

    // Searches the direct children and returns the first of that name, or null. The node stays the
    // owner.
    Container* Child(const Container& node, const char* name) {
        for (Container* c : node.GetChildren()) {
            if (c->GetName() == Vex::PString(name)) return c;
        }
        return nullptr;
    }

    // A member, so that the nodes and their tags outlive the helper and a test can look at them
    // after the export.
    std::unique_ptr<Container> top_;
};

TEST_F(NestedExportTest, ChildrenUseTheirSavingNameAndRunTheirConditions) {
    ACSChunkRef config = Soup("kind \"node\"\nkorval-build 3.0\nparts\n{\npart\n{\nkind \"plain\"\n}\n}\n"
                              "sound\n{\ns \"\"\n}\n");
    // A second part of the same name.
    config.GetContainer("parts")->AddChild("part", Soup("part\n{\nkind \"plain\"\n}\n")->GetChild("part"));
    top_ = std::make_unique<Container>();
    ASSERT_TRUE(top_->Validate(config));
    ErrorHandler::Instance()->Clear();
    ACSChunkRef out;
    out.MakeContainer();
    // The child's container condition fails the export.
    EXPECT_FALSE(top_->Export(out));
    // The child is written under the schema's saving name, and no entry is left under its node
    // name.
    EXPECT_TRUE(out.HasChild(Vex::PString("saved-parts")));
    EXPECT_FALSE(out.HasChild(Vex::PString("parts")));
    EXPECT_EQ(Problems(), (Strings{"3:[149]"}));  // the sound is of build 3.0: no message 103
}

// All the values are missing from their lists, so the part's kind and the mesh problem flag decide
// what is reported.
TEST_F(NestedExportTest, UnregisteredComboBoxValues) {
    struct Case {
        const char* part;
        bool meshProblem;
        bool result;
        Strings problems;
    };
    const Case cases[] = {
        // Not in its list: the node path below the top node names where.
        {"kind \"plain\"\ntrack \"t1\"", false, false, {"3:[199]"}},
        {"kind \"plain\"\ntrack \"t1\"", true, true, {}},
        // An attachment of a mesh element needs an "att-parent".
        {"kind \"mesh-element\"\natt \"a.front\"", false, false, {"3:[118]"}},
        // Its "att-parent" names a sibling without a cached mesh: nothing to blame.
        {"kind \"mesh-element\"\natt \"a.front\"\natt-parent \"body\"", false, true, {}},
        {"kind \"effect-corona\"\natt \"a.front\"", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Held by the manager and not by the node, so it lasts across rounds. Each case sets it,
        // and it is cleared again after the loop.
        Manager().SetMeshProblem(c.meshProblem);
        ACSChunkRef out;
        EXPECT_EQ(ValidateAndExport(std::string("parts\n{\npart\n{\n") + c.part + "\n}\n}\n", out), c.result);
        EXPECT_EQ(Problems(), c.problems);
    }
    Manager().SetMeshProblem(false);
    ACSChunkRef out;
    // The first case once more, this time for the text of the message.
    ValidateAndExport("parts\n{\npart\n{\nkind \"plain\"\ntrack \"t1\"\n}\n}\n", out);
    ASSERT_EQ(ErrorHandler::Instance()->GetProblems().size(), 1u);
    // The path in the message starts below the top node, so "parts" comes first.
    EXPECT_NE(std::string(ErrorHandler::Instance()->GetProblems()[0].text.c_str()).find("parts\\part"),
              std::string::npos);
}

TEST_F(NestedExportTest, AttachmentsOfCachedMeshes) {
    struct Case {
        const char* part;
        // Says where the mesh is. A mesh element finds it through its sibling "body", a corona
        // through the node two levels up; the cases with an empty problem list put it where the
        // rule does not look.
        bool cacheBody;  // else the top node's mesh is cached
        Strings problems;
    };
    const Case cases[] = {
        // A mesh element whose "att-parent" sibling has a cached mesh that lacks the point.
        {"kind \"mesh-element\"\natt \"a.front\"\natt-parent \"body\"", true, {"3:[104]"}},
        {"kind \"mesh-element\"\natt \"a.front\"\natt-parent \"other\"", true, {}},
        // A corona blames the mesh two levels above its node.
        {"kind \"effect-corona\"\natt \"a.front\"", false, {"3:[104]"}},
        {"kind \"effect-attachment\"\natt \"a.front\"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Done by hand instead of through ValidateAndExport, because the mesh has to be cached
        // between the validation, which makes the nodes, and the export.
        top_ = std::make_unique<Container>();
        ASSERT_TRUE(top_->Validate(Soup(std::string("kind \"node\"\nkorval-build 3.0\nparts\n{\nbody\n{\n}\npart\n{\n") +
                                        c.part + "\n}\n}\n")));
        Container* parts = Child(*top_, "parts");
        ASSERT_NE(parts, nullptr);
        const Container* owner = c.cacheBody ? Child(*parts, "body") : top_.get();
        ASSERT_NE(owner, nullptr);
        // Preview objects are kept per node, so the pointer must be that of the very node the
        // export will ask for.
        Manager().AddPreviewObject(owner, std::make_unique<AttachmentPoints>("data\\asset\\m\\body.im", Strings{}));
        ErrorHandler::Instance()->Clear();
        ACSChunkRef out;
        out.MakeContainer();
        // Here each problem is an error that fails the export, so a case passes exactly when it
        // expects none.
        EXPECT_EQ(top_->Export(out), c.problems.empty());
        EXPECT_EQ(Problems(), c.problems);
        if (!c.problems.empty()) {
            // The mesh is named without its first two folders.
            const std::string text = ErrorHandler::Instance()->GetProblems()[0].text.c_str();
            // The cached path is "data\asset\m\body.im". The message must hold "m\body.im", and
            // the next check makes sure that the asset folder is gone.
            EXPECT_NE(text.find("m\\body.im"), std::string::npos) << text;
            EXPECT_EQ(text.find("asset\\m"), std::string::npos) << text;
        }
    }
}

// Calls the condition directly, which allows the value to be changed between calls without a new
// validation.
TEST_F(NestedExportTest, MustBeOwnParentLooksAtTheMeshTwoLevelsUp) {
    top_ = std::make_unique<Container>();
    // "point" has this very condition in the schema, but no mesh is cached yet, so validation has
    // to pass without one.
    ASSERT_TRUE(top_->Validate(Soup("kind \"node\"\nkorval-build 3.0\nparts\n{\npart\n{\npoint \"a.one\"\n}\n}\n")));
    Container* part = Child(*Child(*top_, "parts"), "part");
    ASSERT_NE(part, nullptr);
    Tag* point = nullptr;
    for (Tag* t : part->GetTags()) {
        if (t->name == Vex::PString("point")) point = t;
    }
    ASSERT_NE(point, nullptr);
    ErrorHandler::Instance()->Clear();
    // No mesh cached two levels up: false without a message.
    EXPECT_FALSE(CheckMustBeOwnParent(*point, ACSChunkRef()));
    EXPECT_TRUE(Problems().empty());
    // Cached for the top node, which is two levels above the part: part, parts, top.
    Manager().AddPreviewObject(top_.get(), std::make_unique<AttachmentPoints>("d\\a\\body.im", Strings{"a.one"}));
    EXPECT_TRUE(CheckMustBeOwnParent(*point, ACSChunkRef()));
    // The mesh has "a.one" alone, so the changed value is refused. Unlike the case without a mesh,
    // this one gives a message.
    point->value = "a.two";
    EXPECT_FALSE(CheckMustBeOwnParent(*point, ACSChunkRef()));
    ASSERT_EQ(Problems(), (Strings{"3:[161]"}));
    // This message quotes the whole path, whereas message 104 of the export leaves out the first
    // two folders.
    EXPECT_NE(std::string(ErrorHandler::Instance()->GetProblems()[0].text.c_str()).find("d\\a\\body.im"),
              std::string::npos);
}

// Runs against the project's real schema, so a change to its scenery, mesh table or attachment
// entries can break this test.
TEST_F(ContainerExportTest, SceneryConfigAgainstTheProjectData) {
    CopyDefaultData();
    ASSERT_TRUE(Create());
    ASSERT_TRUE(ErrorHandler::Create());
    TestIndex index;
    Container top;
    // In the config "kind" and the build come before "username" and "kuid", so the expected text
    // below also proves the reordering.
    ASSERT_TRUE(top.Validate(Soup("kind \"scenery\"\nkorval-build 3.1\nusername \"Shed\"\nkuid <kuid:7:8>\n"
                                  "mesh-table\n{\ndefault\n{\nmesh \"shed.im\"\n}\n"
                                  "door\n{\nmesh \"door.lm.txt\"\natt \"a.door\"\natt-parent \"default\"\n}\n}\n")));
    ErrorHandler::Instance()->Clear();
    ACSChunkRef out;
    out.MakeContainer();
    // Canonical form: the first tags lead, the ".txt" of a mesh file is dropped.
    EXPECT_TRUE(top.Export(out));
    EXPECT_EQ(Problems(), Strings{});
    EXPECT_EQ(Text(out), "username \"Shed\"\nkuid <kuid:7:8>\nkind \"scenery\"\nkorval-build 3.1\nmesh-table\n{\n"
                         "default\n{\nmesh \"shed.im\"\n}\ndoor\n{\nmesh \"door.lm\"\natt \"a.door\"\n"
                         "att-parent \"default\"\n}\n}\n");
    // Once the parent mesh is loaded without that attachment point, the door is blamed.
    ASSERT_EQ(top.GetChildren().size(), 1u);
    const Container* table = top.GetChildren()[0];
    ASSERT_EQ(table->GetChildren().size(), 2u);
    // The first child of the table is "default", which the door names as its "att-parent".
    Manager().AddPreviewObject(table->GetChildren()[0], std::make_unique<AttachmentPoints>("a\\b\\shed.im", Strings{"a.x"}));
    // The same tree is exported a second time. The first export has left it in a state that can be
    // checked again, and the cached mesh is the only difference.
    EXPECT_FALSE(top.Export(out));
    EXPECT_EQ(Problems(), Strings{"3:[104]"});
}

class KuidReferencesTest : public ContainerExportTest {
protected:
    void SetUp() override { StartWithSchema("node { top-level 1; }"); }

    // The asset index the references are looked up in. As a member it exists before SetUp runs and
    // lasts through the test body.
    TestIndex index_;
};

TEST_F(KuidReferencesTest, StatesOfTheReferencedAsset) {
    const KUID installed(1, 10, 0);
    const KUID notInstalled(1, 11, 0);
    const KUID replaced(1, 12, 0);
    // Four states come from this setup: 1:10 is present as a traincar, 1:11 is listed but not
    // installed, 1:12 is replaced by 1:10, and 1:99 is left out on purpose and so unknown.
    index_.Add(installed).kindTags = "traincar";
    index_.Add(notInstalled, "");
    ASSERT_TRUE(index_.replacements.Add(replaced, installed, installed));
    struct Case {
        const char* node;
        const char* name;
        const char* value;
        const char* category;
        // Warnings 165, 166 and 168 leave the check passed. Of these cases only the wrong
        // category, an error, fails it.
        bool result;
        Strings problems;
    };
    // The rows for "mesh-asset" and "obsolete-table" show two exemptions: one by the tag's name,
    // which skips the category, and one by the node's name, which silences even an unknown KUID.
    const Case cases[] = {
        {"n", "k", "<NULL>", "", true, {"2:[165]"}},
        {"n", "k", "junk", "", true, {"2:[165]"}},
        {"n", "k", "<kuid:1:99>", "", true, {"2:[166]"}},
        {"n", "k", "<kuid:1:11>", "", true, {"2:[168]"}},
        {"n", "k", "<kuid:1:10>", "traincar", true, {}},
        {"n", "k", "<kuid:1:10>", "", true, {}},
        {"n", "k", "<kuid:1:10>", "scenery", false, {"3:[167]"}},
        {"n", "mesh-asset", "<kuid:1:10>", "scenery", true, {}},
        // The replacement is what is looked at.
        {"n", "k", "<kuid:1:12>", "traincar", true, {}},
        {"obsolete-table", "k", "<kuid:1:99>", "scenery", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.name + " " + c.value + " " + c.category);
        ErrorHandler::Instance()->Clear();
        Container node{Vex::PString(c.node)};
        Tag* tag = Add(node, c.name, kFieldKuidBrowser, c.value);
        // Set by hand, since the tag does not come from a schema definition. An empty category
        // accepts any asset.
        tag->category = c.category;
        EXPECT_EQ(CheckKuidReferences(*tag), c.result);
        EXPECT_EQ(Problems(), c.problems);
    }
}

// Three tags with unknown KUIDs must give three warnings, so each browser type has run its
// reference check once, and the added condition has stayed silent.
TEST_F(KuidReferencesTest, KuidBrowserExportRunsConditionsAndReferences) {
    Container node("n");
    Tag* tag = Add(node, "k", kFieldKuidBrowser, "<kuid:1:99>");
    tag->LoadValidation(Soup("validation { notownparent { } }"));
    Tag* named = Add(node, "N", kFieldKuidBrowser, "<kuid:1:99>");
    named->LoadValidation(Soup("validation { notownparent { } }"));
    Add(node, "Named", kFieldStringKuidBrowser, "<kuid:1:98>");
    ACSChunkRef out;
    out.MakeContainer();
    // The KUIDs are unknown: warnings only, and the export passes; a stringkuidbrowser name
    // is not lower-cased.
    EXPECT_TRUE(node.Export(out));
    EXPECT_EQ(Problems(), (Strings{"2:[166]", "2:[166]", "2:[166]"}));
    // The tree's text shows each name in lower case, so it cannot tell whether the tag was
    // changed. The last check reads the tag itself for that.
    EXPECT_EQ(Text(out), "k <kuid:1:99>\nn <kuid:1:99>\nnamed <kuid:1:98>\n");
    EXPECT_STREQ(node.GetTags()[2]->name.c_str(), "Named");
}

} // namespace
} // namespace KexLib
