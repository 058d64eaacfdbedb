// The process-wide key table and the interning of member names.
#include "data/json/JSONKey.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "data/json/HashString.h"
#include "tov/Threads/CriticalSection.h"

namespace {

struct KeyTextHash {
    size_t operator()(std::string_view text) const {
        return tov::HashString(text.data(), text.size());
    }
};

// Keyed by a view of the key's own text, so a lookup by the parser's decoded
// bytes needs no string of its own.
using KeyTable =
    std::unordered_map<std::string_view, JSONKey*, KeyTextHash, std::equal_to<std::string_view>,
                       tov::StdAllocator<std::pair<const std::string_view, JSONKey*>>>;

// Both exist between JSONLibraryStartup and JSONLibraryShutdown. The lock
// guards the table and the fall of every count to zero; it is taken whatever
// JSONThreadSafe says, since the loader thread may intern while the main
// thread builds the database with the switch off.
tov::CriticalSection* s_keyLock = nullptr;
KeyTable* s_keyTable = nullptr;

}  // namespace

JSONKey::JSONKey(const char* bytes, size_t byteCount)
    : m_text(bytes, byteCount), m_hash(tov::HashString(bytes, byteCount)) {}

JSONKeyPtr JSONKey::Intern(const char* text) {
    if (text == nullptr) return nullptr;
    return Intern(text, std::strlen(text));
}

JSONKeyPtr JSONKey::Intern(const char* bytes, size_t byteCount) {
    if (bytes == nullptr || s_keyLock == nullptr) return nullptr;
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) return nullptr;
    auto found = s_keyTable->find(std::string_view(bytes, byteCount));
    if (found != s_keyTable->end()) {
        found->second->m_count.fetch_add(1, std::memory_order_relaxed);
        return JSONKeyPtr::Adopt(found->second);
    }
    JSONKey* key = new JSONKey(bytes, byteCount);
    key->m_count.store(1, std::memory_order_relaxed);
    s_keyTable->emplace(std::string_view(key->m_text.data(), key->m_text.size()), key);
    return JSONKeyPtr::Adopt(key);
}

JSONKeyPtr JSONKey::Find(const char* bytes, size_t byteCount) {
    if (bytes == nullptr || s_keyLock == nullptr) return nullptr;
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) return nullptr;
    auto found = s_keyTable->find(std::string_view(bytes, byteCount));
    if (found == s_keyTable->end()) return nullptr;
    found->second->m_count.fetch_add(1, std::memory_order_relaxed);
    return JSONKeyPtr::Adopt(found->second);
}

int32_t JSONKey::AddRef() const {
    return m_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t JSONKey::Release() const {
    // A count above one cannot reach zero here, so it drops without the lock.
    int32_t count = m_count.load(std::memory_order_relaxed);
    while (count > 1) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return count - 1;
        }
    }
    // The last reference falls under the lock, so Intern can never hand out a
    // key whose count has already reached zero.
    tov::CriticalSection* lock = s_keyLock;
    if (lock != nullptr) lock->Lock();
    int32_t remaining = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        if (s_keyTable != nullptr) {
            auto found = s_keyTable->find(std::string_view(m_text.data(), m_text.size()));
            // A key that outlived a library restart is not the table's entry.
            if (found != s_keyTable->end() && found->second == this) s_keyTable->erase(found);
        }
        delete this;
    }
    if (lock != nullptr) lock->Unlock();
    return remaining;
}

bool JSONKey::Compare(const JSONKey* left, const JSONKey* right) {
    if (left->m_hash != right->m_hash) return left->m_hash < right->m_hash;
    return std::string_view(left->m_text.data(), left->m_text.size())
               .compare(std::string_view(right->m_text.data(), right->m_text.size())) < 0;
}

void JSONKey::StartupTable() {
    if (s_keyLock == nullptr) s_keyLock = tov::NewObject<tov::CriticalSection>();
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) s_keyTable = tov::NewObject<KeyTable>();
}

void JSONKey::ShutdownTable() {
    if (s_keyLock == nullptr) return;
    {
        tov::ScopedLock lock(*s_keyLock);
        tov::DeleteObject(s_keyTable);
        s_keyTable = nullptr;
    }
    tov::DeleteObject(s_keyLock);
    s_keyLock = nullptr;
}

size_t JSONKey::GetTableCount() {
    if (s_keyLock == nullptr) return 0;
    tov::ScopedLock lock(*s_keyLock);
    return s_keyTable != nullptr ? s_keyTable->size() : 0;
}
