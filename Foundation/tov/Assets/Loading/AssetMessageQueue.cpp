// The single-producer single-consumer message queue.
#include "tov/Assets/Loading/AssetMessageQueue.h"

#include <new>

namespace tov {

// Passes messages between two threads through one linked chain that runs from m_free over the last
// consumed node, m_head, to m_tail. Push reuses the front node or allocates one, then links it
// behind the tail; Pop advances the head, which frees the old head for reuse. A poolSize of 2
// makes three nodes: 0 and 1 free, 2 the sentinel.
AssetMessageQueue::AssetMessageQueue(uint32_t poolSize) : m_poolCount(poolSize + 1) {
    m_pool = static_cast<Node*>(NewArray(sizeof(Node) * m_poolCount));
    for (uint32_t i = 0; i < m_poolCount; ++i) new (&m_pool[i]) Node();
    // Nodes 0..n-1 form the free chain, which ends at the sentinel n.
    for (uint32_t i = 0; i + 1 < m_poolCount; ++i) {
        m_pool[i].next.store(&m_pool[i + 1], std::memory_order_relaxed);
    }
    Node* sentinel = &m_pool[m_poolCount - 1];
    m_free = &m_pool[0];
    m_head.store(sentinel, std::memory_order_relaxed);
    m_tail = sentinel;
}

// Free, consumed and still queued nodes hang on the same chain, so one walk from m_free reaches
// them all.
AssetMessageQueue::~AssetMessageQueue() {
    Node* node = m_free;
    while (node != nullptr) {
        Node* next = node->next.load(std::memory_order_acquire);
        if (node->message != nullptr) node->message->DecRefCount();
        node->~Node();
        if (!IsPoolNode(node)) Delete(node, sizeof(Node));
        node = next;
    }
    DeleteArray(m_pool);
}

bool AssetMessageQueue::IsPoolNode(const Node* node) const {
    return node >= m_pool && node < m_pool + m_poolCount;
}

bool AssetMessageQueue::Push(IMessagePtr&& message) {
    Node* node;
    // Equality means no spare node: the head itself cannot be taken, because the consumer still
    // reads its next.
    if (m_free != m_head.load(std::memory_order_acquire)) {
        node = m_free;
        m_free = node->next.load(std::memory_order_relaxed);
    } else {
        void* memory = New(sizeof(Node));
        if (memory == nullptr) return false;
        node = new (memory) Node();
        ++m_extraNodes;
    }
    node->message = message.Detach();
    node->next.store(nullptr, std::memory_order_relaxed);
    // Publishes the node, so its message and null next must already be set.
    m_tail->next.store(node, std::memory_order_release);
    m_tail = node;
    return true;
}

bool AssetMessageQueue::Pop(IMessagePtr* out) {
    Node* head = m_head.load(std::memory_order_relaxed);
    Node* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr) return false;
    IMessage* message = next->message;
    next->message = nullptr;
    m_head.store(next, std::memory_order_release);
    // The node's reference moves to the caller.
    *out = IMessagePtr::Adopt(message);
    return true;
}

}  // namespace tov
