// The engine's doubly linked list of plain pointers. Nodes come from the
// engine's block pool; the list neither counts nor frees what it points to.
#pragma once

#include <cstdint>
#include <new>

#include "engine/main/containers/KyBlockPool.h"

template <typename T>
class KyPointerList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T item;
    };
    static_assert(sizeof(Node) <= KyBlockPool::kBlockSize, "a list node must fit a pool block");

    KyPointerList() = default;
    ~KyPointerList() { RemoveAll(); }
    KyPointerList(const KyPointerList&) = delete;
    KyPointerList& operator=(const KyPointerList&) = delete;

    uint32_t GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }

    // False (nothing added) when no node can be had.
    bool AddHead(T item) {
        Node* node = NewNode(item);
        if (node == nullptr) return false;
        node->next = m_head;
        if (m_head != nullptr) m_head->previous = node;
        else m_tail = node;
        m_head = node;
        ++m_count;
        return true;
    }
    bool AddTail(T item) {
        Node* node = NewNode(item);
        if (node == nullptr) return false;
        node->previous = m_tail;
        if (m_tail != nullptr) m_tail->next = node;
        else m_head = node;
        m_tail = node;
        ++m_count;
        return true;
    }
    Node* Find(T item) const {
        for (Node* node = m_head; node != nullptr; node = node->next)
            if (node->item == item) return node;
        return nullptr;
    }
    // Unlinks a node of this list and answers its item.
    T RemoveNode(Node* node) {
        if (node->previous != nullptr) node->previous->next = node->next;
        else m_head = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
        else m_tail = node->previous;
        T item = node->item;
        node->item.~T();
        KyBlockPool::Release(node);
        --m_count;
        return item;
    }
    // Removes the first node holding the item; false when absent.
    bool Remove(T item) {
        Node* node = Find(item);
        if (node == nullptr) return false;
        RemoveNode(node);
        return true;
    }
    T RemoveHead() { return m_head != nullptr ? RemoveNode(m_head) : T(); }
    // Every node goes back to the pool; the items are not released.
    void RemoveAll() {
        while (m_head != nullptr) RemoveNode(m_head);
    }

private:
    static Node* NewNode(T item) {
        void* block = KyBlockPool::Allocate();
        if (block == nullptr) return nullptr;
        return new (block) Node{nullptr, nullptr, item};
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint32_t m_count = 0;
};
