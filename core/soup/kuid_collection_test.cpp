#include "core/soup/kuid_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/soup/db_tags.h"
#include "core/soup/test_soup_dump.h"

namespace {

std::vector<KUID> Items(const KUIDList& list) {
    std::vector<KUID> out;
    for (const KUID& k : list) out.push_back(k);
    return out;
}

} // namespace

TEST(KuidCollection, CollectWalksTheTreeStrictlyAndOnce) {
    const KUID a(1, 2, 0), b(3, 4, 5), c(-7, 8, 127), d(9, 10, 0);
    ACSChunkRef tree;
    tree.SetString("text", "<kuid:1:2>");
    ACSChunkRef nested;
    nested.SetKUID("again", a);
    nested.SetKUID("other", b);
    ACSChunkRef deeper;
    deeper.SetString("lenient-only", "9:10");   // a KUID only to the lenient parse
    deeper.SetKUID("null", KUID::Null);
    nested.SetChild("deeper", deeper);
    tree.SetChild("nested", nested);
    tree.SetString("hello", "hello");
    tree.SetInt("number", 12);
    tree->AddChild("second-text", CreateTagChunk(kChunkText2, MakeRawDataCopy(11, "<kuid:9:9>")));
    tree.SetKUID("last", c);

    KUIDList list;
    CollectSoupKUIDs(tree, list);
    EXPECT_EQ(Items(list), (std::vector<KUID>{a, b, c}));

    // Entries already in the list are not added again; new ones go to the end.
    ACSChunkRef more;
    more.SetKUID("x", b);
    more.SetString("y", "<kuid:9:10>");
    CollectSoupKUIDs(more, list);
    EXPECT_EQ(Items(list), (std::vector<KUID>{a, b, c, d}));

    KUIDList none;
    CollectSoupKUIDs(ACSChunkRef(), none);
    EXPECT_EQ(none.Size(), 0);
}

TEST(KuidCollection, ListSoupsSkipNullsBothWays) {
    const KUID a(1, 2, 0), b(3, 4, 5);
    KUIDList list;
    list.PushBack(KUID::Null);
    list.PushBack(a);
    list.PushBack(KUID::Null);
    list.PushBack(b);
    ACSChunkRef soup;
    soup.SetInt("old", 1);
    MakeKUIDListSoup(soup, list);
    EXPECT_EQ(DumpSoup(soup), "{0=k:<kuid:1:2>;1=k:<kuid2:3:4:5>}");

    KUIDList back;
    ReadKUIDListSoup(soup, back);
    EXPECT_EQ(Items(back), (std::vector<KUID>{a, b}));

    // Texts in the lenient forms count; nulls, containers and repeats do not.
    ACSChunkRef loose;
    loose.SetString("0", "9:10");
    loose.SetKUID("1", a);
    loose.SetString("2", "not a kuid");
    loose.SetKUID("3", KUID::Null);
    ACSChunkRef inner;
    inner.SetKUID("x", KUID(5, 5, 0));
    loose.SetChild("4", inner);
    ReadKUIDListSoup(loose, back);
    EXPECT_EQ(Items(back), (std::vector<KUID>{a, b, KUID(9, 10, 0)}));

    // A list with no KUID at all makes no soup, not even an empty container.
    KUIDList nulls;
    nulls.PushBack(KUID::Null);
    MakeKUIDListSoup(soup, nulls);
    EXPECT_TRUE(soup.IsNullPointer());
}
