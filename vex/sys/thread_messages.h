#pragma once
// Thread messages without a window system: each thread has a queue that posts append to and
// Peek reads from. Queues are made on first post or peek and hold at most 10000 entries; a
// post to a full queue fails. Nothing dispatches them; the program only posts.
#include <cstddef>
#include <cstdint>

namespace Vex {

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

constexpr size_t kThreadMessageQueueLimit = 10000;

// Appends to the queue of the thread with that id; false when the queue is full.
bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Reads the oldest message of the calling thread's queue, removing it when asked. False when
// the queue is empty.
bool PeekThreadMessage(ThreadMessage& out, bool remove);
// No windows exist, so these do nothing.
inline void TranslateMessage(const ThreadMessage&) {}
inline void DispatchMessage(const ThreadMessage&) {}

// How many messages with that number wait in the queue of the thread with that id, read
// from any thread (tests use it to see what was posted).
size_t CountThreadMessages(uint32_t threadId, uint32_t message);

} // namespace Vex
