/*
 * Exercises a results log from the outside: placeholder expansion, counts by severity, the context
 * given to each entry, copying between logs, notices to subscribers and locking. Most tests drive
 * one or more logs through AddMessage and then read the entries back by index, so they also pin
 * the order of storage. The notice test links a pipe to the log before adding anything, and
 * destroys the log by hand while the pipe and its subscriber still exist. The two threaded tests
 * join their threads before they check the final contents.
 */
#include "core/log/results_log.h"

#include "core/soup/acs_chunk_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Adopt takes over the reference that the new property starts with, so the returned ref is an
// owner and nothing has to be released by hand. A version of 0 prints in the short form, such as
// "<kuid:1:1>".
KorvalPropertyRef AssetRef(int32_t user, int32_t content, int32_t version = 0) {
    KorvalPropertyRef ref;
    ref.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), user, content, version));
    return ref;
}

TEST(ResultsLog, ExpandsNamedParameters) {
    struct Case {
        const char* name;
        const char* text;
        NamedParameters parameters;
        const char* expected;
    };
    // Parameters are applied one after another to the same working text, which decides the chained
    // cases. With a then b, "$(A)" becomes "($(B))" and then "(beta)". With "$(B)", the pass for a
    // finds nothing, b then inserts "$(A)", and no later pass looks for a again.
    const Case cases[] = {
        {"two parameters", "Asset $(ASSET_KUID) lacks $(FILE_NAME).",
         {{"asset_kuid", "<kuid:1:2>"}, {"file_name", "mesh.im"}}, "Asset <kuid:1:2> lacks mesh.im."},
        {"placeholder case ignored", "$(File_Name) $(file_name) $(FILE_NAME)", {{"file_name", "x"}}, "x x x"},
        {"parameter name case ignored", "[$(NAME)]", {{"NaMe", "v"}}, "[v]"},
        {"own placeholder not expanded again", "a$(X)b", {{"x", "<$(X)>"}}, "a<$(X)>b"},
        {"later parameter sees earlier value", "$(A)", {{"a", "($(B))"}, {"b", "beta"}}, "(beta)"},
        {"earlier parameter does not see later value", "$(B)", {{"a", "alpha"}, {"b", "$(A)"}}, "$(A)"},
        {"unknown name changes nothing", "keep $(OTHER)", {{"name", "v"}}, "keep $(OTHER)"},
        {"empty value", "<$(E)>", {{"e", ""}}, "<>"},
        {"unclosed placeholder", "$(NAME", {{"name", "v"}}, "$(NAME"},
        {"percent texts untouched", "100% %% %s %d $(P)", {{"p", "%n"}}, "100% %% %s %d %n"},
        {"no parameters", "$(X) %s", {}, "$(X) %s"},
        {"first of a repeated name wins", "$(N)", {{"n", "one"}, {"n", "two"}}, "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandNamedParameters(c.text, c.parameters), c.expected);
        ResultsLog log;
        // The same case goes through the log as well, since AddMessage skips the expansion when
        // the parameter list is empty and must still store the same text.
        log.AddMessage(1, KorvalPropertyRef(), Vex::PString(c.text), c.parameters);
        ASSERT_EQ(log.GetMessageCount(), 1u);
        EXPECT_EQ(log.GetMessage(0).text, c.expected);
    }
}

TEST(ResultsLog, ExpandsParametersFromAChunkOfNamedValues) {
    ACSChunkRef parameters;
    parameters.SetString(Vex::PString("asset_kuid"), "<kuid:1:2>");
    // The integer is read back as text when the chunk is turned into named values, so 7 fills the
    // placeholder as "7".
    parameters.SetInt(Vex::PString("Count"), 7);
    ResultsLog log;
    log.AddMessage(3, KorvalPropertyRef(), Vex::PString("$(ASSET_KUID) has $(COUNT) files"), &parameters);
    // A null chunk gives an empty parameter list, so the placeholder stays in the stored text.
    log.AddMessage(3, KorvalPropertyRef(), Vex::PString("$(ASSET_KUID)"), static_cast<const ACSChunkRef*>(nullptr));
    ASSERT_EQ(log.GetMessageCount(), 2u);
    EXPECT_EQ(log.GetMessage(0).text, "<kuid:1:2> has 7 files");
    EXPECT_EQ(log.GetMessage(1).text, "$(ASSET_KUID)");
}

TEST(ResultsLog, CountsWarningsErrorsAndSuccesses) {
    ResultsLog log;
    // Severities 0, 5 and -1 are stored like the others but raise no counter, so eight entries
    // give counts of 2, 1 and 1.
    for (int32_t severity : {1, 2, 2, 3, 4, 0, 5, -1}) log.AddMessage(severity, KorvalPropertyRef(), Vex::PString("t"));
    EXPECT_EQ(log.GetMessageCount(), 8u);
    EXPECT_EQ(log.GetWarningCount(), 2);
    EXPECT_EQ(log.GetErrorCount(), 1);
    EXPECT_EQ(log.GetSuccessCount(), 1);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(log.GetMessage(i).severity, (std::vector<int>{1, 2, 2, 3, 4, 0, 5, -1})[i]);
}

TEST(ResultsLog, EntriesTakeTheGivenContextElseTheTopOfTheStack) {
    ResultsLog log;
    log.AddMessage(1, KorvalPropertyRef(), Vex::PString("none"));
    {
        // The stack keeps its own references: the pushed properties outlive these refs.
        log.PushContext(AssetRef(1, 1));
        log.PushContext(AssetRef(2, 2));
    }
    log.AddMessage(1, KorvalPropertyRef(), Vex::PString("top"));
    log.AddMessage(1, AssetRef(9, 9, 3), Vex::PString("given"));
    log.PopContext();
    log.AddMessage(1, KorvalPropertyRef(), Vex::PString("after pop"));
    log.PopContext();
    log.PopContext();   // empty stack: ignored
    log.AddMessage(1, KorvalPropertyRef(), Vex::PString("empty again"));

    // The context is fixed when an entry is added, so the later pops leave "top" with 2:2. An
    // entry added with no context given and an empty stack keeps an empty ref, whose text is "".
    const char* expected[] = {"", "<kuid:2:2>", "<kuid2:9:9:3>", "<kuid:1:1>", ""};
    ASSERT_EQ(log.GetMessageCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(log.GetMessage(i).context.GetText(), expected[i]) << i;
}

TEST(ResultsLog, AssignCopiesEntriesAndCountersButKeepsTheContextStack) {
    ResultsLog source;
    source.AddMessage(3, AssetRef(5, 6), Vex::PString("error"));
    source.AddMessage(2, KorvalPropertyRef(), Vex::PString("warning"));
    source.AddMessage(4, KorvalPropertyRef(), Vex::PString("done"));

    ResultsLog target;
    target.AddMessage(2, KorvalPropertyRef(), Vex::PString("old"));
    target.PushContext(AssetRef(7, 7));
    // Entries and counters are replaced, not merged: the target's own "old" warning goes, so the
    // warning count is 1 and not 2.
    target.Assign(source);
    target.Assign(target);   // self-assignment changes nothing

    ASSERT_EQ(target.GetMessageCount(), 3u);
    EXPECT_EQ(target.GetMessage(0).text, "error");
    EXPECT_EQ(target.GetMessage(0).context.GetText(), "<kuid:5:6>");
    EXPECT_EQ(target.GetMessage(2).text, "done");
    EXPECT_EQ(target.GetWarningCount(), 1);
    EXPECT_EQ(target.GetErrorCount(), 1);
    EXPECT_EQ(target.GetSuccessCount(), 1);
    // The copies hold their own references: the source can go on or go away.
    EXPECT_NE(target.GetMessage(0).context.Get(), nullptr);
    // Copying an entry shares its property through another reference; the property itself is not
    // duplicated.
    EXPECT_EQ(target.GetMessage(0).context.Get(), source.GetMessage(0).context.Get());

    target.AddMessage(1, KorvalPropertyRef(), Vex::PString("new"));
    EXPECT_EQ(target.GetMessage(3).context.GetText(), "<kuid:7:7>");   // own stack kept
    EXPECT_EQ(source.GetMessageCount(), 3u);
}

// Both logs hold one entry from the start and Assign replaces the whole list, so either order of
// the threads leaves one entry in each.
TEST(ResultsLog, AssignInOppositeDirectionsDoesNotDeadlock) {
    ResultsLog a, b;
    a.AddMessage(3, KorvalPropertyRef(), Vex::PString("a"));
    b.AddMessage(2, KorvalPropertyRef(), Vex::PString("b"));
    std::thread forward([&] { for (int i = 0; i < 2000; ++i) a.Assign(b); });
    std::thread backward([&] { for (int i = 0; i < 2000; ++i) b.Assign(a); });
    forward.join();
    backward.join();
    EXPECT_EQ(a.GetMessageCount(), 1u);
    EXPECT_EQ(b.GetMessageCount(), 1u);
}

// A subscriber that records the messages and what the log held when each came.
class Observer : public NuMessageRecipient {
public:
    explicit Observer(ResultsLog* log) : log_(log) {}
    int32_t Receive(const NuMessageData& message) override {
        names.push_back(message.name.c_str());
        senders.push_back(message.sender);
        // The notice arrives while AddMessage still holds the log's lock, so this call relies on
        // the same thread being able to take it again. The log is queried for updates only, not
        // while it is being destroyed.
        if (log_ && message.name == Vex::PString("list-updated")) counts.push_back(log_->GetMessageCount());
        return 1;
    }
    std::vector<std::string> names;
    std::vector<uintptr_t> senders;
    std::vector<size_t> counts;

private:
    ResultsLog* log_;
};

TEST(ResultsLog, TellsSubscribersOfEachEntryAndOfItsEnd) {
    auto log = std::make_unique<ResultsLog>();
    const uintptr_t address = reinterpret_cast<uintptr_t>(log.get());
    Observer observer(log.get());
    NuMessagePipe pipe;
    pipe.LinkTo(log.get(), &observer);

    log->AddMessage(1, KorvalPropertyRef(), Vex::PString("one"));
    log->AddMessage(3, KorvalPropertyRef(), Vex::PString("two"));
    ResultsLog other;
    other.AddMessage(1, KorvalPropertyRef(), Vex::PString("x"));
    log->Assign(other);   // no notification
    log->PushContext(AssetRef(1, 2));
    log->PopContext();    // nor for the context stack
    log.reset();

    // Closing the pipe sends "pipe-closed" to the pipe's source, which is the log, so the observer
    // sees no fourth name.
    EXPECT_EQ(observer.names, (std::vector<std::string>{"list-updated", "list-updated", "list-destroyed"}));
    EXPECT_EQ(observer.senders, (std::vector<uintptr_t>{address, address, address}));
    EXPECT_EQ(observer.counts, (std::vector<size_t>{1, 2}));   // told after the entry is in
    EXPECT_EQ(pipe.list, nullptr);                              // the log closed the pipe
}

TEST(ResultsLog, EntriesWaitWhileAReaderHoldsTheLock) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    ResultsLog log;
    std::atomic<int> started{0};
    std::vector<std::thread> threads;

    log.Lock();   // as the printer does while it walks the entries
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, &started, t] {
            // Counted before the first AddMessage, which blocks; counting after it would leave the
            // main thread waiting forever with the lock held.
            started.fetch_add(1);
            for (int i = 0; i < kPerThread; ++i)
                log.AddMessage(2 + (i % 3), KorvalPropertyRef(), Vex::PString(std::to_string(t) + ":" + std::to_string(i)));
        });
    }
    while (started.load() < kThreads) std::this_thread::yield();
    EXPECT_EQ(log.GetMessageCount(), 0u);   // the holder re-enters its own lock; nobody got in
    log.Unlock();
    // GetMessage returns a reference that outlasts its lock, and a later append could move the
    // entries, so the walk below starts only once all writers are done.
    for (auto& thread : threads) thread.join();

    ASSERT_EQ(log.GetMessageCount(), static_cast<size_t>(kThreads * kPerThread));
    // Every thread's entries arrive whole and in that thread's order.
    std::vector<int> next(kThreads, 0);
    for (size_t i = 0; i < log.GetMessageCount(); ++i) {
        const std::string& text = log.GetMessage(i).text;
        int t = std::stoi(text.substr(0, text.find(':')));
        // Threads may interleave freely; next[t] is the number thread t's next entry must carry,
        // which catches lost, repeated or reordered entries.
        EXPECT_EQ(text, std::to_string(t) + ":" + std::to_string(next[t]));
        ++next[t];
    }
    // Warnings are the entries where i % 3 is 0: 0, 3, up to 198, which is 67 per thread. The
    // rounded-up division gives (200 + 2) / 3 = 67, so 8 threads make 536.
    const int perKind = kThreads * ((kPerThread + 2) / 3);
    EXPECT_EQ(log.GetWarningCount(), perKind);
    EXPECT_EQ(log.GetErrorCount() + log.GetSuccessCount() + log.GetWarningCount(), kThreads * kPerThread);
}

} // namespace
