// The project's own KexData: the message texts fit the arguments each message is given, and
// the schema and word lists hang together.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/data_folder_test_fixture.h"
#include "vex/base/format.h"

namespace KexLib {
namespace {

using Kind = Vex::FormatArg::Kind;
// One-letter names let a table row read as the argument list itself, in the order the arguments
// are passed.
constexpr Kind S = Kind::Text;
constexpr Kind D = Kind::Int;
constexpr Kind F = Kind::Float;

// The arguments each message is reported with; every other message takes none.
const std::map<int, std::vector<Kind>>& Signatures() {
    // Built by the lambda on the first call and shared from then on, so the reference handed out
    // stays valid for the whole run.
    static const std::map<int, std::vector<Kind>> table = [] {
        std::map<int, std::vector<Kind>> t;
        for (int n : {88, 110, 113, 114, 118, 131, 132, 140, 141, 142, 143, 156, 157, 165, 166, 167, 168, 186, 189,
                      190, 191, 197, 200, 201, 202, 203}) {
            t[n] = {S};
        }
        for (int n : {93, 94, 95, 96, 97, 101, 102, 103, 107, 109, 116, 117, 133, 134, 144, 149, 155, 161, 164, 206}) {
            t[n] = {S, S};
        }
        for (int n : {104, 153, 154, 199, 205}) t[n] = {S, S, S};
        t[158] = {S, F, F};
        t[162] = {D};
        // Text first, then two whole numbers; the formatted line checked at the end of the first
        // test passes "size", 3 and 2 in this order.
        t[198] = {S, D, D};
        return t;
    }();
    return table;
}

class DefaultKexData : public Testing::DataFolderTest {
protected:
    void SetUp() override {
        CopyDefaultData();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a manager that was not created.
        ASSERT_TRUE(Create());
    }
};

TEST_F(DefaultKexData, EveryMessageIsNumberedAndFitsItsArguments) {
    // Fatal, because the loop below asks for messages 0 to 206 by number.
    ASSERT_EQ(Manager().GetMessageCount(), 207u);
    for (int n = 0; n < 207; ++n) {
        SCOPED_TRACE(n);
        const std::string text(Manager().GetMessageText(n).View());
        // Searching backwards from position 0 can match at position 0 alone, so this is a "starts
        // with" test: message 7 must begin with "[7] ".
        EXPECT_EQ(text.rfind("[" + std::to_string(n) + "] ", 0), 0u) << text;
        auto it = Signatures().find(n);
        // A number missing from the table is checked as a message without arguments.
        const std::vector<Kind> kinds = it == Signatures().end() ? std::vector<Kind>{} : it->second;
        // Stays false for a signature longer than three, so a message with four arguments fails
        // here until the switch gets a case for it.
        bool matches = false;
        switch (kinds.size()) {
        case 0: matches = Vex::TemplateMatches(text, {}); break;
        case 1: matches = Vex::TemplateMatches(text, {kinds[0]}); break;
        case 2: matches = Vex::TemplateMatches(text, {kinds[0], kinds[1]}); break;
        case 3: matches = Vex::TemplateMatches(text, {kinds[0], kinds[1], kinds[2]}); break;
        }
        EXPECT_TRUE(matches) << text;
        // Printable ASCII, space to tilde. Bytes from 0x80 up fail either way: they are negative
        // where char is signed and too large where it is not.
        for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << text;
    }
    EXPECT_EQ(Manager().FormatMessage(198, {"size", 3, 2}), "[198] Tag 'size' needs 3 numbers, not 2");
}

// Calls `visit` for every container below `node` with its name.
void Walk(const ACSChunkRef& node, const std::function<void(const std::string&, const ACSChunkRef&)>& visit) {
    // Goes depth first and reports a container before its own children. The starting node itself
    // is not reported.
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        ACSChunkRef child = node.GetContainerAt(i);
        // An empty result can stand for a plain value or for a container without children. The
        // kind lookup tells them apart, so empty containers are still visited and plain values
        // skipped.
        if (child.IsEmpty() && node.GetChildKind(node.GetChildName(i)) != kChunkContainer) continue;
        visit(std::string(node.GetChildName(i).View()), child);
        Walk(child, visit);
    }
}

TEST_F(DefaultKexData, SchemaUsesTheWholeGrammarConsistently) {
    // The schema has to be built before the reference to it is fetched on the next line.
    Manager().BuildKindSchema();
    const ACSChunkRef schema = Manager().GetKindSchema();
    auto entry = [&](const std::string& name) { return schema.GetContainer(Vex::PString(name)); };

    for (const char* kind : {"scenery", "scenery-trackside", "track", "chunky-track", "mesh-reducing-track",
                             "obsolete-track", "bridge", "tunnel", "double-track"}) {
        // The default of 0 makes a kind that lacks the tag fail here as well.
        EXPECT_NE(entry(kind).GetInt("top-level", 0), 0) << kind;
    }
    for (const char* name : {"base-asset", "mesh-asset", "mesh-library", "mesh-table", "smoke", "string-table"}) {
        // Without this check a missing entry could pass the next one, since an absent "top-level"
        // also reads as 0.
        EXPECT_TRUE(entry(name).GetChildCount() > 0) << name;
        EXPECT_EQ(entry(name).GetInt("top-level", 0), 0) << name;
    }
    EXPECT_EQ(entry("smoke").GetString("icon"), "smoke");

    // Inherit chains name existing entries and reach at least three levels.
    std::function<int(const std::string&, int)> depth = [&](const std::string& name, int guard) -> int {
        EXPECT_LT(guard, 16) << "inherit cycle at " << name;
        ACSChunkRef inherit = entry(name).GetContainer("inherit");
        int deepest = 0;
        for (uint32_t i = 0; i < inherit.GetChildCount(); ++i) {
            const std::string parent(inherit.GetChildName(i).View());
            EXPECT_FALSE(entry(parent).IsEmpty()) << name << " inherits " << parent;
            // Counts the longest chain of inherit steps: an entry without parents gives 0, and one
            // whose parent has a single parent of its own gives 2.
            deepest = std::max(deepest, 1 + depth(parent, guard + 1));
        }
        return deepest;
    };
    // Three steps mean at least four entries in line, counting the starting one.
    EXPECT_GE(depth("scenery-trackside", 0), 3);

    std::set<std::string> keys, conditions, sources;
    for (uint32_t i = 0; i < schema.GetChildCount(); ++i) {
        const std::string top(schema.GetChildName(i).View());
        // The result is dropped; the call is made for the checks inside, which confirm that each
        // parent reached from this entry exists.
        depth(top, 0);
        Walk(schema.GetContainerAt(i), [&](const std::string& name, const ACSChunkRef& node) {
            keys.insert(name);
            if (name == "validation") {
                // The children of a validation container are named after the conditions, so their
                // names are what is collected.
                for (uint32_t j = 0; j < node.GetChildCount(); ++j) conditions.insert(std::string(node.GetChildName(j).View()));
            }
            // These tags refer to other schema entries by name; an empty string means the node has
            // no such reference.
            for (const char* typeKey : {"element-type", "container-type0", "container-type1"}) {
                const std::string type = node.GetString(typeKey);
                if (!type.empty()) {
                    EXPECT_FALSE(entry(type).IsEmpty()) << top << ": " << type;
                }
            }
            const std::string source = node.GetString("source");
            if (!source.empty()) sources.insert(source);
        });
        // Walk reports containers only. A plain value such as "savingname", read as a string
        // further down, can enter the set only through this direct lookup.
        for (const char* key : {"tagarray", "array-element", "obsolete-tag", "savingname", "inherit", "validation",
                                "subpossibilities"}) {
            if (schema.GetContainerAt(i).HasChild(key)) keys.insert(key);
        }
    }
    for (const char* key : {"tagarray", "array-element", "obsolete-tag", "inherit", "validation", "subpossibilities",
                            "kuid", "username", "kind", "korval-build", "category-class", "category-region",
                            "category-era", "description", "thumbnails", "mesh-table", "string-table"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    EXPECT_FALSE(entry("mesh-table").GetString("savingname").empty());
    const std::set<std::string> allConditions = {
        "istracksidetype", "needcollatemeshes", "ispositive", "isnotzero", "scriptfileexists", "range", "arraysize",
        "notownparent", "mustbeownparent", "mustbeinlightcontainer", "mustbepaired", "uniquenames",
        "hasvalidtexturefile"};
    // Set equality works both ways: a condition used but not listed fails, and so does one listed
    // that no entry uses.
    EXPECT_EQ(conditions, allConditions);

    // Word-list sources name files of the folder, except the lists filled from the config.
    const std::set<std::string> filled = {"attachment", "mesh-table", "attached-track", "queues"};
    for (const std::string& source : sources) {
        if (filled.count(source)) continue;
        const FormTemplateList* list = Manager().GetFormTemplate(source);
        // Fatal, because the list is dereferenced on the next line.
        ASSERT_NE(list, nullptr) << source;
        EXPECT_FALSE(list->empty()) << source;
    }
    // Keeps the loop above from passing merely because few or no sources were collected. The names
    // it skips count towards the five.
    EXPECT_GE(sources.size(), 5u);
}

} // namespace
} // namespace KexLib
