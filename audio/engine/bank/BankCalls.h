// The game's bank calls: loading, unloading and preparing banks, events and
// game syncs. Each turns into a request of the bank manager; the forms with
// a callback return at once and report through it (on the bank thread), the
// others wait for the bank thread's answer.
//
// Thread safety: any game thread. The waiting forms refuse with AU_Fail when
// called from the bank thread, the audio thread or inside a bank callback,
// where they would wait for themselves; the waiting unloads (and ClearBanks)
// also on the thread that renders for a sink of its own (a tool's or the
// headless program's main thread), since they end only once the bank's
// voices have stopped, which takes rendering.
#pragma once

#include <cstdint>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuTypes.h"

enum AuPreparationType : uint32_t {
    Preparation_Load = 0,    // prepare
    Preparation_Unload = 1,  // undo one preparation
};

namespace AU::SoundEngine {

// The hash of the name cut at its first '.', remembered with the bank
// manager as the name of the bank's file. Wide names are narrowed first.
AuBankID GetBankIDFromFileName(const char* name);
AuBankID GetBankIDFromFileName(const wchar_t* name);

// By id (the file "<id>" of the stream manager's id form) or by file name.
// `poolId` -1 gives the bank's media a pool of exactly their size.
AURESULT LoadBank(AuBankID bankId, AuMemPoolId poolId);
AURESULT LoadBank(AuBankID bankId, AuBankCallbackFunc callback, void* cookie, AuMemPoolId poolId);
AURESULT LoadBank(const char* name, AuMemPoolId poolId, AuBankID& outBankId);
AURESULT LoadBank(const wchar_t* name, AuMemPoolId poolId, AuBankID& outBankId);
AURESULT LoadBank(const char* name, AuBankCallbackFunc callback, void* cookie, AuMemPoolId poolId,
                  AuBankID& outBankId);
AURESULT LoadBank(const wchar_t* name, AuBankCallbackFunc callback, void* cookie,
                  AuMemPoolId poolId, AuBankID& outBankId);
// An image the game keeps until the bank is unloaded: 16-byte aligned, at
// least 24 bytes, else AU_InvalidParameter. The id is the image's own.
AURESULT LoadBank(const void* image, uint32_t size, AuBankID& outBankId);
AURESULT LoadBank(const void* image, uint32_t size, AuBankCallbackFunc callback, void* cookie,
                  AuBankID& outBankId);
// Drops the loads and unloads of the bank still queued (without their
// callbacks) before queuing this one.
AURESULT LoadBankUnique(const char* name, AuBankCallbackFunc callback, void* cookie,
                        AuMemPoolId poolId, AuBankID& outBankId);

// `outPoolId`, when given, receives the pool the bank's media were in.
AURESULT UnloadBank(AuBankID bankId, AuMemPoolId* outPoolId);
AURESULT UnloadBank(AuBankID bankId, AuBankCallbackFunc callback, void* cookie);
AURESULT UnloadBank(const char* name, AuMemPoolId* outPoolId);
AURESULT UnloadBank(const wchar_t* name, AuMemPoolId* outPoolId);
AURESULT UnloadBank(const char* name, AuBankCallbackFunc callback, void* cookie);
AURESULT UnloadBank(const wchar_t* name, AuBankCallbackFunc callback, void* cookie);
AURESULT UnloadBankUnique(const char* name, AuBankCallbackFunc callback, void* cookie);

AURESULT PrepareBank(AuPreparationType type, AuBankID bankId,
                     AuBankContent content = AuBankContent_All);
AURESULT PrepareBank(AuPreparationType type, AuBankID bankId, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content = AuBankContent_All);
AURESULT PrepareBank(AuPreparationType type, const char* name,
                     AuBankContent content = AuBankContent_All);
AURESULT PrepareBank(AuPreparationType type, const wchar_t* name,
                     AuBankContent content = AuBankContent_All);
AURESULT PrepareBank(AuPreparationType type, const char* name, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content = AuBankContent_All);
AURESULT PrepareBank(AuPreparationType type, const wchar_t* name, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content = AuBankContent_All);

// AU_InvalidParameter for no events.
AURESULT PrepareEvent(AuPreparationType type, const AuUniqueID* ids, uint32_t count);
AURESULT PrepareEvent(AuPreparationType type, const AuUniqueID* ids, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie);
AURESULT PrepareEvent(AuPreparationType type, const char** names, uint32_t count);
AURESULT PrepareEvent(AuPreparationType type, const wchar_t** names, uint32_t count);
AURESULT PrepareEvent(AuPreparationType type, const char** names, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie);
AURESULT PrepareEvent(AuPreparationType type, const wchar_t** names, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie);

// AU_InvalidParameter for no values.
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, AuUniqueID group,
                          const AuUniqueID* values, uint32_t count);
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, AuUniqueID group,
                          const AuUniqueID* values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie);
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const char* group,
                          const char** values, uint32_t count);
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const wchar_t* group,
                          const wchar_t** values, uint32_t count);
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const char* group,
                          const char** values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie);
AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const wchar_t* group,
                          const wchar_t** values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie);

AURESULT ClearPreparedEvents();
// Clears the prepared events first and answers their result when it is not
// AU_Success; then unloads every loaded bank.
AURESULT ClearBanks();
// Throughput in bytes per millisecond and priority 0..100 of bank reads.
AURESULT SetBankLoadIOSettings(float throughput, uint8_t priority);
// Callbacks of requests already queued with the cookie are not called.
void CancelBankCallbackCookie(void* cookie);

}  // namespace AU::SoundEngine
