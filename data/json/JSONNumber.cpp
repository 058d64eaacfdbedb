// The process-wide number table and the counting of shared numbers.
#include "data/json/JSONNumber.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "data/json/JSONWriter.h"
#include "tov/Threads/CriticalSection.h"

namespace {

struct NumberHash {
    size_t operator()(double value) const {
        // 0.0 and -0.0 compare equal and must land in the same bucket.
        uint64_t bits = value == 0.0 ? 0 : std::bit_cast<uint64_t>(value);
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDull;
        bits ^= bits >> 33;
        return static_cast<size_t>(bits);
    }
};

using NumberTable = std::unordered_map<double, JSONNumber*, NumberHash, std::equal_to<double>,
                                       tov::StdAllocator<std::pair<const double, JSONNumber*>>>;

// Both exist between JSONLibraryStartup and JSONLibraryShutdown. The lock
// guards the table and the fall of every count to zero, always.
tov::CriticalSection* s_numberLock = nullptr;
NumberTable* s_numberTable = nullptr;

}  // namespace

JSONPtr<JSONNumber> JSONNumber::Create(double value) {
    tov::CriticalSection* lock = s_numberLock;
    if (std::isnan(value) || lock == nullptr) {
        return JSONPtr<JSONNumber>(new JSONNumber(value));
    }
    tov::ScopedLock scoped(*lock);
    if (s_numberTable == nullptr) return JSONPtr<JSONNumber>(new JSONNumber(value));
    auto found = s_numberTable->find(value);
    if (found != s_numberTable->end()) return JSONPtr<JSONNumber>(found->second);
    JSONNumber* number = new JSONNumber(value);
    number->AddRef();
    s_numberTable->emplace(value, number);
    return JSONPtr<JSONNumber>::Adopt(number);
}

int32_t JSONNumber::AddRef() const {
    return std::atomic_ref<int32_t>(m_refCount).fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t JSONNumber::Release() const {
    std::atomic_ref<int32_t> count(m_refCount);
    // A count above one cannot reach zero here, so it drops without the lock.
    int32_t current = count.load(std::memory_order_relaxed);
    while (current > 1) {
        if (count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            return current - 1;
        }
    }
    // The last reference falls under the lock, so Create can never revive a
    // number whose count has already reached zero (that would free it twice).
    tov::CriticalSection* lock = s_numberLock;
    if (lock != nullptr) lock->Lock();
    int32_t remaining = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        if (s_numberTable != nullptr && !std::isnan(m_value)) {
            auto found = s_numberTable->find(m_value);
            // A number that outlived a library restart is not the table's entry.
            if (found != s_numberTable->end() && found->second == this) {
                s_numberTable->erase(found);
            }
        }
        delete this;
    }
    if (lock != nullptr) lock->Unlock();
    return remaining;
}

JSONValuePtr JSONNumber::Clone() const {
    return JSONValuePtr(const_cast<JSONNumber*>(this));
}

void JSONNumber::WriteText(JSONWriteFunc write, JSONIndentFunc, void* userData, int32_t) const {
    char text[kJSONNumberTextSize];
    JSONFormatNumber(m_value, text);
    write(userData, "%s", text);
}

void JSONNumber::StartupTable() {
    if (s_numberLock != nullptr) return;
    s_numberTable = tov::NewObject<NumberTable>();
    s_numberLock = tov::NewObject<tov::CriticalSection>();
}

void JSONNumber::ShutdownTable() {
    if (s_numberLock == nullptr) return;
    {
        tov::ScopedLock lock(*s_numberLock);
        tov::DeleteObject(s_numberTable);
        s_numberTable = nullptr;
    }
    tov::DeleteObject(s_numberLock);
    s_numberLock = nullptr;
}

size_t JSONNumber::GetTableCount() {
    if (s_numberLock == nullptr) return 0;
    tov::ScopedLock lock(*s_numberLock);
    return s_numberTable != nullptr ? s_numberTable->size() : 0;
}
