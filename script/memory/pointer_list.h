#pragma once
// PointerList<T>: a circular doubly-linked list of pointers through a sentinel node. Whether
// the list owns what its nodes point at is the user's choice: Clear frees the nodes only,
// ClearAndDelete deletes the data as well.
#include <cstdint>

template <typename T>
class PointerList {
public:
    struct Node {
        T* data = nullptr;
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    PointerList() { sentinel_.prev = sentinel_.next = &sentinel_; }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    ~PointerList() { Clear(); }

    void PushBack(T* data) { InsertBefore(&sentinel_, data); }
    void PushFront(T* data) { InsertBefore(sentinel_.next, data); }
    Node* First() { return sentinel_.next == &sentinel_ ? nullptr : sentinel_.next; }
    Node* Next(Node* node) { return node->next == &sentinel_ ? nullptr : node->next; }
    const Node* First() const { return sentinel_.next == &sentinel_ ? nullptr : sentinel_.next; }
    const Node* Next(const Node* node) const { return node->next == &sentinel_ ? nullptr : node->next; }
    int32_t Count() const { return count_; }

    void Clear() {
        Node* node = sentinel_.next;
        while (node != &sentinel_) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        sentinel_.prev = sentinel_.next = &sentinel_;
        count_ = 0;
    }
    void ClearAndDelete() {
        for (Node* n = First(); n; n = Next(n)) delete n->data;
        Clear();
    }

private:
    void InsertBefore(Node* at, T* data) {
        Node* node = new Node{data, at->prev, at};
        at->prev->next = node;
        at->prev = node;
        ++count_;
    }

    int32_t count_ = 0;
    Node sentinel_;
};
