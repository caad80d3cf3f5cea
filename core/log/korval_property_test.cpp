#include "core/log/korval_property.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A property that counts its own destruction.
class CountedProperty : public KorvalPropertyRefCounted {
public:
    CountedProperty(int* deletions) : KorvalPropertyRefCounted(Vex::PString("Test")), deletions_(deletions) {}
    ~CountedProperty() override { ++*deletions_; }

private:
    int* deletions_;
};

// Records every message it receives as "<name>@<sender>".
class Recorder : public NuMessageRecipient {
public:
    int32_t Receive(const NuMessageData& message) override {
        received.push_back(std::string(message.name.c_str()) + "@" + std::to_string(message.sender));
        if (onReceive) onReceive();
        return 1;
    }
    std::vector<std::string> received;
    std::function<void()> onReceive;
};

std::string Sender(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

TEST(KorvalPropertyAssetID, TextForms) {
    struct Case {
        const char* input;   // nullptr: keep the constructed value
        KUID expected;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, KUID(1, 2, 0), "<kuid:1:2>"},
        {"kuid2:1:2:3", KUID(1, 2, 3), "<kuid2:1:2:3>"},
        {"<kuid:-5:10>", KUID(-5, 10, 127), "<kuid:-5:10>"},
        {"1:2", KUID(1, 2, 0), "<kuid:1:2>"},          // lenient parse
        {"not a kuid", KUID::Null, "<NULL>"},
        {"", KUID::Null, "<NULL>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? c.input : "(constructed)");
        KorvalPropertyRef ref;
        ref.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), 1, 2, 0));
        if (c.input) ref.Get()->SetFromText(c.input);
        EXPECT_EQ(static_cast<KorvalPropertyAssetID*>(ref.Get())->GetKUID(), c.expected);
        EXPECT_EQ(ref.GetText(), c.text);
        EXPECT_STREQ(ref.Get()->GetName().c_str(), "AssetID");
    }
    EXPECT_EQ(KorvalPropertyRef().GetText(), "");
}

TEST(KorvalPropertyRef, ReferencesAreCountedAndSelfAssignmentIsSafe) {
    int deletions = 0;
    {
        KorvalPropertyRef a;
        a.Adopt(new CountedProperty(&deletions));   // the creator's reference moves into a
        KorvalPropertyRef b(a);
        a = a;                                      // self-assignment keeps the property
        b = a;                                      // same property through another reference
        EXPECT_EQ(deletions, 0);
        a.Release();
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(deletions, 0);
        b = b;
        EXPECT_EQ(b.GetText(), "");
        a.Release();                                // empty: releases nothing
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);   // deleted once, when b went away

    auto* p = new CountedProperty(&deletions);
    {
        KorvalPropertyRef kept(p);   // takes a second reference
        kept.Clear();                // empties without releasing
    }
    EXPECT_EQ(deletions, 1);
    p->ReleaseReference();
    p->ReleaseReference();
    EXPECT_EQ(deletions, 2);
}

TEST(NuMessageRecipient, DestroyingClosesEveryPipeInOrder) {
    Recorder subscribers[3];
    NuMessagePipe pipes[3];
    auto publisher = std::make_unique<Recorder>();
    for (int i = 0; i < 3; ++i) pipes[i].LinkTo(publisher.get(), &subscribers[i]);

    // The newest pipe is at the head, so publishing reaches the subscribers newest first.
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) subscribers[i].onReceive = [&order, i] { order.push_back(i); };
    NuMessageData hello;
    hello.name = Vex::PString("list-updated");
    hello.sender = 7;
    publisher->Publish(hello);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));

    // Each close tells the pipe's source; point the sources at an observer to see the
    // closes, which go from the head of the list to its tail.
    Recorder observer;
    for (auto& pipe : pipes) pipe.source = &observer;
    publisher.reset();
    EXPECT_EQ(observer.received,
              (std::vector<std::string>{"pipe-closed@" + Sender(&subscribers[2]), "pipe-closed@" + Sender(&subscribers[1]),
                                        "pipe-closed@" + Sender(&subscribers[0])}));
    for (const auto& pipe : pipes) {
        EXPECT_EQ(pipe.list, nullptr);
        EXPECT_EQ(pipe.source, nullptr);
        EXPECT_EQ(pipe.next, nullptr);
        EXPECT_EQ(pipe.previous, nullptr);
    }
}

TEST(NuMessagePipe, CloseTellsTheSourceOnceAndOnlyWhileItHasOne) {
    Recorder publisher;
    Recorder a, b, c;
    NuMessagePipe pa, pb, pc;
    pa.LinkTo(&publisher, &a);
    pb.LinkTo(&publisher, &b);
    pc.LinkTo(&publisher, &c);

    pb.Close();   // the middle one: its neighbours are joined
    EXPECT_EQ(publisher.received, (std::vector<std::string>{"pipe-closed@" + Sender(&b)}));
    EXPECT_EQ(publisher.Pipes().first, &pc);
    EXPECT_EQ(pc.next, &pa);
    EXPECT_EQ(pa.previous, &pc);

    pb.Close();   // already cleared: nothing is sent
    EXPECT_EQ(publisher.received.size(), 1u);

    // A pipe whose source was cleared by hand is still unlinked, silently.
    pa.source = nullptr;
    pa.Close();
    EXPECT_EQ(publisher.received.size(), 1u);
    EXPECT_EQ(publisher.Pipes().first, &pc);
    EXPECT_EQ(publisher.Pipes().last, &pc);

    pc.Close();
    EXPECT_EQ(publisher.Pipes().first, nullptr);
    EXPECT_EQ(publisher.Pipes().last, nullptr);
    EXPECT_EQ(publisher.received.back(), "pipe-closed@" + Sender(&c));
}

TEST(NuMessageRecipient, SubscriberMayUnsubscribeInsideReceive) {
    Recorder publisher;
    Recorder first, middle, last;
    auto middlePipe = std::make_unique<NuMessagePipe>();
    NuMessagePipe firstPipe, lastPipe;
    lastPipe.LinkTo(&publisher, &last);
    middlePipe->LinkTo(&publisher, &middle);
    firstPipe.LinkTo(&publisher, &first);
    // The middle subscriber deletes its pipe while being told.
    middle.onReceive = [&middlePipe] { middlePipe.reset(); };

    NuMessageData message;
    message.name = Vex::PString("list-updated");
    message.sender = 1;
    publisher.Publish(message);
    publisher.Publish(message);

    EXPECT_EQ(first.received.size(), 2u);
    EXPECT_EQ(middle.received.size(), 1u);
    EXPECT_EQ(last.received.size(), 2u);
    EXPECT_EQ(publisher.received, (std::vector<std::string>{"pipe-closed@" + Sender(&middle)}));
    EXPECT_EQ(firstPipe.next, &lastPipe);
    EXPECT_EQ(lastPipe.previous, &firstPipe);
}

} // namespace
