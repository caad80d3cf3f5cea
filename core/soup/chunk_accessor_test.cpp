/*
 * Checks the typed accessors of a chunk handle on plain trees held in memory. A table of small
 * cases pins down the rules for setters, removals and defaults. The tests after it cover
 * conversion between kinds, sub-trees shared by several handles, and deep copies. Setters replace
 * a child by name, while AddChild on the chunk itself simply appends, which is how the tests build
 * repeated names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "core/soup/db_tags.h"

namespace {

std::vector<std::string> Names(const ACSChunkRef& c) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < c.GetChildCount(); ++i) out.emplace_back(c.GetChildName(i).c_str());
    return out;
}

// Stores the numbers as raw 4-byte values, so a list of several integers is one child with a
// longer payload.
ACSChunkRef IntList(std::vector<int32_t> v) {
    return CreateTagChunk(kChunkInts, MakeRawDataCopy(static_cast<int32_t>(v.size() * 4), v.data()));
}

// The checks run inside one test, one after another, so each case builds its own tree and must not
// rely on an earlier one.
struct AccessorCase {
    const char* what;
    std::function<void()> check;
};

} // namespace

TEST(ChunkAccessors, SettersAndReadersFollowTheirRules) {
    // Deliberately not the null KUID, so that a returned default can be told from a text that
    // failed to parse.
    const KUID fallback(7, 8, 0);
    const std::vector<AccessorCase> cases = {
        {"an empty handle reads defaults and its first write makes a container",
         [&] {
             ACSChunkRef r;
             EXPECT_TRUE(r.IsEmpty());
             EXPECT_EQ(r.GetChildCount(), 0u);
             EXPECT_EQ(r.GetInt("a", 5), 5);
             EXPECT_EQ(r.GetFloat("a", 1.5f), 1.5f);
             EXPECT_EQ(r.GetString("a"), "");
             EXPECT_EQ(r.GetKUID("a", fallback), fallback);
             EXPECT_FALSE(r.HasChild("a"));
             EXPECT_FALSE(r.GetContainer("a"));
             EXPECT_TRUE(r.GetChildName(0).IsEmpty());
             // Until this write the handle held no chunk at all, and the reads above did not
             // create one.
             r.SetInt("a", 3);
             EXPECT_EQ(r->GetKind(), kChunkContainer);
             EXPECT_EQ(Names(r), (std::vector<std::string>{"a"}));
         }},
        {"setting a name again moves it to the end",
         [&] {
             ACSChunkRef r;
             r.SetInt("a", 1);
             r.SetString("b", "x");
             r.SetInt("a", 2);
             // The old entry is removed and the new one appended, so a setter does not keep a
             // child's position.
             EXPECT_EQ(Names(r), (std::vector<std::string>{"b", "a"}));
             EXPECT_EQ(r.GetInt("a", 0), 2);
         }},
        {"a setter replaces only the first of a repeated name",
         [&] {
             // Adds through the chunk because a setter would replace the earlier "a".
             ACSChunkRef r = CreateTagChunk(kChunkContainer, {});
             r->AddChild("a", IntList({1}));
             r->AddChild("b", IntList({9}));
             r->AddChild("a", IntList({2}));
             // The first "a", holding 1, goes and 5 is appended. The one holding 2 is now first,
             // so a read by name gives 2 and not the value just set.
             r.SetInt("a", 5);
             EXPECT_EQ(Names(r), (std::vector<std::string>{"b", "a", "a"}));
             EXPECT_EQ(r.GetInt("a", 0), 2);
         }},
        {"a setter and a removal by name touch only the entries of their own name",
         [&] {
             // The same chunk stands under "a" and "b", so a removal that looked for the chunk
             // instead of the name would take "a" when "b" is set. "n" holds the null chunk and
             // has to survive when the absent names "c" and "d" are set or removed.
             ACSChunkRef r;
             ACSChunkRef sub;
             r.SetChild("a", sub);
             r.SetChild("b", sub);   // one sub-tree under two names
             r->AddChild("n", GetNullChunk());
             r.SetInt("b", 1);
             r.SetInt("c", 2);
             EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "n", "b", "c"}));
             EXPECT_EQ(r.GetInt("b", 0), 1);
             EXPECT_EQ(r.GetContainer("a").Get(), sub.Get());
             // Replaces the integer "c" with the shared sub-tree, so that its removal by name is
             // tried with the same chunk standing under "a" as well.
             r.SetChild("c", sub);
             r.RemoveChild("c");
             r.RemoveChild("d");
             EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "n", "b"}));
         }},
        {"a list reads as the default number but as a comma text",
         [&] {
             ACSChunkRef r = CreateTagChunk(kChunkContainer, {});
             r->AddChild("l", IntList({1, 2}));
             // Two numbers do not make one, so the default comes back instead of the first
             // element.
             EXPECT_EQ(r.GetInt("l", -1), -1);
             EXPECT_EQ(r.GetString("l"), "1,2");
         }},
        {"any text reads as a KUID, only an absent child gives the default",
         [&] {
             ACSChunkRef r;
             r.SetString("k", "abc");
             // The child exists, so its unreadable text gives the null KUID; the fallback is for a
             // missing child.
             EXPECT_EQ(r.GetKUID("k", fallback), KUID::Null);
             EXPECT_EQ(r.GetKUID("absent", fallback), fallback);
             r.SetString("k", "<kuid2:1:2:3>");
             EXPECT_EQ(r.GetKUID("k", fallback), KUID(1, 2, 3));
             r.SetKUID("k", KUID(-5, 9, 127));
             // The third number, 127, does not appear in this text form.
             EXPECT_EQ(r.GetString("k"), "<kuid:-5:9>");
         }},
        {"an empty float list removes the child",
         [&] {
             ACSChunkRef r;
             r.SetFloats("f", {1.0f, 2.5f});
             std::vector<float> out;
             EXPECT_TRUE(r.GetFloats("f", out));
             EXPECT_EQ(out, (std::vector<float>{1.0f, 2.5f}));
             // The old child is removed and nothing is added in its place.
             r.SetFloats("f", {});
             EXPECT_FALSE(r.HasChild("f"));
             EXPECT_FALSE(r.GetFloats("f", out));
             // The list still held two numbers from the earlier read, so a failed read has to
             // clear it.
             EXPECT_TRUE(out.empty());
         }},
        {"the empty text is a text child without bytes",
         [&] {
             ACSChunkRef r;
             r.SetString("s", "");
             EXPECT_TRUE(r.HasChild("s"));
             EXPECT_EQ(r.GetChildKind("s"), kChunkText);
             // Other texts store their NUL, but the empty one has no bytes, so its presence shows
             // only through its name and kind.
             EXPECT_EQ(r->GetChild("s")->GetSize(), 0);
             EXPECT_EQ(r.GetString("s"), "");
             EXPECT_EQ(r.GetInt("s", 4), 4);
         }},
        {"the next free index name skips taken names and counts kind 0 as free",
         [&] {
             ACSChunkRef r;
             r.SetInt("0", 0);
             r.SetInt("1", 0);
             r.SetInt("3", 0);
             // Fills the first gap, 2, and does not continue after the highest name, 3.
             EXPECT_STREQ(r.NextFreeIndexName().c_str(), "2");
             r.SetEmpty("2");
             // The empty child is really there and counted, and its name is still offered as free.
             // Setting a value under that name replaces it.
             EXPECT_EQ(r.GetChildCount(), 4u);
             EXPECT_STREQ(r.NextFreeIndexName().c_str(), "2");
         }},
        {"copying a source without children gives an empty container",
         [&] {
             ACSChunkRef copy;
             // The handle must not stay empty: a copy of nothing can be used as a container
             // straight away.
             copy.AssignCopyOf(ACSChunkRef());
             ASSERT_TRUE(copy);
             EXPECT_EQ(copy->GetKind(), kChunkContainer);
             EXPECT_EQ(copy.GetChildCount(), 0u);
         }},
        {"the null chunk and a kind-0 value are no chunk",
         [&] {
             EXPECT_FALSE(ChunkOrNull(GetNullChunk()));
             EXPECT_FALSE(ChunkOrNull(CreateTagChunk(kChunkEmpty, {})));
             ACSChunkRef nullRef = GetNullChunk();
             EXPECT_TRUE(nullRef.IsEmpty());
             nullRef.SetInt("a", 1);   // the shared null chunk takes no children
             // Looks at the shared chunk itself, since a child added there would show up in every
             // handle that stands for no chunk.
             EXPECT_EQ(GetNullChunk()->GetChildCount(), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(ChunkAccessors, NumbersConvertThroughTheirText) {
    ACSChunkRef r;
    r.SetFloat("f", 2.75f);
    r.SetInt("i", 7);
    r.SetString("t", "12");
    r.SetString("e", "1.5e+06");
    r.SetString("list", "1,2");
    r.SetBool("b", true);
    // The fraction is cut off, not rounded: 2.75 gives 2.
    EXPECT_EQ(r.GetInt("f", 0), 2);
    EXPECT_EQ(r.GetFloat("i", 0), 7.0f);
    EXPECT_EQ(r.GetInt("t", 0), 12);
    // The exponent form counts as a number even when an integer is asked for.
    EXPECT_EQ(r.GetInt("e", 0), 1500000);
    EXPECT_EQ(r.GetString("f"), "2.75");
    EXPECT_TRUE(r.GetBool("b", false));
    EXPECT_TRUE(r.GetBool("absent", true));
    // Starts with a value in it to show that a read replaces the content and does not append to
    // it.
    std::vector<float> out{9.0f};
    EXPECT_TRUE(r.GetFloats("t", out));
    EXPECT_EQ(out, std::vector<float>{12.0f});
    // A comma text is not taken apart into floats, although "12" alone reads as a list of one.
    EXPECT_FALSE(r.GetFloats("list", out));
    EXPECT_TRUE(out.empty());
}

TEST(ChunkAccessors, ContainersAndSharedSubTrees) {
    ACSChunkRef root;
    ACSChunkRef sub;   // empty: SetChild makes it a container that both handles hold
    root.SetChild("sub", sub);
    ASSERT_TRUE(sub);
    // Writes through the second handle; root sees the change because both refer to one container.
    sub.SetInt("x", 1);
    EXPECT_EQ(root.GetContainer("sub").GetInt("x", 0), 1);
    EXPECT_EQ(root.GetContainerAt(0).Get(), sub.Get());
    EXPECT_FALSE(root.GetContainer("x"));
    root.SetInt("n", 3);
    // Index 1 is "n", which exists but is a value, so asking for a container gives an empty
    // handle.
    EXPECT_FALSE(root.GetContainerAt(1));
    EXPECT_FALSE(root.GetContainer("n"));

    ACSRawDataRef data = root.GetChildData("n");
    root.RemoveChild("n");
    ASSERT_TRUE(data);   // the view keeps the removed child alive
    EXPECT_EQ(data->GetSize(), 4);
    EXPECT_FALSE(root.HasChild("n"));

    // Removal by chunk needs the child itself, so it is fetched first and held in a handle.
    ACSChunkRef held = root->GetChild("sub");
    root.RemoveChildChunk(held);
    EXPECT_EQ(root.GetChildCount(), 0u);
    EXPECT_EQ(root.AsContainer().Get(), root.Get());
}

TEST(ChunkAccessors, DeepCopyIsStructuralSharesBytesAndFetchesByName) {
    // Made as a container at once because AddChild is called on the chunk directly.
    ACSChunkRef source = CreateTagChunk(kChunkContainer, {});
    ACSChunkRef inner;
    inner.SetString("t", "text");
    source.SetChild("inner", inner);
    source->AddChild("d", IntList({1}));
    source->AddChild("d", IntList({2}));

    ACSChunkRef copy;
    // An earlier child of the target, which must be gone after the copy.
    copy.SetInt("old", 1);
    copy.AssignCopyOf(source);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"inner", "d", "d"}));
    ACSChunkRef copiedInner = copy.GetContainer("inner");
    // Containers are made anew, so edits of the copy do not reach the source, while the payload
    // bytes keep the same address.
    EXPECT_NE(copiedInner.Get(), inner.Get());
    EXPECT_EQ(copiedInner->GetChild("t")->GetData(), inner->GetChild("t")->GetData());
    // A repeated name copies its first child each time: the second "d" holds 1 as well.
    EXPECT_EQ(copy.GetString("d"), "1");
    // Takes away the first "d" so that the second can be read by name. In the source that one
    // holds 2.
    copy->RemoveChild(copy->GetChild("d"));
    EXPECT_EQ(copy.GetString("d"), "1");

    // Copying into a tree that already has children replaces them.
    ACSChunkRef target = CreateTagChunk(kChunkContainer, {});
    // The repeated name matters: clearing has to remove both entries, not just the first child
    // found under "a".
    target->AddChild("a", IntList({5}));
    target->AddChild("a", IntList({6}));
    target->AddChild("b", IntList({7}));
    CopySoupTree(target.Get(), inner.Get());
    EXPECT_EQ(Names(target), (std::vector<std::string>{"t"}));

    // A tree may take the contents of one of its own sub-trees that nothing else holds.
    ACSChunkRef outer;
    outer.AsContainer()->AddChild("part", CreateTagChunk(kChunkContainer, {}));
    outer.GetContainer("part").SetString("kept", "yes");
    // A raw pointer adds no reference, so clearing outer would release part before its children
    // were taken unless the copy guards against it. The child "kept" has to arrive all the same.
    ACSChunk* part = outer->GetChild("part").Get();   // held by the tree alone
    CopySoupTree(outer.Get(), part);
    EXPECT_EQ(Names(outer), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(outer.GetString("kept"), "yes");
}
