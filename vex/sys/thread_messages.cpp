/*
 * Keeps one first-in, first-out message queue per thread id, so that any thread can post and a
 * thread peeks only at its own. A queue appears on first use, whether by a post, a peek or a
 * count, so messages may be posted before the receiver has ever looked. One lock guards the map
 * and each queue has its own.
 */
#include "vex/sys/thread_messages.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "vex/base/thread.h"

namespace Vex {

namespace {

struct MessageQueue {
    std::mutex lock;
    std::deque<ThreadMessage> entries;
};

struct Queues {
    std::mutex lock;
    std::map<uint32_t, std::unique_ptr<MessageQueue>> byThread;
};

Queues& AllQueues() {
    static Queues* queues = new Queues;  // never destroyed: posts may come during exit
    return *queues;
}

MessageQueue& QueueOf(uint32_t threadId) {
    Queues& all = AllQueues();
    std::lock_guard<std::mutex> guard(all.lock);
    auto& slot = all.byThread[threadId];
    if (!slot) slot = std::make_unique<MessageQueue>();
    // The reference stays valid after the map lock is released: queues live on the heap and are
    // not erased.
    return *slot;
}

} // namespace

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MessageQueue& queue = QueueOf(threadId);
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.entries.size() >= kThreadMessageQueueLimit) return false;
    queue.entries.push_back(ThreadMessage{message, wParam, lParam});
    return true;
}

bool PeekThreadMessage(ThreadMessage& out, bool remove) {
    MessageQueue& queue = QueueOf(Thread::GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.entries.empty()) return false;
    // Copied in either case; without remove the next peek sees the same message again.
    out = queue.entries.front();
    if (remove) queue.entries.pop_front();
    return true;
}

size_t CountThreadMessages(uint32_t threadId, uint32_t message) {
    MessageQueue& queue = QueueOf(threadId);
    std::lock_guard<std::mutex> guard(queue.lock);
    size_t n = 0;
    for (const ThreadMessage& m : queue.entries) n += m.message == message;
    return n;
}

} // namespace Vex
