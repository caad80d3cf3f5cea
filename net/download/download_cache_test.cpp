#include "net/download/download_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

UrlParts Url(const char* text) {
    UrlParts url;
    ParseUrl(text, url);
    return url;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct CacheFixture : ::testing::Test {
    Vex::Testing::TempFolder temp{"korval-dlcache"};
    Vex::CriticalSection lock;
    std::string folder = temp / "cache/downloads";
    DownloadCache cache{folder, lock};

    void SetUp() override { ASSERT_TRUE(Vex::FileOps::Md(folder)); }

    // A file in the cache folder holding `size` bytes; returns its full path.
    std::string CachedFile(const std::string& name, size_t size) {
        const std::string path = folder + "/" + name;
        WriteFile(path, std::string(size, 'x'));
        return path;
    }

    // The keys of the index as the saved file reads back, in order.
    std::vector<std::string> SavedKeys() {
        Vex::CriticalSection otherLock;
        DownloadCache reread(folder, otherLock);
        reread.LoadIndex();
        std::vector<std::string> keys;
        for (uint32_t i = 0; i < reread.Index().GetChildCount(); ++i)
            keys.emplace_back(reread.Index().GetChildName(i).View());
        return keys;
    }

    std::vector<std::string> MemoryKeys() {
        std::vector<std::string> keys;
        for (uint32_t i = 0; i < cache.Index().GetChildCount(); ++i)
            keys.emplace_back(cache.Index().GetChildName(i).View());
        return keys;
    }

    ACSChunkRef Entry(const char* url) { return cache.Index().GetContainer(Vex::PString(DownloadCache::KeyOf(Url(url)))); }
};

TEST(DownloadCacheKey, FoldsCaseDropsPasswordAndKeepsWhatTheFileKeeps) {
    EXPECT_EQ(DownloadCache::KeyOf(Url("http://Bob:Secret@Host.EXAMPLE:8080/Path/A.ZIP?Q=1")),
              "http://bob@host.example:8080/path/a.zip?q=1");
    EXPECT_EQ(DownloadCache::KeyOf(Url("HTTP://host/a")), DownloadCache::KeyOf(Url("http://HOST/A")));
    UrlParts noScheme = Url("http://host/a");
    noScheme.scheme[0] = '\0';
    EXPECT_EQ(DownloadCache::KeyOf(noScheme), "http://host/a");
    // Bytes a name of the index file cannot hold are escaped, so the key reads back as it is.
    EXPECT_EQ(DownloadCache::KeyOf(Url("http://host/a}{?x=a b\xC3")), "http://host/a%7d%7b?x=a%20b%c3");
}

TEST(DownloadCacheName, OnlyPlainNamesAreSafe) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"}) EXPECT_FALSE(DownloadCache::IsSafeCacheName(bad)) << bad;
    for (const char* good : {"abc.zip", "a..b", ".hidden"}) EXPECT_TRUE(DownloadCache::IsSafeCacheName(good)) << good;
}

TEST_F(CacheFixture, StatesByScheme_ExtensionAndCompletion) {
    struct Case { const char* url; const char* file; bool complete; int32_t state; };
    const Case cases[] = {
        {"ftp://h/index.html", "a.html", true, 2},  {"ftp://h/p.htm", "b.HTM", true, 2},
        {"ftp://h/p.php", "c.php", true, 2},        {"ftp://h/p.zip", "d.zip", true, 3},
        {"http://h/index.html", "e.html", true, 3}, {"https://h/index.html", "f.html", true, 3},
        {"h/index.html", "g.html", true, 3},      {"ftp://h/part.html", "h.html", false, 0},
    };
    for (const Case& c : cases) {
        cache.Add(Url(c.url), CachedFile(c.file, 7).c_str(), c.complete);
        ACSChunkRef e = Entry(c.url);
        ASSERT_TRUE(e) << c.url;
        EXPECT_EQ(e.GetInt(Vex::PString("cachestate"), -1), c.state) << c.url;
        EXPECT_EQ(e.GetString(Vex::PString("cachefilename")), c.file);
        EXPECT_EQ(e.GetInt(Vex::PString("cachefilesize"), -1), c.complete ? 7 : -1) << c.url;
    }
}

TEST_F(CacheFixture, CallSequencesKeepOrderAndSaveAfterEveryChange) {
    const std::string a = CachedFile("a.bin", 3), b = CachedFile("b.bin", 5), c = CachedFile("c.bin", 9);
    const std::string ka = DownloadCache::KeyOf(Url("http://h/a")), kb = DownloadCache::KeyOf(Url("http://h/b")),
                      kc = DownloadCache::KeyOf(Url("http://h/c"));
    using Keys = std::vector<std::string>;
    struct Step { const char* what; std::function<void()> call; Keys keys; };
    const Step steps[] = {
        {"add a", [&] { cache.Add(Url("http://h/a"), a.c_str(), false); }, {ka}},
        {"add b", [&] { cache.Add(Url("http://h/b"), b.c_str(), true); }, {ka, kb}},
        {"add c", [&] { cache.Add(Url("http://h/c"), c.c_str(), true); }, {ka, kb, kc}},
        {"re-add a moves it last", [&] { cache.Add(Url("http://H/A"), a.c_str(), true); }, {kb, kc, ka}},
        {"remove b", [&] { cache.Remove(Url("http://h/b")); EXPECT_FALSE(Vex::FileOps::Exists(b)); }, {kc, ka}},
        {"remove unknown", [&] { cache.Remove(Url("http://h/none")); }, {kc, ka}},
        {"re-add b", [&] { cache.Add(Url("http://h/b"), CachedFile("b.bin", 5).c_str(), false); }, {kc, ka, kb}},
    };
    for (const Step& s : steps) {
        s.call();
        EXPECT_EQ(MemoryKeys(), s.keys) << s.what;
        EXPECT_EQ(SavedKeys(), s.keys) << s.what;
    }
    EXPECT_EQ(cache.Lookup(Url("http://h/a")), 3);
    EXPECT_EQ(cache.Lookup(Url("http://h/none")), 0);
}

TEST_F(CacheFixture, FindAndTouchAnswersPartialAsTwoAndRefreshesTheReference) {
    const std::string path = CachedFile("p.bin", 4);
    cache.Add(Url("ftp://h/p.bin"), path.c_str(), false);
    ACSChunkRef entry = Entry("ftp://h/p.bin");
    entry.SetInt(Vex::PString("datelastreferenced"), 5);
    const int32_t downloaded = entry.GetInt(Vex::PString("datedownloaded"), 0);

    Vex::FilePath out;
    int32_t state = -1;
    ASSERT_TRUE(cache.FindAndTouch(Url("FTP://H/P.BIN"), out, state));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(std::string(out.View()), path);
    EXPECT_GE(Entry("ftp://h/p.bin").GetInt(Vex::PString("datelastreferenced"), 0), downloaded);

    cache.Add(Url("ftp://h/p.bin"), path.c_str(), true);
    ASSERT_TRUE(cache.FindAndTouch(Url("ftp://h/p.bin"), out, state));
    EXPECT_EQ(state, 3);
    // A vanished file is still reported; its size reads as 0.
    ASSERT_TRUE(Vex::FileOps::Unlink(path));
    EXPECT_TRUE(cache.FindAndTouch(Url("ftp://h/p.bin"), out, state));
    EXPECT_EQ(cache.Lookup(Url("ftp://h/p.bin")), 0);

    EXPECT_FALSE(cache.FindAndTouch(Url("ftp://h/other"), out, state));
    EXPECT_EQ(state, 1);
}

TEST_F(CacheFixture, PasswordNeverReachesTheIndexFile) {
    cache.Add(Url("ftp://user:hunter2@h/f.zip"), CachedFile("f.zip", 1).c_str(), true);
    const std::string text = ReadAll(cache.IndexPath());
    EXPECT_NE(text.find("ftp://user@h/f.zip"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(CacheFixture, RemoveWithoutEntryStillWritesTheIndex) {
    ASSERT_FALSE(Vex::FileOps::Exists(cache.IndexPath()));
    cache.Remove(Url("http://h/none"));
    EXPECT_TRUE(Vex::FileOps::Exists(cache.IndexPath()));
}

TEST_F(CacheFixture, ClearDeletesFilesAndLeavesAnEmptyIndex) {
    for (const char* n : {"x1", "x2", "x3"}) cache.Add(Url((std::string("http://h/") + n).c_str()), CachedFile(n, 2).c_str(), true);
    cache.Clear();
    EXPECT_EQ(cache.Index().GetChildCount(), 0u);
    EXPECT_TRUE(SavedKeys().empty());
    EXPECT_EQ(ReadAll(cache.IndexPath()).find("{"), std::string::npos);
    for (const char* n : {"x1", "x2", "x3"}) EXPECT_FALSE(Vex::FileOps::Exists(folder + "/" + n)) << n;
}

TEST_F(CacheFixture, IndexSurvivesAReloadWithOddUrls) {
    const char* urls[] = {"http://h/a}b", "http://h/{x", "http://h/q?x=a b&y=\"z\""};
    for (const char* u : urls) cache.Add(Url(u), CachedFile("f" + std::to_string(u[10]), 1).c_str(), true);
    Vex::CriticalSection otherLock;
    DownloadCache reread(folder, otherLock);
    reread.LoadIndex();
    EXPECT_EQ(reread.Index().GetChildCount(), 3u);
    for (const char* u : urls) {
        Vex::FilePath out;
        int32_t state = 0;
        EXPECT_TRUE(reread.FindAndTouch(Url(u), out, state)) << u;
        EXPECT_EQ(state, 3) << u;
    }
}

TEST_F(CacheFixture, CraftedIndexNeverReachesOutsideTheFolder) {
    // A file beside the cache folder that a hostile index tries to name.
    const std::string victim = temp / "cache/victim.txt";
    WriteFile(victim, "keep");
    WriteFile(cache.IndexPath(),
              "http://h/up\r\n{\r\n  cachefilename \"../victim.txt\"\r\n  cachestate 3\r\n}\r\n"
              "http://h/empty\r\n{\r\n  cachefilename \"\"\r\n  cachestate 3\r\n}\r\n"
              "http://h/abs\r\n{\r\n  cachefilename \"" + victim + "\"\r\n}\r\n"
              "http://h/dot\r\n{\r\n  cachefilename \"..\"\r\n}\r\n"
              "http://h/ok\r\n{\r\n  cachefilename \"ok.bin\"\r\n  cachestate 3\r\n}\r\n");
    CachedFile("ok.bin", 6);
    cache.LoadIndex();
    EXPECT_EQ(MemoryKeys(), std::vector<std::string>{"http://h/ok"});
    Vex::FilePath out;
    int32_t state = 0;
    EXPECT_FALSE(cache.FindAndTouch(Url("http://h/up"), out, state));
    EXPECT_EQ(cache.Lookup(Url("http://h/up")), 0);
    EXPECT_EQ(cache.Lookup(Url("http://h/ok")), 6);
    cache.Remove(Url("http://h/up"));
    cache.Clear();
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_FALSE(Vex::FileOps::Exists(folder + "/ok.bin"));
}

TEST_F(CacheFixture, OversizedIndexReadsAsEmpty) {
    std::ofstream out(cache.IndexPath(), std::ios::binary);
    out.seekp(DownloadCache::kMaxIndexBytes);
    out << "x";
    out.close();
    cache.LoadIndex();
    EXPECT_EQ(cache.Index().GetChildCount(), 0u);
}

TEST_F(CacheFixture, MakeLocalPathClaimsDistinctNamesInTheFolder) {
    Vex::FileOps::Prune(folder);
    Vex::FilePath a, b;
    ASSERT_TRUE(cache.MakeLocalPath("zip", a));
    ASSERT_TRUE(cache.MakeLocalPath("zip", b));
    EXPECT_NE(std::string(a.View()), std::string(b.View()));
    for (const Vex::FilePath* p : {&a, &b}) {
        const std::string s(p->View());
        EXPECT_EQ(s.rfind(folder, 0), 0u) << s;
        EXPECT_EQ(s.substr(s.size() - 4), ".zip") << s;
    }
}

TEST_F(CacheFixture, ThreadsShareTheCacheUnderTheLock) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string url = "http://h/t" + std::to_string(t) + "/" + std::to_string(i % 5);
                cache.Add(Url(url.c_str()), (folder + "/t" + std::to_string(t)).c_str(), i % 2 == 0);
                Vex::FilePath out;
                int32_t state = 0;
                cache.FindAndTouch(Url(url.c_str()), out, state);
                if (i % 3 == 0) cache.Remove(Url(url.c_str()));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(SavedKeys(), MemoryKeys());
}

} // namespace
