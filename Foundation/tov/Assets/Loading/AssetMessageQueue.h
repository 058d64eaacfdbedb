// The lock-free channel between the main-thread and the loader-thread asset
// factory managers: counted messages for exactly one producer thread and one
// consumer thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Messages/IMessage.h"

namespace tov {

// A linked list that starts at a sentinel: head is the last node consumed,
// tail the last node pushed. The nodes from free up to (not including) head
// have been consumed and are taken again by the producer, so steady traffic
// recycles the pool instead of allocating; a burst beyond the pool allocates
// nodes that then stay in the chain until the queue goes.
//
// Ownership of the fields: free and tail belong to the producer, head is
// written by the consumer and read by the producer; a node's next is written
// by the producer and read by the consumer. Each hand-over is a release store
// paired with an acquire load, so a message's contents written before Push are
// visible after Pop, and a node's message is cleared before the producer may
// take the node again.
class AssetMessageQueue {
public:
    TOV_DECLARE_ALLOCATION

    explicit AssetMessageQueue(uint32_t poolSize);
    // Releases every message still held; nothing may push or pop any more.
    ~AssetMessageQueue();
    AssetMessageQueue(const AssetMessageQueue&) = delete;
    AssetMessageQueue& operator=(const AssetMessageQueue&) = delete;

    // Producer thread. The reference moves into the queue, so the producer
    // touches the message's count no more once it is published: whatever the
    // consumer's side does with it (the last release, a destructor that frees
    // parts owned by one thread at a time) happens on the consumer's side.
    // False, with the message left to the caller, only when a node could not
    // be allocated.
    bool Push(IMessagePtr&& message);
    // Consumer thread. False when nothing is queued; otherwise the oldest
    // message, with the queue's reference, in *out.
    bool Pop(IMessagePtr* out);

    // Nodes allocated beyond the pool so far (producer thread).
    uint32_t GetExtraNodeCount() const { return m_extraNodes; }

private:
    struct Node {
        std::atomic<Node*> next{nullptr};
        // Written by the producer before the node is published, cleared by
        // the consumer before the node is released to the producer.
        IMessage* message = nullptr;
    };

    bool IsPoolNode(const Node* node) const;

    Node* m_pool;
    uint32_t m_poolCount;
    Node* m_free;               // producer
    std::atomic<Node*> m_head;  // consumer writes, producer reads
    Node* m_tail;               // producer
    uint32_t m_extraNodes = 0;  // producer
};

}  // namespace tov
