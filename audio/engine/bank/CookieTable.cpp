// Pending and cancelled bank callbacks by cookie.
#include "audio/engine/bank/CookieTable.h"

#include "audio/engine/core/SoundEngine.h"

namespace {

// Synchronous bank calls made from inside a callback would wait for the
// thread that runs the callback; the calls ask this to refuse them.
thread_local uint32_t t_callbackDepth = 0;

}  // namespace

// The depth is per thread, so a callback running on one thread does not make this true on another.
bool CAuCookieTable::InCallback() {
    return t_callbackDepth != 0;
}

// The caller holds m_lock, and the index is good only until an entry is removed.
int32_t CAuCookieTable::Find(void* cookie) const {
    for (uint32_t i = 0; i < m_entries.Length(); ++i) {
        if (m_entries[i].cookie == cookie) return static_cast<int32_t>(i);
    }
    return -1;
}

AURESULT CAuCookieTable::AddRef(void* cookie) {
    tov::ScopedLock guard(m_lock);
    const int32_t at = Find(cookie);
    if (at >= 0) {
        ++m_entries[static_cast<uint32_t>(at)].pending;
        return AU_Success;
    }
    // The pool must be set before the first growth, since the array allocates from it.
    if (m_entries.Reserved() == 0) m_entries.SetPool(g_DefaultPoolId);
    Entry* entry = m_entries.AddLast(5);
    if (entry == nullptr) return AU_InsufficientMemory;
    *entry = Entry{cookie, 1, 0};
    return AU_Success;
}

void CAuCookieTable::Release(void* cookie) {
    tov::ScopedLock guard(m_lock);
    const int32_t at = Find(cookie);
    if (at < 0) return;
    Entry& entry = m_entries[static_cast<uint32_t>(at)];
    if (entry.pending > 1) {
        --entry.pending;
        // A cancelled request that goes without its callback uses up its cancel.
        if (entry.cancelled > entry.pending) entry.cancelled = entry.pending;
    } else {
        m_entries.RemoveAt(static_cast<uint32_t>(at));
    }
}

void CAuCookieTable::DoCallback(AuBankCallbackFunc callback, AuBankID bankId, AURESULT result,
                                AuMemPoolId poolId, void* cookie) {
    if (callback == nullptr) return;
    tov::ScopedLock guard(m_lock);
    const int32_t at = Find(cookie);
    if (at < 0) return;
    Entry& entry = m_entries[static_cast<uint32_t>(at)];
    // Copied out because RemoveAt moves the next entry into the slot that the reference names.
    const uint32_t cancelled = entry.cancelled;
    if (entry.pending > 1) {
        --entry.pending;
        // The oldest go silent first: two requests, a Cancel and one more request give 3 pending
        // and 2 cancelled, so two deliveries are swallowed and the third is made.
        if (cancelled > 0) --entry.cancelled;
    } else {
        m_entries.RemoveAt(static_cast<uint32_t>(at));
    }
    if (cancelled == 0) {
        // A count rather than a flag, so the end of a nested callback does not clear the outer
        // one's mark.
        ++t_callbackDepth;
        callback(bankId, result, poolId, cookie);
        --t_callbackDepth;
    }
}

void CAuCookieTable::Cancel(void* cookie) {
    tov::ScopedLock guard(m_lock);
    const int32_t at = Find(cookie);
    if (at >= 0) {
        Entry& entry = m_entries[static_cast<uint32_t>(at)];
        // Set, not added, so cancelling twice changes nothing more.
        entry.cancelled = entry.pending;
    }
}

void CAuCookieTable::Term() {
    tov::ScopedLock guard(m_lock);
    // Cookies forgotten here get no callback afterwards, as DoCallback no longer finds them.
    m_entries.Term();
}
