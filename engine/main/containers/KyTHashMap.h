// The engine's hash map: a fixed number of buckets chosen at construction,
// an item's bucket being its key's hash modulo that number, and new items at
// the head of their bucket. Pointer and integer keys hash to their value
// (pointer-sized, so that pointers of a 64-bit process stay distinct); text
// keys hash as h = h * 33 + c over their signed bytes and compare exactly;
// interned-string keys hash to their text's address.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "tov/Memory/Memory.h"

template <typename K>
struct KyHashTraits {
    static uintptr_t Hash(const K& key) {
        if constexpr (std::is_pointer_v<K>) return reinterpret_cast<uintptr_t>(key);
        else return static_cast<uintptr_t>(key);
    }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// Text keys: the map keeps the caller's pointer, which must outlive the entry.
struct KyStringHashTraits {
    static uintptr_t Hash(const char* key) {
        uint32_t hash = 0;
        for (const char* c = key; *c != '\0'; ++c)
            hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
        return hash;
    }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

// Handle keys (interned strings): the address of the shared text, so equal
// names share a bucket and compare by identity.
struct KyHandleHashTraits {
    template <typename K>
    static uintptr_t Hash(const K& key) {
        return reinterpret_cast<uintptr_t>(key.GetText());
    }
    template <typename K>
    static bool Equal(const K& a, const K& b) {
        return a.GetText() == b.GetText();
    }
};

template <typename K, typename V, typename Traits = KyHashTraits<K>>
class KyTHashMap {
public:
    struct Item {
        Item* next;
        K key;
        V value;
    };

    explicit KyTHashMap(uint32_t bucketCount = 37) : m_bucketCount(bucketCount == 0 ? 1 : bucketCount) {
        m_buckets = static_cast<Item**>(tov::Malloc(sizeof(Item*) * m_bucketCount));
        if (m_buckets == nullptr) m_bucketCount = 0;
        for (uint32_t i = 0; i < m_bucketCount; ++i) m_buckets[i] = nullptr;
    }
    ~KyTHashMap() {
        RemoveAll();
        tov::Free(m_buckets);
    }
    KyTHashMap(const KyTHashMap&) = delete;
    KyTHashMap& operator=(const KyTHashMap&) = delete;

    uint32_t GetCount() const { return m_count; }

    // Replaces the value of a present key; else a new item at its bucket's
    // head. False when no item can be had.
    bool SetAt(const K& key, const V& value) {
        if (m_bucketCount == 0) return false;
        Item*& head = m_buckets[BucketOf(key)];
        for (Item* item = head; item != nullptr; item = item->next) {
            if (Traits::Equal(item->key, key)) {
                item->value = value;
                return true;
            }
        }
        void* memory = tov::Malloc(sizeof(Item));
        if (memory == nullptr) return false;
        head = new (memory) Item{head, key, value};
        ++m_count;
        return true;
    }
    bool GetAt(const K& key, V& value) const {
        if (m_bucketCount == 0) return false;
        for (Item* item = m_buckets[BucketOf(key)]; item != nullptr; item = item->next) {
            if (Traits::Equal(item->key, key)) {
                value = item->value;
                return true;
            }
        }
        return false;
    }
    bool RemoveAt(const K& key) {
        if (m_bucketCount == 0) return false;
        for (Item** link = &m_buckets[BucketOf(key)]; *link != nullptr; link = &(*link)->next) {
            if (Traits::Equal((*link)->key, key)) {
                Item* item = *link;
                *link = item->next;
                FreeItem(item);
                return true;
            }
        }
        return false;
    }
    void RemoveAll() {
        for (uint32_t i = 0; i < m_bucketCount; ++i) {
            while (m_buckets[i] != nullptr) {
                Item* item = m_buckets[i];
                m_buckets[i] = item->next;
                FreeItem(item);
            }
        }
    }
    // Visits every item, bucket by bucket and head first.
    template <typename F>
    void ForEach(F&& visit) const {
        for (uint32_t i = 0; i < m_bucketCount; ++i)
            for (Item* item = m_buckets[i]; item != nullptr; item = item->next)
                visit(item->key, item->value);
    }

private:
    uint32_t BucketOf(const K& key) const {
        return static_cast<uint32_t>(Traits::Hash(key) % m_bucketCount);
    }
    void FreeItem(Item* item) {
        item->~Item();
        tov::Free(item);
        --m_count;
    }

    Item** m_buckets = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
};
