/*
 * Tests the tag and container conditions, comparing both the returned result and the problems
 * collected by the error handler. ValidationConditionsTest validates small configs against a
 * schema held in the source and runs the conditions that the schema gives to one tag.
 * FileConditionsTest calls the two file checks directly on hand-made nodes, with a temporary
 * folder as the data path. The error handler is shared, so it is cleared before each table case;
 * otherwise the reports of one case would count in the next.
 */
#include "content/conditions/validation_conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/schema/schema_test_fixture.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

// Every tag takes its conditions from its own definition; "lights" children are numbered.
const char* const kConditionSchema = R"(
node
{
  top-level 1;
  tagarray { kind "value"; type "string"; }
  subpossibilities
  {
    both { kind "value"; type "string"; validation { range { min "0"; max "1"; } ispositive { } nosuch { } } }
    low { kind "value"; type "string"; validation { range { min "0"; } } }
    nonzero { kind "value"; type "string"; validation { isnotzero { } } }
    three { kind "value"; type "string"; validation { arraysize { size "3"; } } }
    nosize { kind "value"; type "string"; validation { arraysize { } } }
    pair-a { kind "value"; type "string"; validation { mustbepaired { 0 "pair-a"; 1 "pair-b"; } } }
    needs-type { kind "value"; type "string"; validation { istracksidetype { } } }
    needs-collate { kind "value"; type "string"; validation { needcollatemeshes { } } }
    node { kind "value"; type "string"; validation { notownparent { } } }
    lights { container-type0 "numbered"; }
    holder { container-type0 "holder"; }
  }
}
numbered { subpossibilities { 0 { container-type0 "plain"; numarray 1; } } }
plain { tagarray { kind "value"; type "string"; } }
holder
{
  subpossibilities
  {
    inner { container-type0 "inner"; }
  }
}
inner { subpossibilities { light { kind "value"; type "string"; validation { mustbeinlightcontainer { } } } } }
)";

// Loads kConditionSchema, in which each tag carries just the conditions under test. "nosuch" in
// the entry for "both" has no row in the condition table, and the cases expect no problem from it.
class ValidationConditionsTest : public Testing::SchemaTest {
protected:
    void SetUp() override { StartWithSchema(kConditionSchema); }

    // Validates the config, then runs the conditions of its tag `name` and gives the result
    // with what they reported.
    bool Run(const std::string& config, const char* name, Strings& problems) {
        // The tree is held in a member so that it outlives this call, until the next run replaces
        // it.
        top_ = std::make_unique<Container>();
        // Build 3.0 lies above the 2.89 limit under which array sizes are not compared.
        EXPECT_TRUE(top_->Validate(Soup("kind \"node\"\nkorval-build 3.0\n" + config)));
        // Drops whatever Validate reported, so that the list holds only what the conditions add.
        ErrorHandler::Instance()->Clear();
        Tag* tag = Find(*top_, name);
        EXPECT_NE(tag, nullptr) << name;
        // EXPECT_NE does not end the function, so a tag that was not found must be caught again
        // before it is dereferenced.
        const bool result = tag && RunValidationConditions(*tag);
        problems = Problems();
        return result;
    }

    // Searches depth first, a node's own tags before those of its children. This is how "light" is
    // found two containers down without spelling out its path.
    static Tag* Find(const Container& node, const char* name) {
        for (Tag* t : node.GetTags()) {
            if (t->name == Vex::PString(name)) return t;
        }
        for (const Container* c : node.GetChildren()) {
            if (Tag* t = Find(*c, name)) return t;
        }
        return nullptr;
    }

    std::unique_ptr<Container> top_;
};

TEST_F(ValidationConditionsTest, TagConditions) {
    struct Case {
        const char* config;
        const char* tag;
        bool result;
        Strings problems;
    };
    // An expected false with no problems marks the silent failures: an empty value and an
    // arraysize without a size. "1, 2, 3" fails for three numbers because each comma followed by a
    // space leaves an empty piece that is counted too, giving five. In the light cases "0,1" finds
    // both numbered children, "0,2" lacks child "2", and the last config has no "lights" node at
    // all.
    const Case cases[] = {
        // Both conditions run, in block order, even after the first failed.
        {"both \"0.5 -2\"", "both", false, {"3:[158]", "3:[156]"}},
        {"both \"0.5 2\"", "both", false, {"3:[158]"}},
        {"both \"0.5,1\"", "both", true, {}},
        {"both \"\"", "both", false, {}},
        {"low \"0\"", "low", true, {}},
        {"low \"0.5\"", "low", false, {"3:[158]"}},  // no "max": 0
        {"nonzero \"1, \"", "nonzero", false, {"3:[157]"}},
        {"nonzero \"1 2\"", "nonzero", true, {}},
        {"three \"1,2,3\"", "three", true, {}},
        {"three \"1, 2, 3\"", "three", false, {"3:[198]"}},
        {"three \"1 2 3\"", "three", true, {}},
        {"nosize \"1\"", "nosize", false, {}},
        {"pair-a \"x\"", "pair-a", false, {"3:[164]"}},
        {"pair-a \"x\"\npair-b \"y\"", "pair-a", true, {}},
        {"needs-type 1", "needs-type", false, {"3:[154]"}},
        {"needs-type 1\ntype \"other\"", "needs-type", false, {"3:[153]"}},
        {"needs-type 1\ntype \"trackside\"", "needs-type", true, {}},
        {"needs-collate 1", "needs-collate", false, {"3:[155]"}},
        {"needs-collate 1\ncollate-meshes 1", "needs-collate", true, {}},
        {"node 1", "node", false, {"3:[160]"}},
        // A light list checked against the "lights" node two levels up.
        {"lights\n{\n0\n{\na 1\n}\n1\n{\na 1\n}\n}\nholder\n{\ninner\n{\nlight \"0,1\"\n}\n}", "light", true, {}},
        {"lights\n{\n0\n{\na 1\n}\n1\n{\na 1\n}\n}\nholder\n{\ninner\n{\nlight \"0,2\"\n}\n}", "light", false,
         {"3:[162]"}},
        {"holder\n{\ninner\n{\nlight \"0\"\n}\n}", "light", false, {"3:[163]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Strings problems;
        EXPECT_EQ(Run(c.config, c.tag, problems), c.result);
        EXPECT_EQ(problems, c.problems);
    }
}

// Calls the check directly, so that the build can be changed between two calls on the same tag.
TEST_F(ValidationConditionsTest, ArraySizeIgnoredBeforeBuild289) {
    Strings problems;
    Container top;
    // One number where three are wanted: the size is wrong throughout, so only the build decides
    // the result.
    ASSERT_TRUE(top.Validate(Soup("kind \"node\"\nkorval-build 2.95\nthree \"1\"\n")));
    // The two builds lie just on either side of 2.89, which avoids relying on an exact float
    // comparison at the limit.
    Manager().SetCurrentBuild(2.881f);
    EXPECT_TRUE(CheckArraySizeValue(Find(top, "three"), 3));
    Manager().SetCurrentBuild(2.891f);
    EXPECT_FALSE(CheckArraySizeValue(Find(top, "three"), 3));
    // A null tag fails whatever the build, because it is tested first.
    EXPECT_FALSE(CheckArraySizeValue(nullptr, 3));
}

TEST_F(ValidationConditionsTest, UniqueNamesReportsEachLaterRepeat) {
    Container node("n");
    // The node is filled by hand, with no schema involved; its name "n" serves only as text in the
    // messages.
    for (const char* name : {"a", "b", "a", "a"}) node.AddTag(node.NewTag(0, &node, name));
    EXPECT_FALSE(CheckUniqueNames(node, ACSChunkRef()));
    // Pairs (1st,3rd), (1st,4th) and (3rd,4th); the reports keyed to the same tag with the
    // same text are one problem.
    EXPECT_EQ(Problems(), (Strings{"3:[149]", "3:[149]"}));
    // A single tag has nothing to be compared with and must pass.
    Container other("m");
    other.AddTag(other.NewTag(0, &other, "x"));
    EXPECT_TRUE(CheckUniqueNames(other, ACSChunkRef()));
}

} // namespace
} // namespace KexLib

#include <filesystem>
#include <fstream>

#include "core/files/file_helpers.h"

namespace KexLib {
namespace {

// Sets up a data folder "root" with two scripts and a texture, plus "outside.gs" next to it. That
// last file really exists, so a case that reaches for it fails because of the path test and not
// because nothing is there.
class FileConditionsTest : public Testing::SchemaTest {
protected:
    void SetUp() override {
        StartWithSchema("node { top-level 1; }");
        // Creates "root" and "root/sub" in one call. It has to run before the files are written,
        // since ofstream does not create folders.
        std::filesystem::create_directories(temp_.Path() + "/root/sub");
        for (const char* name : {"root/s.gs", "root/sub/t.gse", "root/wood.texture.txt", "outside.gs"}) {
            // The stream is a temporary, so the file is written and closed by the end of the
            // statement.
            std::ofstream(temp_.Path() + "/" + name) << "x";
        }
        SetDataPath((temp_.Path() + "/root").c_str());
    }
    // The data path is set through a free function and not held by the fixture, so it is reset
    // here before the base class tears down.
    void TearDown() override {
        SetDataPath("");
        SchemaTest::TearDown();
    }
};

TEST_F(FileConditionsTest, ScriptFilesAreLookedForInsideTheAssetOnly) {
    struct Case {
        const char* value;
        bool result;
        Strings problems;
    };
    // "s" exists only as ".gs" and "sub/t" only as ".gse", so both extensions get used.
    // "sub/../../outside" starts inside the asset and leaves it later, which a test of the first
    // characters alone would miss.
    const Case cases[] = {
        {"s", true, {}},
        {"sub/t", true, {}},
        {"missing", false, {"3:[197]"}},
        {"../outside", false, {"3:[197]"}},
        {"sub/../../outside", false, {"3:[197]"}},
        {"/anything", true, {}},  // passes without looking at the disk
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Forgets the problems of the previous case.
        ErrorHandler::Instance()->Clear();
        Container node("n");
        Tag* tag = node.NewTag(0, &node, "script");
        tag->value = c.value;
        node.AddTag(tag);
        EXPECT_EQ(CheckScriptFileExists(*tag, ACSChunkRef()), c.result);
        EXPECT_EQ(Problems(), c.problems);
    }
}

TEST_F(FileConditionsTest, TextureFileOfANode) {
    struct Case {
        const char* name;
        const char* value;
        bool result;
        Strings problems;
    };
    // "wood" exists only as ".texture.txt", the second extension tried. "../root/wood" would lead
    // back to that same file but is rejected for leaving the asset on the way. A node with only
    // the tag "other" has no texture to test and gets 204 instead of 203.
    const Case cases[] = {
        {"texture", "wood", true, {}},
        {"asset-filename", "wood", true, {}},
        {"texture", "stone", false, {"3:[203]"}},
        {"texture", "../root/wood", false, {"3:[203]"}},
        {"other", "wood", false, {"3:[204]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        ErrorHandler::Instance()->Clear();
        Container node("n");
        Tag* tag = node.NewTag(0, &node, c.name);
        tag->value = c.value;
        node.AddTag(tag);
        EXPECT_EQ(CheckHasValidTextureFile(node, ACSChunkRef()), c.result);
        EXPECT_EQ(Problems(), c.problems);
    }
}

} // namespace
} // namespace KexLib
