// The game's bank calls as requests of the bank manager.
//
// [SECTION] Plumbing   waiting callers, id arrays, names
// [SECTION] Banks      load, unload, prepare
// [SECTION] Events     events and game syncs
// [SECTION] Others     clearing, reader settings, cookies
#include "audio/engine/bank/BankCalls.h"

#include <cstring>

#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/EventMgrThread.h"
#include "tov/Log/Log.h"

// ---------------------------------------------------------------- [SECTION] Plumbing

namespace {

// A waiting caller: its own event, and what the callback reported.
struct CAuSyncCaller {
    // Both fields hold failure values until SyncCallerCallback overwrites them. QueueAndWait reads
    // them only after the wait, so the defaults do not reach a game caller whose request was
    // queued and answered.
    AURESULT result = AU_Fail;
    AuMemPoolId poolId = AU_INVALID_POOL_ID;
    // Orders the two threads: the fields above are written before it is set and read after it has
    // been waited on, so they need no lock of their own.
    AuEvent done{false};
};

// Stands in for the game's callback in the waiting forms. The cookie is the CAuSyncCaller on the
// stack of QueueAndWait, which stays alive because that function does not return before the event
// is set. The bank id is ignored, since the waiter knows which request it made.
void SyncCallerCallback(AuBankID, AURESULT result, AuMemPoolId poolId, void* cookie) {
    auto* caller = static_cast<CAuSyncCaller*>(cookie);
    caller->result = result;
    caller->poolId = poolId;
    // Must stay last. Once the event is set the waiter may read the results and leave its stack
    // frame, so a field written after this could be missed or land in dead memory.
    caller->done.Set();
}

// Gives back the id array of a request that did not reach the bank manager. After a successful
// QueueRequest it must not be called, because the array then belongs to the queued request.
void FreeBankCallIds(AuBankRequest& request) {
    // An array exists only for two or more ids: SetRequestIds and SetRequestNames put a lone id in
    // singleId. A request with count 1 therefore frees nothing, while one with count 3 frees its
    // array of three.
    if (request.count > 1 && request.ids != nullptr)
        AU::MemoryMgr::Free(g_DefaultPoolId, request.ids);
    // Clearing the pointer makes a second call harmless.
    request.ids = nullptr;
}

// The bank thread runs callbacks and takes the global lock that the audio
// thread holds for its passes: a caller on either, or inside a callback,
// would wait for itself. An unload (or clearing every bank) ends only when
// nothing plays from the bank any more, which takes rendering: a caller on
// the thread that renders for the sink would wait for itself too.
bool WaitWouldDeadlock(const AuBankRequest& request) {
    // An id of 0 is taken as no audio thread, so the comparison below is skipped for it.
    const uint32_t audioThread = CAuEventMgrThread::GetAudioThreadId();
    const bool onAudioThread = audioThread != 0 && AuGetCurrentThreadId() == audioThread;
    // Only these two kinds depend on voices ending. On the thread that renders for the sink, a
    // waiting LoadBank or PrepareEvent is thus let through, while a waiting UnloadBank is refused.
    const bool needsRendering =
        request.kind == AuBankRequest_Unload || request.kind == AuBankRequest_ClearBanks;
    // Reads g_pBankMgr without a test, so the caller must have checked it for null. InCallback is
    // asked separately from IsBankThread, so being inside a callback is enough for a refusal
    // whatever the thread.
    if (!g_pBankMgr->IsBankThread() && !CAuCookieTable::InCallback() && !onAudioThread &&
        !(needsRendering && CAuLowerEngine::RendersOnThisThread()))
        return false;
    TOV_LOG(tov::kLogErr1,
            "sound engine: a waiting bank call from the bank thread, the audio thread, a bank "
            "callback or an unload from the thread that renders was refused");
    return true;
}

// Shared end of the forms that take a callback. It does not wait, so it makes no deadlock test and
// can be used where the waiting forms are refused, for example from inside a bank callback. The
// returned result only tells whether the request was queued; the outcome of the work comes through
// the callback.
AURESULT QueueWithCallback(AuBankRequest& request, AuBankCallbackFunc callback, void* cookie) {
    if (g_pBankMgr == nullptr) {
        // Without a manager the callback is not called, and the id array built by the caller would
        // leak if it were not freed here.
        FreeBankCallIds(request);
        return AU_Fail;
    }
    request.callback = callback;
    request.cookie = cookie;
    const AURESULT result = g_pBankMgr->QueueRequest(request);
    // On success the array is left alone, as the bank thread may already be working with it.
    if (result != AU_Success) FreeBankCallIds(request);
    return result;
}

// Shared end of the waiting forms: it queues the request with a private callback and sleeps until
// the bank thread has answered. The result is either the reason the request was not queued or the
// answer to the work itself, and AU_Fail can mean either.
AURESULT QueueAndWait(AuBankRequest& request, AuMemPoolId* outPoolId = nullptr) {
    // The null test has to come first, since WaitWouldDeadlock uses the manager. The refusal
    // happens before anything is queued, so a refused call has no effect on the banks.
    if (g_pBankMgr == nullptr || WaitWouldDeadlock(request)) {
        FreeBankCallIds(request);
        return AU_Fail;
    }
    CAuSyncCaller caller;
    request.callback = SyncCallerCallback;
    request.cookie = &caller;
    const AURESULT queued = g_pBankMgr->QueueRequest(request);
    // Must return without waiting: a request that was not queued gets no answer, and the event
    // would not be set.
    if (queued != AU_Success) {
        FreeBankCallIds(request);
        return queued;
    }
    caller.done.Wait();
    // Written whenever an answer came, even if that answer is a failure. When the request was
    // refused or not queued, the caller's variable keeps its old value.
    if (outPoolId != nullptr) *outPoolId = caller.poolId;
    return caller.result;
}

// One id travels in the request; several are copied into an array it owns.
AURESULT SetRequestIds(AuBankRequest& request, const AuUniqueID* ids, uint32_t count) {
    // Needs a count of at least 1 and a non-null array; the public functions check both before
    // calling. The count is set first because FreeBankCallIds later decides by it whether there is
    // an array to free.
    request.count = count;
    if (count == 1) {
        request.singleId = ids[0];
        return AU_Success;
    }
    // The copy lets the callback forms return at once: the game may reuse or free its own array
    // while the request is still queued.
    request.ids = static_cast<AuUniqueID*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(AuUniqueID) * count));
    // The only failure, and it leaves ids null, so callers can return the error directly without
    // freeing anything.
    if (request.ids == nullptr) return AU_InsufficientMemory;
    std::memcpy(request.ids, ids, sizeof(AuUniqueID) * count);
    return AU_Success;
}

// Does for names what SetRequestIds does for ids. Each name is hashed here, on the calling thread,
// so the strings need not outlive the call. Char is char or wchar_t, and GetIDFromString is picked
// by overload.
template <typename Char>
AURESULT SetRequestNames(AuBankRequest& request, const Char** names, uint32_t count) {
    request.count = count;
    if (count == 1) {
        request.singleId = AU::SoundEngine::GetIDFromString(names[0]);
        return AU_Success;
    }
    request.ids = static_cast<AuUniqueID*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(AuUniqueID) * count));
    if (request.ids == nullptr) return AU_InsufficientMemory;
    // Event and game sync names are hashed whole, unlike bank names, which GetBankIDFromFileName
    // cuts at the first dot.
    for (uint32_t i = 0; i < count; ++i)
        request.ids[i] = AU::SoundEngine::GetIDFromString(names[i]);
    return AU_Success;
}

// Carries the id but no name. For AuBankSource_ByName the file's name must already have been given
// to the manager, which GetBankIDFromFileName does before this is called.
AuBankRequest BankLoadRequest(AuBankSource source, AuBankID bankId, AuMemPoolId poolId) {
    AuBankRequest request;
    request.kind = AuBankRequest_Load;
    request.source = source;
    request.bankId = bankId;
    request.poolId = poolId;
    return request;
}

AuBankRequest BankUnloadRequest(AuBankID bankId) {
    AuBankRequest request;
    request.kind = AuBankRequest_Unload;
    request.bankId = bankId;
    return request;
}

AuBankRequest BankPrepareRequest(AuPreparationType type, AuBankID bankId, AuBankContent content) {
    AuBankRequest request;
    // Anything other than Preparation_Load counts as undoing; the type is not checked for unknown
    // values.
    request.kind =
        type == Preparation_Load ? AuBankRequest_PrepareBank : AuBankRequest_UnprepareBank;
    request.bankId = bankId;
    request.content = content;
    return request;
}

// Sets only the kind. The ids must be added with SetRequestIds or SetRequestNames before the
// request is queued.
AuBankRequest EventRequest(AuPreparationType type) {
    AuBankRequest request;
    request.kind =
        type == Preparation_Load ? AuBankRequest_PrepareEvents : AuBankRequest_UnprepareEvents;
    return request;
}

// Unlike banks and events, game syncs have one request kind for both directions, and the prepare
// flag tells them apart. The values of the group are added afterwards as the request's ids.
AuBankRequest GameSyncRequest(AuPreparationType type, AuGroupType groupType, AuUniqueID group) {
    AuBankRequest request;
    request.kind = AuBankRequest_GameSyncs;
    request.groupType = groupType;
    request.groupId = group;
    request.prepare = type == Preparation_Load;
    return request;
}

// The image's checks and id; AU_InvalidParameter when it cannot be a bank.
AURESULT ImageRequest(const void* image, uint32_t size, AuBankRequest& request,
                      AuBankID& outBankId) {
    // The size is tested before the id is read, so the read below stays inside the image. An
    // address ending in hexadecimal 8, such as 0x1008, leaves 8 after division by 16 and is
    // refused. On refusal neither outBankId nor the request is changed.
    if (image == nullptr || reinterpret_cast<uintptr_t>(image) % 16 != 0 ||
        size < AU_BANK_MIN_IMAGE)
        return AU_InvalidParameter;
    std::memcpy(&outBankId, static_cast<const uint8_t*>(image) + AU_BANK_IMAGE_ID_OFFSET,
                sizeof(outBankId));
    // Replaces the whole request, so the image and its size have to be set after this line or they
    // would be lost.
    request = BankLoadRequest(AuBankSource_Memory, outBankId, AU_INVALID_POOL_ID);
    // Only the pointer is stored, not the bytes, which is why the game has to keep the image in
    // memory.
    request.image = image;
    request.imageSize = size;
    return AU_Success;
}

}  // namespace

namespace AU::SoundEngine {

// Hashes the part of the name before the first dot and registers that part with the manager.
// "Music.v2.bnk" and "Music.bnk" both become "Music" and share one id. The name overloads for
// loading, unloading and preparing all pass through here, so they agree on the id.
AuBankID GetBankIDFromFileName(const char* name) {
    if (name == nullptr) return 0;
    char stem[kMaxIDNameLength + 1];
    uint32_t length = 0;
    // Copies at most kMaxIDNameLength characters, which leaves the last element of the buffer for
    // the terminator. Longer names are cut, so two names that differ only after that length get
    // the same id.
    while (length < kMaxIDNameLength && name[length] != '\0' && name[length] != '.') {
        stem[length] = name[length];
        ++length;
    }
    stem[length] = '\0';
    const AuBankID bankId = GetIDFromString(stem);
    // Has to happen before the request is queued, because the request holds only the id. Without a
    // manager the id is still returned, but no name is remembered.
    if (g_pBankMgr != nullptr) g_pBankMgr->SetBankFileName(bankId, stem);
    return bankId;
}

// Only narrows the name; cutting, hashing and registering are left to the other overload so that
// both follow the same rules.
AuBankID GetBankIDFromFileName(const wchar_t* name) {
    if (name == nullptr) return 0;
    char narrow[kMaxIDNameLength + 1];
    AuNarrowName(name, narrow);
    return GetBankIDFromFileName(narrow);
}

// ---------------------------------------------------------------- [SECTION] Banks

AURESULT LoadBank(AuBankID bankId, AuMemPoolId poolId) {
    AuBankRequest request = BankLoadRequest(AuBankSource_ById, bankId, poolId);
    return QueueAndWait(request);
}

AURESULT LoadBank(AuBankID bankId, AuBankCallbackFunc callback, void* cookie, AuMemPoolId poolId) {
    AuBankRequest request = BankLoadRequest(AuBankSource_ById, bankId, poolId);
    return QueueWithCallback(request, callback, cookie);
}

// outBankId is set before the request is queued, so it holds the id even when the load then fails.
AURESULT LoadBank(const char* name, AuMemPoolId poolId, AuBankID& outBankId) {
    outBankId = GetBankIDFromFileName(name);
    AuBankRequest request = BankLoadRequest(AuBankSource_ByName, outBankId, poolId);
    return QueueAndWait(request);
}

AURESULT LoadBank(const wchar_t* name, AuMemPoolId poolId, AuBankID& outBankId) {
    outBankId = GetBankIDFromFileName(name);
    AuBankRequest request = BankLoadRequest(AuBankSource_ByName, outBankId, poolId);
    return QueueAndWait(request);
}

AURESULT LoadBank(const char* name, AuBankCallbackFunc callback, void* cookie, AuMemPoolId poolId,
                  AuBankID& outBankId) {
    // The id is written before the request is queued, so it is already in place if the callback
    // runs on the bank thread before this function returns.
    outBankId = GetBankIDFromFileName(name);
    AuBankRequest request = BankLoadRequest(AuBankSource_ByName, outBankId, poolId);
    return QueueWithCallback(request, callback, cookie);
}

AURESULT LoadBank(const wchar_t* name, AuBankCallbackFunc callback, void* cookie,
                  AuMemPoolId poolId, AuBankID& outBankId) {
    outBankId = GetBankIDFromFileName(name);
    AuBankRequest request = BankLoadRequest(AuBankSource_ByName, outBankId, poolId);
    return QueueWithCallback(request, callback, cookie);
}

AURESULT LoadBank(const void* image, uint32_t size, AuBankID& outBankId) {
    AuBankRequest request;
    const AURESULT checked = ImageRequest(image, size, request, outBankId);
    // A rejected image returns here without a request, so nothing is queued and there is nothing
    // to free.
    return checked != AU_Success ? checked : QueueAndWait(request);
}

AURESULT LoadBank(const void* image, uint32_t size, AuBankCallbackFunc callback, void* cookie,
                  AuBankID& outBankId) {
    AuBankRequest request;
    const AURESULT checked = ImageRequest(image, size, request, outBankId);
    // As in the waiting form, a bad image is reported by the return value alone and the callback
    // is not called.
    return checked != AU_Success ? checked : QueueWithCallback(request, callback, cookie);
}

AURESULT LoadBankUnique(const char* name, AuBankCallbackFunc callback, void* cookie,
                        AuMemPoolId poolId, AuBankID& outBankId) {
    outBankId = GetBankIDFromFileName(name);
    // Must come before the new request is queued, otherwise the new load could be removed along
    // with the old ones.
    if (g_pBankMgr != nullptr) g_pBankMgr->RemoveQueuedRequests(outBankId);
    AuBankRequest request = BankLoadRequest(AuBankSource_ByName, outBankId, poolId);
    return QueueWithCallback(request, callback, cookie);
}

// Waits until the bank has really gone, which can take as long as something still plays from it.
// outPoolId may be null when the pool is of no interest.
AURESULT UnloadBank(AuBankID bankId, AuMemPoolId* outPoolId) {
    AuBankRequest request = BankUnloadRequest(bankId);
    return QueueAndWait(request, outPoolId);
}

AURESULT UnloadBank(AuBankID bankId, AuBankCallbackFunc callback, void* cookie) {
    AuBankRequest request = BankUnloadRequest(bankId);
    return QueueWithCallback(request, callback, cookie);
}

AURESULT UnloadBank(const char* name, AuMemPoolId* outPoolId) {
    // Looking up the id also registers the name with the manager again, exactly as a load by name
    // does.
    return UnloadBank(GetBankIDFromFileName(name), outPoolId);
}

AURESULT UnloadBank(const wchar_t* name, AuMemPoolId* outPoolId) {
    return UnloadBank(GetBankIDFromFileName(name), outPoolId);
}

AURESULT UnloadBank(const char* name, AuBankCallbackFunc callback, void* cookie) {
    return UnloadBank(GetBankIDFromFileName(name), callback, cookie);
}

AURESULT UnloadBank(const wchar_t* name, AuBankCallbackFunc callback, void* cookie) {
    return UnloadBank(GetBankIDFromFileName(name), callback, cookie);
}

AURESULT UnloadBankUnique(const char* name, AuBankCallbackFunc callback, void* cookie) {
    const AuBankID bankId = GetBankIDFromFileName(name);
    // Removes what is still queued for the bank first, so that the unload queued next is not
    // dropped with it.
    if (g_pBankMgr != nullptr) g_pBankMgr->RemoveQueuedRequests(bankId);
    return UnloadBank(bankId, callback, cookie);
}

// The content value is passed on unchanged for undoing as well as for preparing.
AURESULT PrepareBank(AuPreparationType type, AuBankID bankId, AuBankContent content) {
    AuBankRequest request = BankPrepareRequest(type, bankId, content);
    return QueueAndWait(request);
}

AURESULT PrepareBank(AuPreparationType type, AuBankID bankId, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content) {
    AuBankRequest request = BankPrepareRequest(type, bankId, content);
    return QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareBank(AuPreparationType type, const char* name, AuBankContent content) {
    return PrepareBank(type, GetBankIDFromFileName(name), content);
}

AURESULT PrepareBank(AuPreparationType type, const wchar_t* name, AuBankContent content) {
    return PrepareBank(type, GetBankIDFromFileName(name), content);
}

AURESULT PrepareBank(AuPreparationType type, const char* name, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content) {
    return PrepareBank(type, GetBankIDFromFileName(name), callback, cookie, content);
}

AURESULT PrepareBank(AuPreparationType type, const wchar_t* name, AuBankCallbackFunc callback,
                     void* cookie, AuBankContent content) {
    return PrepareBank(type, GetBankIDFromFileName(name), callback, cookie, content);
}

// ---------------------------------------------------------------- [SECTION] Events

AURESULT PrepareEvent(AuPreparationType type, const AuUniqueID* ids, uint32_t count) {
    // Keeps the precondition of SetRequestIds, which reads ids[0] for a count of 1 and copies from
    // the array for more.
    if (count == 0 || ids == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestIds(request, ids, count);
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareEvent(AuPreparationType type, const AuUniqueID* ids, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie) {
    if (count == 0 || ids == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestIds(request, ids, count);
    // If the id array could not be allocated, the error is returned at once and the callback is
    // not called.
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareEvent(AuPreparationType type, const char** names, uint32_t count) {
    if (count == 0 || names == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestNames(request, names, count);
    // The ids are built before the wait is judged, so a call refused for its thread has already
    // allocated its array; QueueAndWait frees it.
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareEvent(AuPreparationType type, const wchar_t** names, uint32_t count) {
    if (count == 0 || names == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestNames(request, names, count);
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareEvent(AuPreparationType type, const char** names, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie) {
    if (count == 0 || names == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestNames(request, names, count);
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareEvent(AuPreparationType type, const wchar_t** names, uint32_t count,
                      AuBankCallbackFunc callback, void* cookie) {
    if (count == 0 || names == nullptr) return AU_InvalidParameter;
    AuBankRequest request = EventRequest(type);
    const AURESULT built = SetRequestNames(request, names, count);
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, AuUniqueID group,
                          const AuUniqueID* values, uint32_t count) {
    // Only the values are checked. The group is passed on as given.
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    AuBankRequest request = GameSyncRequest(type, groupType, group);
    const AURESULT built = SetRequestIds(request, values, count);
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, AuUniqueID group,
                          const AuUniqueID* values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie) {
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    AuBankRequest request = GameSyncRequest(type, groupType, group);
    const AURESULT built = SetRequestIds(request, values, count);
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const char* group,
                          const char** values, uint32_t count) {
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    // The group name is hashed on its own into groupId, while the value names become the request's
    // ids.
    AuBankRequest request = GameSyncRequest(type, groupType, GetIDFromString(group));
    const AURESULT built = SetRequestNames(request, values, count);
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const wchar_t* group,
                          const wchar_t** values, uint32_t count) {
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    AuBankRequest request = GameSyncRequest(type, groupType, GetIDFromString(group));
    const AURESULT built = SetRequestNames(request, values, count);
    return built != AU_Success ? built : QueueAndWait(request);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const char* group,
                          const char** values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie) {
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    AuBankRequest request = GameSyncRequest(type, groupType, GetIDFromString(group));
    const AURESULT built = SetRequestNames(request, values, count);
    // Group and value names are already hashed when this returns, so the game may release the
    // strings without waiting for the callback.
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

AURESULT PrepareGameSyncs(AuPreparationType type, AuGroupType groupType, const wchar_t* group,
                          const wchar_t** values, uint32_t count, AuBankCallbackFunc callback,
                          void* cookie) {
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    AuBankRequest request = GameSyncRequest(type, groupType, GetIDFromString(group));
    const AURESULT built = SetRequestNames(request, values, count);
    return built != AU_Success ? built : QueueWithCallback(request, callback, cookie);
}

// ---------------------------------------------------------------- [SECTION] Others

AURESULT ClearPreparedEvents() {
    AuBankRequest request;
    request.kind = AuBankRequest_ClearPreparedEvents;
    return QueueAndWait(request);
}

AURESULT ClearBanks() {
    if (g_pBankMgr == nullptr) return AU_Fail;
    const AURESULT cleared = ClearPreparedEvents();
    // The two steps are separate requests, each waited for in turn. A failure here leaves the
    // banks untouched, while a failure of the second step leaves the prepared events already
    // cleared.
    if (cleared != AU_Success) return cleared;
    AuBankRequest request;
    request.kind = AuBankRequest_ClearBanks;
    return QueueAndWait(request);
}

AURESULT SetBankLoadIOSettings(float throughput, uint8_t priority) {
    if (g_pBankMgr == nullptr) return AU_Fail;
    // Calls the manager directly instead of queuing a request, so it does not wait for the bank
    // thread. The values are not checked here; the manager's answer is returned as it is.
    return g_pBankMgr->SetBankLoadIOSettings(throughput, priority);
}

// Cookies are matched by pointer value alone, so calls that share a cookie are cancelled together.
// Without a manager there is nothing to cancel.
void CancelBankCallbackCookie(void* cookie) {
    if (g_pBankMgr != nullptr) g_pBankMgr->CancelCookie(cookie);
}

}  // namespace AU::SoundEngine
