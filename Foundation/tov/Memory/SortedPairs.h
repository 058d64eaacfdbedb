// Pairs kept sorted by key in one block, for small tables looked up far more
// often than changed, where a tree's node for each entry would cost an
// allocation of its own. Walks see the entries in ascending key order. An
// insert or an erase moves the entries after it: no pointer into the table
// outlives one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "tov/Memory/Memory.h"

namespace tov {

template <typename K, typename V>
class SortedPairs {
public:
    using Entry = std::pair<K, V>;

    Entry* begin() { return m_entries.data(); }
    Entry* end() { return m_entries.data() + m_entries.size(); }
    const Entry* begin() const { return m_entries.data(); }
    const Entry* end() const { return m_entries.data() + m_entries.size(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // The key's entry, else end().
    Entry* find(const K& key) {
        Entry* at = LowerBound(key);
        return at != end() && at->first == key ? at : end();
    }
    const Entry* find(const K& key) const { return const_cast<SortedPairs*>(this)->find(key); }
    // The key is not in the table; `room` is what the first entry reserves.
    void insert(const K& key, V value, size_t room = 1) {
        if (m_entries.capacity() == 0) m_entries.reserve(room);
        const ptrdiff_t place = LowerBound(key) - begin();
        m_entries.insert(m_entries.begin() + place, Entry{key, std::move(value)});
    }
    void erase(Entry* at) { m_entries.erase(m_entries.begin() + (at - begin())); }

private:
    Entry* LowerBound(const K& key) {
        return std::lower_bound(begin(), end(), key,
                                [](const Entry& entry, const K& wanted) { return entry.first < wanted; });
    }

    std::vector<Entry, StdAllocator<Entry>> m_entries;
};

}  // namespace tov
