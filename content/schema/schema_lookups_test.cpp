/*
 * Checks three look-ups against small schemas: which block answers a tag name, which optional tags
 * are left after a removal, and which container conditions run. Every test calls StartWithSchema
 * first, because it creates the data manager and the error handler that the look-ups and Validate
 * work on. The condition test passes its results through the file-level g_ran list, which the
 * condition functions append to, so the list has to be emptied before a run is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/conditions/validation_conditions.h"
#include "content/container.h"
#include "content/schema/kind_schema.h"
#include "content/schema/schema_test_fixture.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;

class SchemaLookupsTest : public Testing::SchemaTest {};

// Which block answers a tag name: the node's own possibilities, then each parent's possibility
// or whole tag array in turn, then the node's own tag array.
TEST_F(SchemaLookupsTest, TagDefinitionsAreLookedForInOrder) {
    StartWithSchema(R"(
node { subpossibilities { own { kind "own"; } } tagarray { kind "node-array"; } }
first { subpossibilities { p1 { kind "first"; } own { kind "first-own"; } } }
second { subpossibilities { p2 { kind "second"; } p1 { kind "second-p1"; } } tagarray { kind "second-array"; } }
third { subpossibilities { p3 { kind "third"; } } }
bare { subpossibilities { x { kind "bare"; } } }
)");
    // The order matters: "p1" stands in both "first" and "second", and the expected "first"
    // instead of "second-p1" shows that the earlier parent wins.
    const std::vector<ACSChunkRef> parents = {Entry("first"), Entry("second"), Entry("third")};
    const struct {
        const char* name;
        std::vector<ACSChunkRef> parents;
        const char* node;
        const char* found;   // its "kind", or null for none
    } cases[] = {
        {"own", parents, "node", "own"},
        {"p1", parents, "node", "first"},
        // The second parent's tag array answers before the third parent is asked.
        {"p3", parents, "node", "second-array"},
        {"p3", {Entry("first"), Entry("third")}, "node", "third"},
        {"unknown", {Entry("first"), Entry("third")}, "node", "node-array"},
        {"unknown", {}, "bare", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.node);
        const ACSChunkRef found = FindTagDefinition(Vex::PString(c.name), Entry(c.node), c.parents);
        if (!c.found) {
            EXPECT_TRUE(found.IsEmpty());
            continue;
        }
        // ASSERT and not EXPECT, since reading "kind" from an empty reference would only add a
        // second, misleading failure.
        ASSERT_FALSE(found.IsEmpty());
        EXPECT_EQ(found.GetString(Vex::PString("kind")), c.found);
    }
}

TEST_F(SchemaLookupsTest, RemovingANestedEntryTakesTheFirstOptionalTagOfThatName) {
    StartWithSchema(R"(
thing
{
  top-level 1;
  subpossibilities
  {
    a { kind "value"; type "string"; default "1"; }
    b { kind "value"; type "string"; default "2"; }
    c { kind "value"; type "string"; default "3"; }
  }
}
)");
    Container top;
    // The config names none of a, b and c and none of them is compulsory, so all three become
    // optional tags, in schema order.
    ASSERT_TRUE(top.Validate(Soup("kind \"thing\"\nkorval-build 3.1\n")));
    ASSERT_EQ(TagNames(top.GetOptionalTags()), (Strings{"a", "b", "c"}));
    top.RemoveNestedEntry(Vex::PString("b"));
    EXPECT_EQ(TagNames(top.GetOptionalTags()), (Strings{"a", "c"}));
    // A name that was never there and a name already removed must both leave the list as it is.
    top.RemoveNestedEntry(Vex::PString("missing"));
    top.RemoveNestedEntry(Vex::PString("b"));
    EXPECT_EQ(TagNames(top.GetOptionalTags()), (Strings{"a", "c"}));
}

// Passes and Fails are plain functions with no object to write to, so they record outcome and
// "from" argument here, in call order.
std::vector<std::string> g_ran;

bool Passes(Container&, const ACSChunkRef& arguments) {
    g_ran.push_back("pass:" + arguments.GetString(Vex::PString("from")));
    return true;
}
bool Fails(Container&, const ACSChunkRef& arguments) {
    g_ran.push_back("fail:" + arguments.GetString(Vex::PString("from")));
    return false;
}

TEST_F(SchemaLookupsTest, ContainerConditionsAllRunWithTheirOwnArguments) {
    StartWithSchema("");
    Container node(Vex::PString("n"));
    node.AddContainerCondition(&Fails, Soup("from \"one\""));
    node.AddContainerCondition(&Passes, Soup("from \"two\""));
    node.AddContainerCondition(&Fails, Soup("from \"three\""));
    g_ran.clear();
    // The first condition already fails, yet "pass:two" and "fail:three" must still be recorded:
    // one failure decides the result but does not stop the run.
    EXPECT_FALSE(RunContainerConditions(node));
    EXPECT_EQ(g_ran, (Strings{"fail:one", "pass:two", "fail:three"}));

    Container passing(Vex::PString("p"));
    passing.AddContainerCondition(&Passes, Soup("from \"only\""));
    EXPECT_TRUE(RunContainerConditions(passing));
    Container none(Vex::PString("e"));
    // With no conditions there is nothing to fail, so the result is true.
    EXPECT_TRUE(RunContainerConditions(none));
}

} // namespace
} // namespace KexLib
