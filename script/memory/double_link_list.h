/*
 * Chains nodes that carry their own links, so adding one allocates nothing. The sentinel closes
 * the chain into a ring, which spares PushBack and Clear any null checks, while Begin and Next
 * turn it into null to end a caller's loop.
 */
#pragma once
// Utils::DoubleLinkList: an intrusive doubly-linked list through a sentinel. The list links
// its nodes but never deletes them; Clear only unlinks.
#include <cstdint>

namespace Utils {

class IDoubleLinkListNode {
public:
    // Virtual so that an owner can delete a derived node through this base, as
    // CompilerContext::Reset does.
    virtual ~IDoubleLinkListNode() = default;
    IDoubleLinkListNode* next = nullptr;
    IDoubleLinkListNode* prev = nullptr;
};

class DoubleLinkList {
public:
    DoubleLinkList() { sentinel_.next = sentinel_.prev = &sentinel_; }
    DoubleLinkList(const DoubleLinkList&) = delete;
    DoubleLinkList& operator=(const DoubleLinkList&) = delete;
    ~DoubleLinkList() { Clear(); }

    // The node must not be in a list already, since its links are overwritten.
    void PushBack(IDoubleLinkListNode* node) {
        node->prev = sentinel_.prev;
        node->next = &sentinel_;
        sentinel_.prev->next = node;
        sentinel_.prev = node;
        ++count_;
    }
    IDoubleLinkListNode* Begin() { return sentinel_.next == &sentinel_ ? nullptr : sentinel_.next; }
    IDoubleLinkListNode* Next(IDoubleLinkListNode* node) { return node->next == &sentinel_ ? nullptr : node->next; }
    int32_t Count() const { return count_; }

    // Writes to every node, so the nodes must still be alive: an owner clears the list before
    // deleting them.
    void Clear() {
        IDoubleLinkListNode* node = sentinel_.next;
        while (node != &sentinel_) {
            IDoubleLinkListNode* next = node->next;
            node->next = node->prev = nullptr;
            node = next;
        }
        sentinel_.next = sentinel_.prev = &sentinel_;
        count_ = 0;
    }

private:
    int32_t count_ = 0;
    IDoubleLinkListNode sentinel_;
};

} // namespace Utils
