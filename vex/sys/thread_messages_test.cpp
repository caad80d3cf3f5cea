/*
 * Checks that a post lands in the queue of the addressed thread, comes back in posting order, and
 * is refused once that queue is at its limit. The first test posts to the id of a thread that has
 * already ended, then reads the queue of the test's own thread. The second fills a queue from a
 * separate thread, so the calling thread's queue stays out of it.
 */
#include "vex/sys/thread_messages.h"

#include <gtest/gtest.h>

#include <thread>

#include "vex/base/thread.h"

TEST(ThreadMessages, PostedToAThreadPeekedByThatThreadInOrder) {
    uint32_t target = 0;
    std::thread owner([&] {
        target = Vex::Thread::GetCurrentThreadId();
        Vex::ThreadMessage m;
        EXPECT_FALSE(Vex::PeekThreadMessage(m, true));  // creates the empty queue
    });
    owner.join();
    // Posting from elsewhere is seen only in that thread's queue.
    ASSERT_TRUE(Vex::PostThreadMessage(target, 3532, 0, 0));
    ASSERT_TRUE(Vex::PostThreadMessage(target, 7, 11, -3));
    EXPECT_EQ(Vex::CountThreadMessages(target, 3532), 1u);
    EXPECT_EQ(Vex::CountThreadMessages(target, 7), 1u);
    EXPECT_EQ(Vex::CountThreadMessages(Vex::Thread::GetCurrentThreadId() + 100000, 3532), 0u);

    // The calling thread reads its own queue: peek without removing, then remove in order.
    const uint32_t self = Vex::Thread::GetCurrentThreadId();
    Vex::ThreadMessage m;
    // Drops whatever is already waiting for this thread, so the checks below see just their own
    // two posts.
    while (Vex::PeekThreadMessage(m, true)) {
    }
    ASSERT_TRUE(Vex::PostThreadMessage(self, 1, 2, 3));
    ASSERT_TRUE(Vex::PostThreadMessage(self, 4, 5, 6));
    ASSERT_TRUE(Vex::PeekThreadMessage(m, false));
    EXPECT_EQ(m.message, 1u);
    ASSERT_TRUE(Vex::PeekThreadMessage(m, true));
    EXPECT_EQ(m.message, 1u);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.lParam, 3);
    ASSERT_TRUE(Vex::PeekThreadMessage(m, true));
    EXPECT_EQ(m.message, 4u);
    EXPECT_FALSE(Vex::PeekThreadMessage(m, true));
}

TEST(ThreadMessages, FullQueueRefusesPosts) {
    std::thread owner([] {
        const uint32_t self = Vex::Thread::GetCurrentThreadId();
        for (size_t i = 0; i < Vex::kThreadMessageQueueLimit; ++i) {
            ASSERT_TRUE(Vex::PostThreadMessage(self, 9, i, 0));
        }
        EXPECT_FALSE(Vex::PostThreadMessage(self, 9, 0, 0));
        Vex::ThreadMessage m;
        ASSERT_TRUE(Vex::PeekThreadMessage(m, true));
        // The front message still has wParam 0, the first i posted, so the refused post pushed
        // nothing out. Taking it leaves 9999 entries and the next post fits.
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_TRUE(Vex::PostThreadMessage(self, 9, 0, 0));  // room again
    });
    owner.join();
}
