/*
 * Checks the chunk tree from outside: look-ups, ordered edits, conversions between payload kinds,
 * handle counts and payload lifetime. The small helpers build payloads and chunks, and two of them
 * flatten a container or a payload into strings, so that expectations can be written as plain
 * text. The later tests drive a container beside a simple list that copies its rules, and compare
 * the two. Pseudo-random input comes from fixed seeds, so a failing step can be reached again by
 * running the same test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "core/soup/acs_converter.h"
#include "core/soup/db_tags.h"

namespace {

// A small deterministic generator, so every run sees the same cases.
struct TestRandom {
    uint64_t state;
    // The 1 added at the end keeps seed 0 from giving state 0, which the shifts and xors in Next
    // could never leave.
    explicit TestRandom(uint64_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Returns bits 16 to 47 of the state. Callers reduce the result with %, which is even
        // enough for choosing test cases.
        return static_cast<uint32_t>(state >> 16);
    }
};

// An empty list asks for a copy of 0 bytes, which gives an absent payload rather than one of size
// 0.
ACSRawDataRef Ints(std::vector<int32_t> v) { return MakeRawDataCopy(static_cast<int32_t>(v.size() * 4), v.data()); }
ACSRawDataRef Floats(std::vector<float> v) { return MakeRawDataCopy(static_cast<int32_t>(v.size() * 4), v.data()); }
// The size includes the closing NUL, so Text("") is a payload of one byte and differs from an
// absent one.
ACSRawDataRef Text(const char* s) { return MakeRawDataCopy(static_cast<int32_t>(std::strlen(s) + 1), s); }

ACSChunkRef Value(ChunkKind kind, const ACSRawDataRef& payload) { return CreateTagChunk(kind, payload); }
ACSChunkRef Container() { return CreateTagChunk(kChunkContainer, {}); }

// Lists names by index, so the result shows order and duplicates, which look-ups by name would
// hide.
std::vector<std::string> Names(ACSChunk* c) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < c->GetChildCount(); ++i) out.emplace_back(c->GetChildName(i).c_str());
    return out;
}

// Turns a payload into text the test tables can compare. Numbers are joined by spaces, unlike the
// commas the converters write, so converted text and decoded numbers can't be mixed up. An absent
// payload gives the word "empty".
std::string Describe(ChunkKind kind, const ACSRawDataRef& p) {
    if (!p) return "empty";
    std::string s;
    const int32_t n = p->GetSize() / 4;
    // Drops the last byte, taken to be the NUL. The payload must therefore hold at least one byte.
    if (kind == kChunkText) return std::string(reinterpret_cast<const char*>(p->GetData()), p->GetSize() - 1);
    for (int32_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        if (kind == kChunkInts) {
            int32_t v;
            // Copied rather than read through a cast pointer, since the payload bytes need not be
            // aligned for the type.
            std::memcpy(&v, p->GetData() + 4 * i, 4);
            s += std::to_string(v);
        } else if (kind == kChunkFloats) {
            float f;
            std::memcpy(&f, p->GetData() + 4 * i, 4);
            char b[32];
            // Nine significant digits tell any two different floats apart, so a value that is off
            // by the last bit still fails the comparison.
            std::snprintf(b, sizeof b, "%.9g", f);
            s += b;
        }
    }
    // Needs 8 bytes: the first word is the packed one and the second is passed on as a signed
    // number. The loop above adds just a space for this kind, and that is thrown away here.
    if (kind == kChunkKUID) {
        uint32_t w[2];
        std::memcpy(w, p->GetData(), 8);
        return KUID::Unpack(w[0], static_cast<int32_t>(w[1])).ToTagText().c_str();
    }
    return s;
}

} // namespace

TEST(ChunkTree, FailedLookupsGiveTheNullChunkNotAnEmptyHandle) {
    ACSChunkRef container = Container();
    ACSChunkRef value = Value(kChunkInts, Ints({1}));
    ACSChunkRef null = GetNullChunk();
    // A container, a data chunk and the null chunk must all answer a look-up the same way, so
    // callers can go on through a missing child without testing the handle.
    for (ACSChunk* c : {container.Get(), value.Get(), null.Get()}) {
        ACSChunkRef found = c->GetChild(Vex::PString("missing"));
        ASSERT_TRUE(found);
        EXPECT_TRUE(IsNullChunk(found.Get()));
        EXPECT_TRUE(IsNullChunk(c->GetChild("missing").Get()));
        // The comparison covers both outcomes in one line: a container creates a real chunk, while
        // the other two give the null chunk.
        EXPECT_TRUE(IsNullChunk(c->CreateChild(kChunkInts, {}).Get()) == (c != container.Get()));
    }
    // The null chunk ignores changes, so it stays empty for everyone.
    null->AddChild(Vex::PString("x"), Value(kChunkInts, Ints({1})));
    EXPECT_EQ(GetNullChunk()->GetChildCount(), 0u);
    // ChunkOrNull is the way back to a handle that tests false: both the null chunk and a chunk of
    // kind kChunkEmpty become absent, and a real value passes through.
    EXPECT_FALSE(ChunkOrNull(GetNullChunk()));
    EXPECT_FALSE(ChunkOrNull(Value(kChunkEmpty, {})));
    EXPECT_TRUE(ChunkOrNull(value));
}

TEST(ChunkTree, DuplicateNamesKeepOrderAndLookupsFindTheFirst) {
    ACSChunkRef c = Container();
    ACSChunkRef first = Value(kChunkInts, Ints({1}));
    ACSChunkRef second = Value(kChunkInts, Ints({2}));
    c->AddChild("a", first);
    c->AddChild("b", Value(kChunkInts, Ints({3})));
    c->AddChild("a", second);
    c->AddChild("c", ACSChunkRef());   // an absent chunk adds nothing
    EXPECT_EQ(Names(c.Get()), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(c->GetChild("a").Get(), first.Get());
    // Three entries stand at 0 to 2, so 3 is just past the end and gives an empty name.
    EXPECT_TRUE(c->GetChildName(3).IsEmpty());

    // The same chunk held by two entries: only the first entry goes.
    ACSChunkRef shared = Value(kChunkInts, Ints({4}));
    c->AddChild("x", shared);
    c->AddChild("y", shared);
    c->RemoveChild(shared);
    EXPECT_EQ(Names(c.Get()), (std::vector<std::string>{"a", "b", "a", "y"}));
    // With the first "a" gone, the look-up must move on to the next entry of that name, which
    // holds 2.
    c->RemoveChild(first);
    EXPECT_EQ(c->GetChild("a").Get(), second.Get());
    // Removal goes by identity: this new chunk has the same bytes as the one removed above, yet
    // matches no entry.
    c->RemoveChild(Value(kChunkInts, Ints({1})));   // not a child: no change
    EXPECT_EQ(c->GetChildCount(), 3u);
}

TEST(ChunkTree, SwapExchangesValuesButKeepsNames) {
    ACSChunkRef c = Container();
    ACSChunkRef a = Value(kChunkInts, Ints({1}));
    ACSChunkRef b = Value(kChunkInts, Ints({2}));
    c->AddChild("a", a);
    c->AddChild("m", Value(kChunkInts, Ints({9})));
    c->AddChild("b", b);
    c->SwapChildren(a, b);
    EXPECT_EQ(Names(c.Get()), (std::vector<std::string>{"a", "m", "b"}));
    EXPECT_EQ(c->GetChild("a").Get(), b.Get());
    EXPECT_EQ(c->GetChild("b").Get(), a.Get());
    // Both chunks must be children. With one of them missing nothing moves, and swapping a chunk
    // with itself is also no change.
    c->SwapChildren(a, Value(kChunkInts, Ints({3})));   // not a child
    c->SwapChildren(a, a);
    EXPECT_EQ(c->GetChild("a").Get(), b.Get());
    EXPECT_EQ(c->GetChild("b").Get(), a.Get());
    EXPECT_EQ(a->GetReferenceCount(), 2);   // the container's and ours: swaps leak nothing
}

TEST(ChunkTree, SortOrdersNamesByUnsignedBytesWithPrefixesFirst) {
    ACSChunkRef c = Container();
    // 'B' is 0x42 and 'a' is 0x61, so capitals come first; "ab" follows "a" because a prefix sorts
    // before the longer name.
    for (const char* n : {"b", "a", "ab", "B"}) c->AddChild(n, Value(kChunkInts, Ints({1})));
    c->SortChildren();
    EXPECT_EQ(Names(c.Get()), (std::vector<std::string>{"B", "a", "ab", "b"}));
    ACSChunkRef high = Container();
    // 0xE9 is 233 as an unsigned byte but -23 as a signed one. A signed comparison would put it
    // before "z" instead of last.
    for (const char* n : {"\xE9", "z", "", "\x7F"}) high->AddChild(n, Value(kChunkInts, Ints({1})));
    high->SortChildren();
    EXPECT_EQ(Names(high.Get()), (std::vector<std::string>{"", "z", "\x7F", "\xE9"}));
}

// One row of the conversion table. The expected string is what Describe gives for the result read
// as kind `to`, so "empty" stands for an absent payload.
struct ConversionCase {
    const char* what;
    ChunkKind from;
    ACSRawDataRef payload;
    ChunkKind to;
    const char* expected;
};

TEST(ChunkTree, ConvertersGoThroughTextAndGiveEmptyWhenTheyCannot) {
    // Has no closing NUL, so the conversion must stop at the payload's size; reading on would pass
    // the end of the array's copy.
    const uint8_t noNul[2] = {'1', '2'};
    const uint8_t shortKuid[4] = {1, 2, 3, 4};
    // Numbers pass through text: {7} becomes "7" and then 7.0, while {1, 2} becomes "1,2", which
    // is no number, so the result is absent. Floats print with six digits if those read back
    // exactly, and otherwise with more: 1234567 would become 1.23457e+06, which is 1234570, so it
    // takes seven. Text that holds no kuid is the exception to the absent result, as it gives the
    // null kuid.
    const std::vector<ConversionCase> cases = {
        {"integer list to text", kChunkInts, Ints({1, -2, 3}), kChunkText, "1,-2,3"},
        {"float list to text", kChunkFloats, Floats({0.5f, 2.0f}), kChunkText, "0.5,2"},
        {"exponent text to integer", kChunkText, Text("2.5e+3"), kChunkInts, "2500"},
        {"exponent text to float", kChunkText, Text("2.5e+3"), kChunkFloats, "2500"},
        {"exponent without sign, integer", kChunkText, Text("1e5"), kChunkInts, "empty"},
        {"exponent without sign, float", kChunkText, Text("1e5"), kChunkFloats, "empty"},
        {"printed million reads back", kChunkText, Text("1e+06"), kChunkFloats, "1000000"},
        {"exponent integer is not cut at the dot", kChunkText, Text("1.5e+06"), kChunkInts, "1500000"},
        {"decimal integer truncates", kChunkText, Text("-1.5"), kChunkInts, "-1"},
        {"integer list is no number", kChunkText, Text("1,2,3"), kChunkInts, "empty"},
        {"integer to float via text", kChunkInts, Ints({7}), kChunkFloats, "7"},
        {"two integers to float", kChunkInts, Ints({1, 2}), kChunkFloats, "empty"},
        {"float to integer via text", kChunkFloats, Floats({2.75f}), kChunkInts, "2"},
        {"integer overflow saturates", kChunkText, Text("99999999999"), kChunkInts, "2147483647"},
        {"text without its NUL is bounded", kChunkText, MakeRawDataCopy(2, noNul), kChunkInts, "12"},
        {"kuid text to kuid", kChunkText, Text("<kuid:12:34>"), kChunkKUID, "<kuid:12:34>"},
        {"no kuid gives the null kuid", kChunkText, Text("abc"), kChunkKUID, "<NULL>"},
        {"empty text gives the null kuid", kChunkText, {}, kChunkKUID, "<NULL>"},
        {"empty text is no integer", kChunkText, {}, kChunkInts, "empty"},
        {"kuid to text", kChunkKUID, Ints({static_cast<int32_t>(KUID(5, 6, 2).Pack()), 6}), kChunkText, "<kuid2:5:6:2>"},
        {"short kuid payload", kChunkKUID, MakeRawDataCopy(4, shortKuid), kChunkText, "empty"},
        {"kuid is no integer", kChunkKUID, Ints({12, 34}), kChunkInts, "empty"},
        {"second text kind converts to nothing", kChunkText2, Text("12"), kChunkInts, "empty"},
        {"kind 0 converts to nothing", kChunkEmpty, Text("12"), kChunkText, "empty"},
        {"no integers", kChunkInts, {}, kChunkText, "empty"},
        {"no floats", kChunkFloats, MakeRawDataCopy(3, shortKuid), kChunkText, "empty"},
        {"six digits print as %g does", kChunkFloats, Floats({1e6f, 0.1f, 123456.f, 1e-5f}), kChunkText,
         "1e+06,0.1,123456,1e-05"},
        {"more digits when six lose the value", kChunkFloats, Floats({1234567.f, 3.14159274f, 16777216.f}),
         kChunkText, "1234567,3.1415927,16777216"},
        {"shortest digits also for subnormals and powers of two", kChunkFloats,
         Floats({1e-45f, 4.64e-43f, 0x1p87f, 0x1p-96f}), kChunkText, "1e-45,4.64e-43,1.5474251e+26,1.2621775e-29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The output starts with old content, so a conversion that fails without clearing it shows
        // up as a mismatch instead of passing for empty.
        ACSRawDataRef out = Text("stale");
        ConvertChunkData(c.from, c.payload, c.to, out);
        EXPECT_EQ(Describe(c.to, out), c.expected);
    }
    // Equal kinds share the payload itself.
    ACSRawDataRef text = Text("x");
    ACSRawDataRef same;
    ConvertChunkData(kChunkText, text, kChunkText, same);
    EXPECT_EQ(same.Get(), text.Get());
}

TEST(ChunkTree, FloatTextReadsBackAsTheSameFloat) {
    TestRandom rng(7);
    for (int i = 0; i < 2000; ++i) {
        // Random bits rather than random values, so very small, very large and negative floats
        // turn up as well as everyday ones.
        uint32_t bits = rng.Next();
        float f;
        std::memcpy(&f, &bits, 4);
        if (!std::isfinite(f)) continue;
        ACSRawDataRef text, back;
        ConvertChunkData(kChunkFloats, Floats({f}), kChunkText, text);
        ConvertChunkData(kChunkText, text, kChunkFloats, back);
        // Stops the test here on failure, since the payload is read just below.
        ASSERT_TRUE(back) << Describe(kChunkText, text);
        float g;
        std::memcpy(&g, back->GetData(), 4);
        // Compares bits, not values, because -0 and 0 are equal as floats and a lost sign would go
        // unseen.
        ASSERT_EQ(std::memcmp(&f, &g, 4), 0) << Describe(kChunkText, text);
    }
}

// The exponent needs a small e, an explicit sign and at least one digit, so "1e+06" passes and
// "1e5" does not. Blanks may follow a number but not lead it, and a sign or a dot needs a digit
// beside it.
TEST(ChunkTree, NumberTextSyntax) {
    for (const char* yes : {"12", "-3", "1.5", ".5", "5.", "2.0e+3", "7 ", "7\t", "1e+06", "3e-2", "-0"}) {
        EXPECT_TRUE(IsNumberText(yes)) << yes;
    }
    for (const char* no : {"1e5", "+1", "1,2", " 1", "1.2.3", "abc", "", "-", ".", "-.", "- ", "1E+5", "1e+",
                           "1e+5.5", ".e+5", "1e+5e+5", "1 2", "--1"}) {
        EXPECT_FALSE(IsNumberText(no)) << no;
    }
}

TEST(ChunkTree, HandlesCountReferencesAndPayloadsOfNoBytesAreAbsent) {
    ACSChunkRef a = Value(kChunkInts, Ints({1}));
    ACSChunkRef b = a;
    EXPECT_EQ(a->GetReferenceCount(), 2);
    // Assigning a handle to itself must not drop the reference before taking it again, or the
    // count would drift.
    b = b;
    b.Assign(b);
    EXPECT_EQ(a->GetReferenceCount(), 2);
    // Copy raises the count to 3 and Detach hands that reference over without dropping it. Adopt
    // then keeps it and lets go of the one b held, so the count is 2 again.
    b.Adopt(b.Copy().Detach());   // adopting the same object with its own reference
    EXPECT_EQ(a->GetReferenceCount(), 2);
    b.Reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    a->AddReference();
    // False means that references remain: the count goes from 2 back to 1 and the chunk lives on.
    EXPECT_FALSE(a->Release());
    a.Swap(b);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);

    EXPECT_FALSE(MakeRawDataCopy(0, "x"));
    // A null pointer gives an absent payload even though the size is 3.
    EXPECT_FALSE(MakeRawDataView(3, nullptr, {}));
    TDBDataTag tag;
    // The kind is stored although there is no payload, so a tag can have a kind and still report
    // size 0 and no data.
    tag.SetData(kChunkText, MakeRawDataCopy(0, "x"));
    EXPECT_EQ(tag.GetSize(), 0);
    EXPECT_EQ(tag.GetData(), nullptr);
    EXPECT_EQ(tag.GetKind(), kChunkText);

    EXPECT_EQ(Container()->CreateChild(kChunkContainer, {})->GetKind(), kChunkContainer);
    // A kind without special handling becomes a plain data tag and keeps its number. CreateChild
    // doesn't attach the new chunk, so it outlives the temporary container.
    ACSChunkRef nine = Container()->CreateChild(9, Ints({5}));
    EXPECT_NE(dynamic_cast<TDBDataTag*>(nine.Get()), nullptr);
    EXPECT_EQ(nine->GetKind(), 9);
    EXPECT_EQ(nine->GetSize(), 4);
}

TEST(ChunkTree, ReferencesAreTakenAndDroppedOnSeveralThreads) {
    ACSChunkRef tree = Container();
    tree->AddChild("v", Value(kChunkInts, Ints({1})));
    // A bare pointer, so it adds nothing to the count checked at the end. The tree keeps the chunk
    // alive meanwhile.
    ACSChunk* value = tree->GetChild("v").Get();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The handles made in one round are dropped at its end, so the threads should
                // leave no trace in the counts. A count that isn't atomic could lose an update and
                // end up wrong, or free a chunk early.
                ACSChunkRef a = tree;
                ACSChunkRef b = a->GetChild("v");
                ACSRawDataRef bytes = GetChunkRawData(b.Get());
                ACSChunkRef c = GetNullChunk();
            }
        });
    }
    // Must come before the counts are read, and before `tree` goes away, since the threads use it
    // by reference.
    for (auto& t : threads) t.join();
    EXPECT_EQ(tree->GetReferenceCount(), 1);
    EXPECT_EQ(value->GetReferenceCount(), 1);
}

TEST(ChunkTree, RawDataViewKeepsItsChunkAlive) {
    ACSRawDataRef view;
    {
        ACSChunkRef value = Value(kChunkText, Text("kept"));
        view = GetChunkRawData(value.Get());
        // Equal addresses show that the view shares the chunk's bytes instead of copying them.
        EXPECT_EQ(view->GetData(), value->GetData());
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(view->GetData()), "kept");
    EXPECT_FALSE(GetChunkRawData(Value(kChunkText, {}).Get()));

    // A value given new bytes later (a copy into it) leaves earlier views with the old ones.
    ACSChunkRef value = Value(kChunkText, Text("old bytes"));
    ACSRawDataRef before = GetChunkRawData(value.Get());
    // The target must take up the new payload rather than overwrite the old bytes in place,
    // because `before` still points at those.
    CopySoupTree(value.Get(), Value(kChunkText, Text("new")).Get());
    std::vector<ACSRawDataRef> churn;   // reuses freed blocks of that size, if any
    for (int i = 0; i < 8; ++i) churn.push_back(Text("########"));
    EXPECT_STREQ(reinterpret_cast<const char*>(before->GetData()), "old bytes");
    EXPECT_STREQ(reinterpret_cast<const char*>(value->GetData()), "new");
}

// Large containers keep indexes beside the ordered slots; this runs random edits on
// containers of several sizes against a plain list and compares after every step.
TEST(ChunkTree, LargeContainersBehaveExactlyLikeAPlainList) {
    TestRandom rng(12345);
    // Narrow name spaces repeat names often; wide ones mostly not at all.
    const std::pair<uint32_t, uint32_t> shapes[] = {{10u, 8u}, {40u, 23u}, {300u, 153u}, {40u, 400u}, {300u, 3000u}};
    for (const auto& [target, nameSpace] : shapes) {
        SCOPED_TRACE(target);
        SCOPED_TRACE(nameSpace);
        ACSChunkRef c = Container();
        // Holds bare chunk pointers in child order. `pool` keeps the chunks alive, whether or not
        // the container holds them.
        std::vector<std::pair<Vex::PString, ACSChunk*>> model;
        std::vector<ACSChunkRef> pool;
        for (int i = 0; i < 64; ++i) pool.push_back(Value(kChunkInts, Ints({i})));
        pool.push_back(GetNullChunk());   // may be a child too, and then setters remove it
        auto name = [&] { return Vex::PString(std::to_string(rng.Next() % nameSpace)); };
        // Gives the first or last position of a chunk, or -1. Both are needed because removal
        // takes the first entry holding a chunk while a swap takes the last.
        auto firstOf = [&](ACSChunk* chunk, bool last) {
            int found = -1;
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].second == chunk) {
                    found = static_cast<int>(i);
                    if (!last) break;
                }
            }
            return found;
        };
        for (int step = 0; step < 4000; ++step) {
            const uint32_t op = rng.Next() % 100;
            const bool grow = model.size() < target;
            // Below the target size, 60 in 100 steps add and 10 remove; at or above it, 30 add and
            // 40 remove. The size thus hovers near the target and often crosses it.
            if (op < (grow ? 60u : 30u)) {
                Vex::PString n = name();
                ACSChunkRef chunk = pool[rng.Next() % pool.size()];
                model.emplace_back(n, chunk.Get());
                c->AddChild(n, chunk);
            } else if (op < 70) {
                ACSChunk* chunk = pool[rng.Next() % pool.size()].Get();
                int i = firstOf(chunk, false);
                if (i >= 0) model.erase(model.begin() + i);
                c->RemoveChild(ACSChunkRef::Sharing(chunk));
            } else if (op < 85) {
                // What a setter does: remove the first of the name, append at the end; either
                // by name or, as any container can, by the chunk found under the name.
                Vex::PString n = name();
                ACSChunkRef old = c->GetChild(n);
                // Removing by chunk takes the first entry holding that chunk, which may stand
                // under another name. With x:P, a:P, clearing "a" this way removes x. For an
                // absent name `old` is the null chunk, so an entry holding that goes instead.
                int i = firstOf(old.Get(), false);
                if (rng.Next() % 2) {
                    i = -1;
                    for (size_t k = 0; k < model.size() && i < 0; ++k) {
                        if (model[k].first == n) i = static_cast<int>(k);
                    }
                    // The cast is sound because Container() makes a TDBContainerTag.
                    static_cast<TDBContainerTag*>(c.Get())->RemoveFirstChildNamed(n);
                } else {
                    c->RemoveChild(old);
                }
                if (i >= 0) model.erase(model.begin() + i);
                ACSChunkRef chunk = pool[rng.Next() % pool.size()];
                model.emplace_back(n, chunk.Get());
                c->AddChild(n, chunk);
            } else if (op < 97) {
                ACSChunk* a = pool[rng.Next() % pool.size()].Get();
                ACSChunk* b = pool[rng.Next() % pool.size()].Get();
                // If P is at 1 and 5 and Q at 3, the swap exchanges 5 and 3 and leaves 1 alone.
                int ia = firstOf(a, true), ib = firstOf(b, true);
                if (a != b && ia >= 0 && ib >= 0) std::swap(model[ia].second, model[ib].second);
                c->SwapChildren(ACSChunkRef::Sharing(a), ACSChunkRef::Sharing(b));
            } else {
                // The sort must be stable: entries of one name keep their order, and so the first
                // of them stays the one look-ups find.
                std::stable_sort(model.begin(), model.end(),
                                 [](const auto& x, const auto& y) { return x.first.Compare(y.first) < 0; });
                c->SortChildren();
            }
            ASSERT_EQ(c->GetChildCount(), model.size()) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(c->GetChildName(static_cast<uint32_t>(i)), model[i].first) << "step " << step;
                // The walk by index gives what a look-up of the name gives: its first child.
                Vex::PString at;
                // For a:1, b:3, a:2, index 2 gives the name "a" with chunk 1, not 2, so the check
                // below searches the list for the first entry of that name.
                const ACSChunkRef child = c->GetChildAt(static_cast<uint32_t>(i), at);
                ASSERT_EQ(at, model[i].first) << "step " << step;
                size_t first = 0;
                while (model[first].first != at) ++first;
                ASSERT_EQ(child.Get(), model[first].second) << "step " << step;
            }
            // Tries each name that can occur, including absent ones, so an index that still finds
            // a removed name is caught too.
            for (uint32_t k = 0; k < nameSpace; ++k) {
                Vex::PString n(std::to_string(k));
                ACSChunk* expected = nullptr;
                for (auto& e : model) {
                    if (e.first == n) {
                        expected = e.second;
                        break;
                    }
                }
                ACSChunkRef got = c->GetChild(n);
                if (expected) {
                    ASSERT_EQ(got.Get(), expected) << "step " << step;
                } else {
                    ASSERT_TRUE(IsNullChunk(got.Get())) << "step " << step;
                }
            }
        }
    }
}

// Names made afresh for each call, held by nothing but the container: a large container
// still finds, replaces and removes them exactly as a plain list would.
TEST(ChunkTree, FreshNamesInALargeContainerBehaveLikeAPlainList) {
    ACSChunkRef c;
    // Plain strings on purpose: PString copies kept here would hold references to the names, and
    // the container would no longer be their sole holder between calls.
    std::vector<std::pair<std::string, int32_t>> model;
    // Copies the setter's rule: the first entry of the name goes and the new one is appended, so a
    // replaced name moves to the end.
    auto set = [&](const std::string& name, int32_t v) {
        c.SetInt(Vex::PString(name), v);
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i].first == name) {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        model.emplace_back(name, v);
    };
    // 7 and 250 share no factor, so the first 250 rounds make 250 different names. The other 150
    // replace existing ones, starting with "fresh-0" at i = 250.
    for (int32_t i = 0; i < 400; ++i) set("fresh-" + std::to_string((i * 7) % 250), i);
    // Removes 34 of the 250 names, 0 to 99 in steps of 3, and leaves 216.
    for (int32_t i = 0; i < 100; i += 3) {
        c.RemoveChild(Vex::PString("fresh-" + std::to_string(i)));
        for (size_t k = 0; k < model.size(); ++k) {
            if (model[k].first == "fresh-" + std::to_string(i)) {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
    }
    // Mixes three cases: names from 250 up are new, some others are replaced, and some of those
    // just removed come back.
    for (int32_t i = 400; i < 500; ++i) set("fresh-" + std::to_string((i * 11) % 300), i);
    ASSERT_EQ(c.GetChildCount(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_STREQ(c.GetChildName(static_cast<uint32_t>(i)).c_str(), model[i].first.c_str());
        // Stored values run from 0 to 499, so the default -1 can't be mistaken for one of them.
        EXPECT_EQ(c.GetInt(Vex::PString(model[i].first), -1), model[i].second);
    }
    // Removed above and not set again: i * 11 leaves 3 modulo 300 at i = 273 and 573, both outside
    // 400 to 499.
    EXPECT_FALSE(c.HasChild(Vex::PString("fresh-3")));
}
