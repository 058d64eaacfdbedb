// Counts, per cookie, the bank requests whose callback is still to come, so
// that cancelling a cookie silences exactly the callbacks already queued with
// it while later requests still get theirs.
//
// Thread safety: every operation takes the table's own lock; callbacks run
// while it is held (on the bank thread, or the audio thread for an unload).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "tov/Threads/CriticalSection.h"

using AuBankCallbackFunc = void (*)(AuBankID bankId, AURESULT result, AuMemPoolId poolId,
                                    void* cookie);

class CAuCookieTable {
public:
    CAuCookieTable() = default;
    ~CAuCookieTable() { Term(); }
    CAuCookieTable(const CAuCookieTable&) = delete;
    CAuCookieTable& operator=(const CAuCookieTable&) = delete;

    // One more pending request with this cookie; AU_InsufficientMemory when
    // the table cannot grow.
    AURESULT AddRef(void* cookie);
    // A queued request went without its callback.
    void Release(void* cookie);
    // Delivers one pending request's callback, or swallows it when it was
    // cancelled; a cookie the table does not know gets nothing.
    void DoCallback(AuBankCallbackFunc callback, AuBankID bankId, AURESULT result,
                    AuMemPoolId poolId, void* cookie);
    // Every request pending with the cookie now goes without its callback.
    void Cancel(void* cookie);
    void Term();

    uint32_t NumEntries() const { return m_entries.Length(); }
    // True while the calling thread is inside a callback delivered here.
    static bool InCallback();

private:
    struct Entry {
        void* cookie;
        uint32_t pending;    // queued, callback not yet delivered
        uint32_t cancelled;  // how many of the pending go silent
    };
    int32_t Find(void* cookie) const;

    tov::CriticalSection m_lock;  // guards m_entries
    AuArray<Entry> m_entries;
};
