// The maps of FSCommand names and user-event kinds to kit handlers: 37
// buckets, a new entry at the front of its bucket, keys copied.
//
// Thread: the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <string>
#include <utility>

#include "platform/uikit/Kit.h"

// h = h * 33 + c over the key's characters taken as signed bytes, in
// unsigned 32-bit arithmetic from 0.
uint32_t KyGFxHashName(const char* name);

template <typename Key, typename Handler>
class KyGFxHandlerMap {
public:
    static constexpr uint32_t kBucketCount = 37;

    static uint32_t BucketOf(const std::string& key) { return KyGFxHashName(key.c_str()) % kBucketCount; }
    static uint32_t BucketOf(uint32_t key) { return key % kBucketCount; }

    // Inserts, or replaces the handler of an existing key.
    void Set(const Key& key, Handler* handler) {
        auto& bucket = m_buckets[BucketOf(key)];
        for (auto& entry : bucket) {
            if (entry.first == key) {
                entry.second = uikit::Ptr<Handler>::Share(handler);
                return;
            }
        }
        bucket.emplace_front(key, uikit::Ptr<Handler>::Share(handler));
    }
    // Borrowed; null when the key has no handler.
    Handler* Find(const Key& key) const {
        for (const auto& entry : m_buckets[BucketOf(key)])
            if (entry.first == key) return entry.second.Get();
        return nullptr;
    }
    // Every entry, bucket by bucket, front to back.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& bucket : m_buckets)
            for (const auto& entry : bucket) visit(entry.first, entry.second.Get());
    }
    // The keys of one bucket, front to back (tests).
    template <typename Visit>
    void ForEachInBucket(uint32_t bucket, Visit&& visit) const {
        for (const auto& entry : m_buckets[bucket % kBucketCount]) visit(entry.first);
    }
    void Clear() {
        for (auto& bucket : m_buckets) bucket.clear();
    }

private:
    std::array<std::forward_list<std::pair<Key, uikit::Ptr<Handler>>>, kBucketCount> m_buckets;
};

using KyGFxFSCommandMap = KyGFxHandlerMap<std::string, uikit::FSCommandHandler>;
using KyGFxUserEventMap = KyGFxHandlerMap<uint32_t, uikit::UserEventHandler>;
