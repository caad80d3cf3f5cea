// The shipped program stays offline: every command word of the dispatcher, run through the
// built program in a content root under strace, makes no socket call, leaves the
// download-station block of "assets.tdx" in its initial state, exits promptly with its
// threads (the download-station poller among them) ended, and creates no download cache.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "net/station/download_station.h"
#include "tests/e2e/korval_root.h"

namespace {

// ThreadSanitizer's runtime starts a background thread of its own in the program, which ends
// only with the process; every other thread must have ended before the exit.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr size_t kSanitizerThreads = 1;
#else
constexpr size_t kSanitizerThreads = 0;
#endif
#else
constexpr size_t kSanitizerThreads = 0;
#endif

std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

bool InCi() {
    const char* ci = std::getenv("KORVAL_CI");
    return ci && *ci && std::string(ci) != "0";
}

// The words a command is run with: a harmless argument where the row needs one.
std::vector<std::string> WordsFor(const CommandRow& row) {
    switch (row.argument) {
        case CommandArgument::kNone: return {row.word};
        case CommandArgument::kRequired: return {row.word, "missing-input.txt"};
        case CommandArgument::kKuid: return {row.word, "<kuid:1:1>"};
    }
    return {row.word};
}

struct TracedRun {
    int status = -1;
    double seconds = 0;
    std::vector<std::string> networkCalls;
    std::set<std::string> threadsStarted;
    std::set<std::string> threadsEnded;
    bool exitGroupSeen = false;
};

// Runs bin/KorvalUtil with the words in the root under strace, tracing the network calls
// and the threads' starts and ends.
TracedRun RunTraced(const KorvalRoot& root, const std::vector<std::string>& words) {
    const std::string trace = root.Path("trace.txt");
    std::string command = "cd " + Quoted(root.Root()) + " && VEX_LOG_FILE=" + Quoted(root.Path("log.txt")) +
                          " VEX_RANDOM_SEED=1 timeout 120 strace -f -qq -o " + Quoted(trace) +
                          " -e trace=%network,clone,clone3,exit,exit_group bin/KorvalUtil";
    for (const std::string& w : words) command += " " + Quoted(w);
    command += " </dev/null >" + Quoted(root.Path("out.txt")) + " 2>&1";
    TracedRun run;
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;

    static const std::regex line(R"(^(\d+)\s+(\w+)\((.*)$)");
    static const std::regex cloned(R"(= (\d+)\s*$)");
    std::ifstream in(trace);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        const std::string tid = m[1], call = m[2];
        if (call == "clone" || call == "clone3") {
            std::smatch c;
            if (std::regex_search(text, c, cloned)) run.threadsStarted.insert(c[1]);
        } else if (call == "exit") {
            run.threadsEnded.insert(tid);
        } else if (call == "exit_group") {
            run.exitGroupSeen = true;
        } else {
            run.networkCalls.push_back(text);
        }
    }
    return run;
}

} // namespace

TEST(OfflineRun, EveryCommandStaysOfflineAndEndsItsThreads) {
    if (!HaveStrace()) {
        if (InCi()) FAIL() << "strace is missing (tools/install-deps.sh test installs it)";
        GTEST_SKIP() << "strace is not installed";
    }
    KorvalRoot root;
    // A copy of an index in the cache folder, holding one record known from the download
    // station: the first run restores it and writes "assets.tdx" at once, a file that is not
    // empty and so carries the block.
    QDBDownloadStation::SetState("0", 0, {});
    {
        QDBAssetIndex index;
        auto record = std::make_unique<QDBAssetRecord>();
        record->kuid = KUID(1, 1);
        record->name = "Listed asset";
        record->locationFlags.Set(kLocDownloadStation);
        index.AddRecord(std::move(record));
        std::filesystem::create_directories(root.Path("cache"));
        ASSERT_TRUE(WriteIndexFile(index, root.Path("cache/assets.tdx").c_str()));
        index.Clear();
    }
    std::string previous;
    int rewrites = 0;
    for (const CommandRow& row : GetCommandTable()) {
        SCOPED_TRACE(row.word);
        const TracedRun run = RunTraced(root, WordsFor(row));
        ASSERT_NE(run.status, 124) << "timed out";
        ASSERT_TRUE(run.exitGroupSeen) << root.ReadFile("out.txt");
        std::string calls;
        for (const std::string& c : run.networkCalls) calls += c + "\n";
        EXPECT_TRUE(run.networkCalls.empty()) << calls;
        // Every thread the run started had ended before the process did: the poller was
        // stopped and joined, not left to be killed by the exit.
        EXPECT_GE(run.threadsStarted.size(), 2u);  // the synchronisation thread and the poller
        size_t leftOver = 0;
        std::string left;
        for (const std::string& tid : run.threadsStarted) {
            if (!run.threadsEnded.count(tid)) {
                ++leftOver;
                left += " " + tid;
            }
        }
        EXPECT_LE(leftOver, kSanitizerThreads) << "threads still running at the exit:" << left;
        EXPECT_LT(run.seconds, 20.0);

        // The download-station block as written is the initial one.
        const std::string written = root.ReadFile("assets.tdx");
        if (written != previous) ++rewrites;
        previous = written;
        if (!written.empty()) {
            QDBDownloadStation::SetState("stale", 5, {"https://lists.example/a.gz"});
            QDBAssetIndex index;
            ASSERT_TRUE(ReadIndexFile(index, root.Path("assets.tdx").c_str()));
            EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "0");
            EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 0u);
            EXPECT_TRUE(QDBDownloadStation::QueuedUrls().empty());
            index.Clear();
        }
        EXPECT_FALSE(root.Exists("cache/downloads"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Root()))
            EXPECT_NE(entry.path().filename(), "cachefile.txt") << entry.path();
    }
    // Some run wrote the index, so a block the program wrote was looked at.
    EXPECT_GT(rewrites, 0);
}
