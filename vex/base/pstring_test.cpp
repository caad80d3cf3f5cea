/*
 * Checks that equal texts share one interned entry, that null sorts before the empty text, and
 * that a sweep drops unheld entries while held ones keep their bytes. The cases go from single
 * handles to a bulk collection, then to four workers racing a sweeper. They reach the cache
 * through static calls, so the bulk case compares counts around a sweep instead of expecting fixed
 * totals.
 */
#include "vex/base/pstring.h"

#include <gtest/gtest.h>

TEST(PString, InterningIsByteExactAndNullDiffersFromEmpty) {
    Vex::PString a("Abc"), b(std::string_view("Abc")), c("abc");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // On two char pointers EXPECT_EQ compares addresses, so this demands one shared entry, not
    // just equal bytes.
    EXPECT_EQ(a.c_str(), b.c_str());
    Vex::PString null, empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_NE(null, empty);
    EXPECT_LT(null.Compare(empty), 0);
    EXPECT_LT(Vex::PString("ab").Compare(Vex::PString("abc")), 0);
}

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(PString, GarbageCollectionFreesOnlyUnheldEntries) {
    Vex::PString kept("gc-kept-text");
    Vex::PString revived;
    {
        // Enough texts fall to zero that every shard passes its sweep threshold.
        std::vector<Vex::PString> batch;
        for (int i = 0; i < 200000; ++i) batch.emplace_back("gc-batch-" + std::to_string(i));
        revived = batch[7];
    }
    Vex::PString dropped("gc-dropped");
    dropped = Vex::PString();
    Vex::PString again("gc-dropped");   // an entry at zero comes back before the sweep
    const size_t before = Vex::PStringCache::EntryCount();
    Vex::PStringCache::CollectGarbage();
    const size_t after = Vex::PStringCache::EntryCount();
    // revived holds one of the 200000 batch texts, which leaves 199999 without a holder; the
    // margin of 9999 tolerates some being gone before the first count.
    EXPECT_LE(after + 190000, before);
    EXPECT_STREQ(kept.c_str(), "gc-kept-text");
    EXPECT_EQ(kept, Vex::PString("gc-kept-text"));
    EXPECT_EQ(revived, Vex::PString("gc-batch-7"));
    EXPECT_EQ(again, Vex::PString("gc-dropped"));
    EXPECT_TRUE(Vex::PStringCache::Find("gc-kept"));
    EXPECT_FALSE(Vex::PStringCache::Find("gc-batch-19999"));
}

TEST(PString, InterningDroppingAndCollectingFromManyThreads) {
    // Threads intern and drop a shared set of texts while another sweeps; every handle keeps
    // its bytes and equal texts stay one entry.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread sweeper([&] {
        while (!done.load()) Vex::PStringCache::CollectGarbage();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 40000; ++i) {
                // 7 and 5000 share no factor, so each worker goes through all 5000 texts eight
                // times in its 40000 rounds.
                const std::string text = "mt-" + std::to_string((i * 7 + t) % 5000);
                Vex::PString a(text.c_str());
                Vex::PString b{std::string_view(text)};
                if (a != b || a.View() != text) ++wrong;
            }
        });
    }
    for (std::thread& w : workers) w.join();
    // Set after the workers end, so sweeping goes on through their whole run, and before the join,
    // which would otherwise never return.
    done = true;
    sweeper.join();
    EXPECT_EQ(wrong.load(), 0);
}
