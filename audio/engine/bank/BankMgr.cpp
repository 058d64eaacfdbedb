// The bank manager's life, its request queue and thread, and the work of
// each request.
//
// [SECTION] Life       Init, the thread, Term
// [SECTION] Queue      queuing, removal and the thread's loop
// [SECTION] Requests   load, unload, bank and event preparation, game syncs
// [SECTION] Release    handing a bank to the audio thread (command 26)
#include "audio/engine/bank/BankMgr.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "tov/Log/Log.h"

// Runs sound bank work away from the game's threads: callers queue requests, a single bank thread
// takes them in order, and each result goes back through a callback guarded by the cookie table.
// Loading and preparing share one record per bank, kept alive by two counts, users for loaded data
// and prepareCount for preparations. An unload travels further, as a command to the audio thread,
// which drops the bank's last hold when it handles it. The bank table, media table and queue have
// a lock each, and callbacks run with none of them held. Init must come before queuing, and Term
// stops the thread before it takes anything apart.
CAuBankMgr* g_pBankMgr = nullptr;

namespace {

// These hooks stay null until another part of the engine sets them. PrepareEvent and GameSyncs
// fail without theirs; a missing unprepare or release hook is simply skipped.
AuPrepareNodeFunc g_prepareNode = nullptr;
AuUnprepareNodeFunc g_unprepareNode = nullptr;
AuPrepareGameSyncFunc g_prepareGameSync = nullptr;
AuBankReleaseHook g_bankReleaseHook = nullptr;

// The unload message: the bank whose data the audio thread lets go.
struct AuReleaseBankMsg {
    // First in the struct, so the address of the head is also the address of the whole message.
    AuCommandMsg head;
    CAuBankRecord* bank;
};

void ExecuteReleaseBank(const AuCommandMsg* message) {
    AuReleaseBankMsg copy;
    std::memcpy(&copy, message, sizeof(copy));
    // Runs while the message still holds its user of the bank, so the payload is in place for
    // whatever the hook has to stop or detach.
    if (g_bankReleaseHook != nullptr) g_bankReleaseHook(copy.bank);
    if (g_pBankMgr != nullptr) g_pBankMgr->ReleaseBankUser(copy.bank);
}

// At termination nothing plays any more: the bank is let go all the same,
// so its record and its unload's caller are not left behind.
void DrainReleaseBank(const AuCommandMsg* message) {
    // Differs from ExecuteReleaseBank in leaving out the release hook.
    AuReleaseBankMsg copy;
    std::memcpy(&copy, message, sizeof(copy));
    if (g_pBankMgr != nullptr) g_pBankMgr->ReleaseBankUser(copy.bank);
}

// The unload callback ClearBanks uses: its cookie is the event that function waits on.
void SignalBankReleased(AuBankID, AURESULT, AuMemPoolId, void* cookie) {
    static_cast<AuEvent*>(cookie)->Set();
}

}  // namespace

void CAuBankMgr::SetNodePreparation(AuPrepareNodeFunc prepare, AuUnprepareNodeFunc unprepare) {
    g_prepareNode = prepare;
    g_unprepareNode = unprepare;
}

void CAuBankMgr::SetGameSyncPreparation(AuPrepareGameSyncFunc prepare) {
    g_prepareGameSync = prepare;
}

void CAuBankMgr::SetBankReleaseHook(AuBankReleaseHook hook) {
    g_bankReleaseHook = hook;
}

// Both ways a release command can end are registered: executed in normal running, drained at
// termination. Either one gives back the bank user.
void CAuBankMgr::RegisterCommandHandlers() {
    CAuAudioMgr::SetCommandHandler(AuCmd_ReleaseBankData, ExecuteReleaseBank, DrainReleaseBank);
}

// ---------------------------------------------------------------- [SECTION] Life

CAuBankMgr::~CAuBankMgr() {
    Term();
}

// If the reader or the node block fails, m_initialised stays false and requests are refused. If
// just the thread fails, it is already true, so Term still cleans up everything.
AURESULT CAuBankMgr::Init(const AuInitSettings& settings, const AuThreadProperties& bankThread) {
    m_bankPool = settings.bankPoolId == AU_INVALID_POOL_ID ? g_DefaultPoolId : settings.bankPoolId;
    m_numBanks = 0;
    AURESULT result = m_reader.Init();
    if (result != AU_Success) return result;
    m_nodeBlock = static_cast<RequestNode*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(RequestNode) * kInitialRequestNodes));
    if (m_nodeBlock == nullptr) return AU_InsufficientMemory;
    // The first requests use nodes from one block and need no allocation. fromBlock marks them,
    // since they can be freed only together with the block.
    for (uint32_t i = 0; i < kInitialRequestNodes; ++i) {
        RequestNode* node = new (&m_nodeBlock[i]) RequestNode{};
        node->fromBlock = true;
        node->next = m_freeNodes;
        m_freeNodes = node;
    }
    m_initialised = true;
    RegisterCommandHandlers();
    return StartThread(bankThread);
}

AURESULT CAuBankMgr::StartThread(const AuThreadProperties& properties) {
    if (m_thread != nullptr) return AU_Fail;
    m_stop = false;
    // The event outlives StopThread, so a restarted thread uses the same one; Term deletes it.
    if (m_requestEvent == nullptr) m_requestEvent = new AuEvent(false);
    AuCreateThread(ThreadProc, this, properties, &m_thread, "AU::BankManager");
    if (m_thread == nullptr) return AU_Fail;
    m_threadId = AuGetThreadId(m_thread);
    return AU_Success;
}

// Waits for the request in progress, then ends the thread; requests still queued stay there. It
// must not run on the bank thread, which would wait for itself.
void CAuBankMgr::StopThread() {
    if (m_thread == nullptr) return;
    // Set before the event, so that the woken thread sees it and leaves instead of looking for
    // work.
    m_stop = true;
    m_requestEvent->Set();
    AuWaitAndCloseThread(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
}

bool CAuBankMgr::IsBankThread() const {
    return m_thread != nullptr && AuGetCurrentThreadId() == m_threadId.load();
}

// Takes everything apart in order of dependence: thread, waiting requests, prepared events, banks,
// media, then the tables those steps used. It does nothing more if Init never completed or Term
// has already run.
void CAuBankMgr::Term() {
    StopThread();
    if (!m_initialised) return;
    // Requests that never ran: each caller hears that it failed, so nobody
    // waits for a bank thread that is gone.
    for (;;) {
        RequestNode* node = nullptr;
        {
            tov::ScopedLock guard(m_queueLock);
            node = m_queueHead;
            if (node == nullptr) break;
            m_queueHead = node->next;
            if (m_queueHead == nullptr) m_queueTail = nullptr;
            --m_queued;
        }
        // Copied because the node goes back before the callback runs. The callback is made without
        // the queue lock.
        AuBankRequest request = node->request;
        FreeRequestNode(node);
        // Kinds up to AuBankRequest_Unload report their bank id, the others 0.
        Callback(request, request.kind <= AuBankRequest_Unload ? request.bankId : 0, AU_Fail,
                 AU_INVALID_POOL_ID);
        FreeRequestIds(request);
    }
    // Events go first, since unpreparing them gives up preparations on banks that are still in the
    // table.
    ClearPreparedEvents();
    // Every bank the game prepared and did not unprepare, then the rest.
    for (;;) {
        // One bank per pass: UnprepareBankRecord takes m_bankLock itself and may free the record,
        // so the walk cannot go on from it and starts over. Clearing apiPrepareCount ensures that
        // a bank is not picked twice.
        CAuBankRecord* prepared = nullptr;
        {
            tov::ScopedLock guard(m_bankLock);
            for (uint32_t b = 0; b < kBankBuckets && prepared == nullptr; ++b) {
                for (CAuBankRecord* bank = m_banks[b]; bank != nullptr; bank = bank->next) {
                    if (bank->apiPrepareCount != 0) {
                        bank->apiPrepareCount = 0;
                        prepared = bank;
                        break;
                    }
                }
            }
        }
        if (prepared == nullptr) break;
        UnprepareBankRecord(prepared, true);
    }
    // What is left goes whatever its counts say: it is unlinked and stripped of its media under
    // the lock, then freed outside it.
    for (;;) {
        CAuBankRecord* bank = nullptr;
        {
            tov::ScopedLock guard(m_bankLock);
            for (uint32_t b = 0; b < kBankBuckets && bank == nullptr; ++b) bank = m_banks[b];
            if (bank == nullptr) break;
            RemoveBankLocked(bank);
            UnregisterMedia(bank);
            if ((bank->flags & CAuBankRecord::kMediaPrepared) != 0)
                UnprepareBankMedia(bank, bank->mediaCount);
        }
        FreeRecord(bank);
    }
    m_reader.Term();
    {
        tov::ScopedLock guard(m_mediaLock);
        // Entries can remain when a sound or a preparation did not return its reference. They are
        // freed without regard to the count.
        for (MediaEntry*& bucket : m_media) {
            while (bucket != nullptr) {
                MediaEntry* media = bucket;
                bucket = media->next;
                if (media->prepared != nullptr) AU::MemoryMgr::Falign(m_bankPool, media->prepared);
                media->sources.Term();
                AuDelete(g_DefaultPoolId, media);
            }
        }
        m_numMedia = 0;
    }
    {
        tov::ScopedLock guard(m_nameLock);
        for (NameEntry*& bucket : m_names) {
            while (bucket != nullptr) {
                NameEntry* entry = bucket;
                bucket = entry->next;
                AU::MemoryMgr::Free(g_DefaultPoolId, entry->name);
                AuDelete(g_DefaultPoolId, entry);
            }
        }
    }
    // Kept until here because the callbacks made above pass through it.
    m_cookies.Term();
    {
        tov::ScopedLock guard(m_queueLock);
        while (m_freeNodes != nullptr) {
            RequestNode* node = m_freeNodes;
            m_freeNodes = node->next;
            // Nodes of the block are skipped; they go with the block below.
            if (!node->fromBlock) AuDelete(g_DefaultPoolId, node);
        }
        AU::MemoryMgr::Free(g_DefaultPoolId, m_nodeBlock);
        m_nodeBlock = nullptr;
    }
    delete m_requestEvent;
    m_requestEvent = nullptr;
    m_initialised = false;
}

// ---------------------------------------------------------------- [SECTION] Queue

AURESULT CAuBankMgr::QueueRequest(const AuBankRequest& request) {
    tov::ScopedLock guard(m_queueLock);
    if (!m_initialised) return AU_Fail;
    if (request.callback != nullptr) {
        // The cookie is counted from now on, so that it can be cancelled while the request waits.
        AURESULT result = m_cookies.AddRef(request.cookie);
        if (result != AU_Success) return result;
    }
    RequestNode* node = m_freeNodes;
    if (node != nullptr) {
        m_freeNodes = node->next;
    } else {
        // The free list is empty: this node comes from the pool and is deleted after use, so the
        // list does not grow past the first block.
        node = AuNew<RequestNode>(g_DefaultPoolId);
        if (node == nullptr) {
            if (request.callback != nullptr) m_cookies.Release(request.cookie);
            return AU_Fail;
        }
        node->fromBlock = false;
    }
    node->request = request;
    node->next = nullptr;
    if (m_queueTail != nullptr)
        m_queueTail->next = node;
    else
        m_queueHead = node;
    m_queueTail = node;
    ++m_queued;
    // Signalled after the node is linked, so the woken thread finds it.
    if (m_requestEvent != nullptr) m_requestEvent->Set();
    return AU_Success;
}

void CAuBankMgr::FreeRequestNode(RequestNode* node) {
    if (node->fromBlock) {
        tov::ScopedLock guard(m_queueLock);
        node->next = m_freeNodes;
        m_freeNodes = node;
    } else {
        AuDelete(g_DefaultPoolId, node);
    }
}

// A single id is kept inside the request as singleId, so there is an array to free only for counts
// above 1. The pointer is cleared so that a second call frees nothing.
void CAuBankMgr::FreeRequestIds(AuBankRequest& request) {
    if (request.count > 1 && request.ids != nullptr)
        AU::MemoryMgr::Free(g_DefaultPoolId, request.ids);
    request.ids = nullptr;
}

// Drops waiting loads and unloads of one bank without running them. Their callbacks are not
// called, only their cookies released. A request the thread has already taken is not affected.
void CAuBankMgr::RemoveQueuedRequests(AuBankID bankId) {
    tov::ScopedLock guard(m_queueLock);
    RequestNode* previous = nullptr;
    RequestNode* node = m_queueHead;
    while (node != nullptr) {
        // Read before the node is freed or put on the free list, which reuses next.
        RequestNode* next = node->next;
        const AuBankRequest& request = node->request;
        if ((request.kind == AuBankRequest_Load || request.kind == AuBankRequest_Unload) &&
            request.bankId == bankId) {
            if (previous != nullptr)
                previous->next = next;
            else
                m_queueHead = next;
            // If the last node goes, the one before it becomes the tail, or null when the queue is
            // now empty; a stale tail would send the next request into a freed node.
            if (m_queueTail == node) m_queueTail = previous;
            --m_queued;
            if (request.callback != nullptr) m_cookies.Release(request.cookie);
            FreeRequestNode(node);
        } else {
            previous = node;
        }
        node = next;
    }
}

void CAuBankMgr::CancelCookie(void* cookie) {
    m_cookies.Cancel(cookie);
}

AURESULT CAuBankMgr::SetBankLoadIOSettings(float throughput, uint8_t priority) {
    return m_reader.SetIOSettings(throughput, priority);
}

uint32_t CAuBankMgr::NumQueuedRequests() {
    tov::ScopedLock guard(m_queueLock);
    return m_queued;
}

// One wake may stand for several requests, which is why ExecuteRequests empties the queue before
// the next wait.
uint32_t CAuBankMgr::ThreadProc(void* parameter) {
    auto* manager = static_cast<CAuBankMgr*>(parameter);
    for (;;) {
        manager->m_requestEvent->Wait();
        if (manager->m_stop) break;
        manager->ExecuteRequests();
    }
    return 0;
}

void CAuBankMgr::ExecuteRequests() {
    for (;;) {
        AuBankRequest request;
        {
            tov::ScopedLock guard(m_queueLock);
            RequestNode* node = m_queueHead;
            // A stop also ends the loop with requests left; Term reports those as failed.
            if (node == nullptr || m_stop) return;
            m_queueHead = node->next;
            if (m_queueHead == nullptr) m_queueTail = nullptr;
            --m_queued;
            // The request is copied and its node returned under the lock, but it runs without it,
            // so callers can queue more during a long load.
            request = node->request;
            FreeRequestNode(node);
        }
        ExecuteRequest(request);
    }
}

// ---------------------------------------------------------------- [SECTION] Requests

void CAuBankMgr::Callback(const AuBankRequest& request, AuBankID bankId, AURESULT result,
                          AuMemPoolId poolId) {
    m_cookies.DoCallback(request.callback, bankId, result, poolId, request.cookie);
}

// Runs one request, then frees its ids. Load and Unload make their own callbacks, because an
// unload's comes later, once the bank's data is gone; for the other kinds it is made here.
AURESULT CAuBankMgr::ExecuteRequest(const AuBankRequest& request) {
    AuBankRequest owned = request;
    AURESULT result = AU_Success;
    // The callback can name one id: for a request with several events it gets 0.
    const AuUniqueID single = request.count == 1 ? request.singleId : 0;
    switch (request.kind) {
        case AuBankRequest_Load:
            result = Load(request);
            break;
        case AuBankRequest_Unload:
            result = Unload(request);
            break;
        case AuBankRequest_PrepareEvents:
            result = PrepareEvents(request);
            Callback(request, single, result, AU_INVALID_POOL_ID);
            break;
        case AuBankRequest_UnprepareEvents:
            result = UnprepareEvents(request);
            Callback(request, single, result, AU_INVALID_POOL_ID);
            break;
        case AuBankRequest_GameSyncs:
            result = GameSyncs(request);
            Callback(request, 0, result, AU_INVALID_POOL_ID);
            break;
        case AuBankRequest_ClearPreparedEvents:
            result = ClearPreparedEvents();
            Callback(request, 0, result, AU_INVALID_POOL_ID);
            break;
        case AuBankRequest_PrepareBank: {
            const AuBankLoadMode mode = request.content == AuBankContent_All
                                            ? AuBankLoad_PrepareAll
                                            : AuBankLoad_PrepareStructure;
            result = PrepareBankInternal(request, request.bankId, mode, true);
            // A bank that is already loaded is no error worth logging, though the caller still
            // gets that result.
            if (result != AU_Success && result != AU_BankAlreadyLoaded) {
                TOV_LOG(tov::kLogErr1, "sound bank %u could not be prepared (%d)", request.bankId,
                        static_cast<int>(result));
            }
            Callback(request, request.bankId, result, AU_INVALID_POOL_ID);
            break;
        }
        case AuBankRequest_UnprepareBank: {
            CAuBankRecord* bank = nullptr;
            {
                tov::ScopedLock guard(m_bankLock);
                bank = FindBankLocked(request.bankId);
                if (bank != nullptr && bank->apiPrepareCount > 0) --bank->apiPrepareCount;
            }
            if (bank != nullptr) UnprepareBankRecord(bank, false);
            // Unpreparing an unknown bank reports success.
            Callback(request, request.bankId, AU_Success, AU_INVALID_POOL_ID);
            break;
        }
        case AuBankRequest_ClearBanks:
            result = ClearBanks();
            Callback(request, 0, result, AU_INVALID_POOL_ID);
            break;
    }
    // After the callback, as the ids are read while the request runs. owned shares the array with
    // request, which must not be used for ids from here on.
    FreeRequestIds(owned);
    return result;
}

// Loads a bank and reports the outcome through the callback. bank stays null if the load failed
// before there was a record to clean up.
AURESULT CAuBankMgr::Load(const AuBankRequest& request) {
    CAuBankRecord* bank = nullptr;
    AURESULT result = LoadBankChunks(request, AuBankLoad_Normal, false, bank);
    if (result == AU_BankAlreadyLoaded) {
        Callback(request, request.bankId, AU_BankAlreadyLoaded, request.poolId);
        // The callback hears AU_BankAlreadyLoaded while the function itself returns success.
        return AU_Success;
    }
    if (result == AU_Success) {
        {
            tov::ScopedLock guard(m_bankLock);
            // Flag and table change under one lock, so others see the bank as loaded only when it
            // is complete. For a bank that was prepared before, the insert changes nothing.
            bank->flags |= CAuBankRecord::kLoaded;
            InsertBankLocked(bank);
        }
        Callback(request, request.bankId, AU_Success, request.poolId);
        return AU_Success;
    }
    TOV_LOG(tov::kLogErr1, "sound bank %u refused (%d)", request.bankId, static_cast<int>(result));
    if (bank != nullptr) {
        bool fresh = false;
        {
            tov::ScopedLock guard(m_bankLock);
            // A record found in the table was there before this load, so it belongs to a
            // preparation.
            fresh = FindBankLocked(bank->bankId) != bank;
        }
        // A new record goes with its objects; a prepared one keeps what its
        // preparation brought and loses the user this load added.
        if (fresh) ReleaseObjects(bank);
        // No unload callback: the failure is reported once, below. The record may be gone after
        // this, so the report uses the request's id.
        ReleaseBankUser(bank, false);
    }
    Callback(request, request.bankId, result, request.poolId);
    return result;
}

// Returns once the unload is under way. The callback is stored in the record and fires when the
// last user lets go, which can be much later if a sound still plays from the bank.
AURESULT CAuBankMgr::Unload(const AuBankRequest& request) {
    CAuBankRecord* bank = nullptr;
    {
        tov::ScopedLock guard(m_bankLock);
        bank = FindBankLocked(request.bankId);
        // The unloading flag keeps a second unload from replacing the first one's callback.
        if (bank != nullptr && (bank->flags & CAuBankRecord::kLoaded) != 0 &&
            (bank->flags & CAuBankRecord::kUnloading) == 0) {
            // Out of the table at once, so a new load of the bank makes a
            // new record; one that is still prepared comes back when the
            // audio thread has let it go.
            RemoveBankLocked(bank);
            bank->flags |= CAuBankRecord::kUnloading;
            bank->unloadCallback = request.callback;
            bank->unloadCookie = request.cookie;
        } else {
            // Unknown, or only prepared: nothing is loaded to unload, and a
            // prepared bank keeps its record.
            bank = nullptr;
        }
    }
    if (bank == nullptr) {
        Callback(request, request.bankId, AU_Success, request.poolId);
        return AU_Success;
    }
    // The objects go now, on this thread; the payload follows when the audio thread has handled
    // the message.
    ReleaseObjects(bank);
    PostBankRelease(bank);
    return AU_Success;
}

// Hands the bank user held by the load to the audio thread. Once the message is queued,
// ExecuteReleaseBank or DrainReleaseBank returns that user; if it cannot be queued, it is returned
// here and the unload callback may run before this function ends.
void CAuBankMgr::PostBankRelease(CAuBankRecord* bank) {
    CAuAudioMgr* audio = g_pAudioMgr;
    if (audio != nullptr && audio->Thread().IsRunning()) {
        AuReleaseBankMsg message{};
        message.head.type = AuCmd_ReleaseBankData;
        message.bank = bank;
        if (audio->Enqueue(&message.head, sizeof(message)) == AU_Success) {
            // Wakes the audio side so that the command does not wait for the next regular render
            // call.
            audio->RenderAudio();
            return;
        }
    }
    // No audio thread plays anything from the bank: it is let go here.
    ReleaseBankUser(bank);
}

// Adds one preparation to a bank, loading what is missing. prepareCount counts all preparations
// and apiPrepareCount those the game asked for: two by the game and one through an event give 3
// and 2. Term uses the second to find what the game left prepared.
AURESULT CAuBankMgr::PrepareBankInternal(const AuBankRequest& request, AuBankID bankId,
                                         AuBankLoadMode mode, bool byApi) {
    {
        tov::ScopedLock guard(m_bankLock);
        if (CAuBankRecord* bank = FindBankLocked(bankId)) {
            bank->prepareCount.fetch_add(1);
            if (byApi) ++bank->apiPrepareCount;
            // The structure is there with the record, so a structure preparation ends here, as
            // does a full one whose media is already prepared.
            if (mode == AuBankLoad_PrepareStructure ||
                (bank->flags & CAuBankRecord::kMediaPrepared) != 0) {
                return AU_Success;
            }
            // The structure exists and just the media is missing, so the load is narrowed to that.
            mode = AuBankLoad_PrepareMedia;
        }
    }
    AuBankRequest load = request;
    // The id can differ from the request's: an event's actions name their own banks. The source is
    // set to by-id, since the request's own data would belong to something else.
    load.bankId = bankId;
    load.source = AuBankSource_ById;
    CAuBankRecord* bank = nullptr;
    AURESULT result = LoadBankChunks(load, mode, byApi, bank);
    if (result == AU_Success) {
        tov::ScopedLock guard(m_bankLock);
        InsertBankLocked(bank);
        return AU_Success;
    }
    if (result == AU_BankAlreadyLoaded || bank == nullptr) return result;
    {
        tov::ScopedLock guard(m_bankLock);
        // UnprepareBankRecord lowers prepareCount alone, so the game's share is taken back here.
        if (byApi && bank->apiPrepareCount > 0) --bank->apiPrepareCount;
    }
    UnprepareBankRecord(bank, false);
    return result;
}

// Takes off one preparation, or all of them if forced. At zero the prepared media goes, and the
// record too unless it is still loaded. The caller must not use the bank afterwards.
void CAuBankMgr::UnprepareBankRecord(CAuBankRecord* bank, bool forced) {
    {
        tov::ScopedLock guard(m_bankLock);
        if (forced)
            bank->prepareCount = 0;
        else if (bank->prepareCount.load() > 0)
            bank->prepareCount.fetch_sub(1);
        if (bank->prepareCount.load() > 0) return;
        if ((bank->flags & CAuBankRecord::kMediaPrepared) != 0) {
            UnprepareBankMedia(bank, bank->mediaCount);
            // Cleared with the references dropped, so that ReleaseBankUser or Term does not drop
            // them a second time.
            bank->flags &= ~CAuBankRecord::kMediaPrepared;
        }
        // Loaded data still has users; ReleaseBankUser frees the record with the last of them.
        // Both functions decide under m_bankLock, so only one of them does it.
        if (bank->users.load() > 0) return;
        RemoveBankLocked(bank);
    }
    FreeRecord(bank);
}

// All or nothing: if the third of three events fails, the second and then the first are unprepared
// again, and the failure is returned.
AURESULT CAuBankMgr::PrepareEvents(const AuBankRequest& request) {
    const AuUniqueID* ids = request.Ids();
    for (uint32_t i = 0; i < request.count; ++i) {
        AURESULT result = PrepareEvent(request, ids[i]);
        if (result == AU_Success) continue;
        // What this request prepared is undone, last first.
        for (uint32_t undo = i; undo-- > 0;) {
            if (CAuIndexedObject* event = g_pIndex->GetPtrAndAddRef(AuIdxEvent, ids[undo])) {
                if (auto* preparable = dynamic_cast<IAuPreparableEvent*>(event))
                    UnprepareEvent(event, preparable, false);
                // Returns the reference of this lookup; the one held by the preparation is
                // released inside UnprepareEvent.
                event->Release();
            }
        }
        return result;
    }
    return AU_Success;
}

// Prepares the bank and the node behind each play action of an event. Repeated preparation just
// raises the event's count, so the work is done once and undone once, when the count returns to 0.
AURESULT CAuBankMgr::PrepareEvent(const AuBankRequest& request, AuUniqueID eventId) {
    CAuIndexedObject* event = g_pIndex->GetPtrAndAddRef(AuIdxEvent, eventId);
    if (event == nullptr) return AU_IDNotFound;
    auto* preparable = dynamic_cast<IAuPreparableEvent*>(event);
    if (preparable == nullptr) {
        event->Release();
        return AU_Fail;
    }
    if (preparable->PreparedCount() > 0) {
        ++preparable->PreparedCount();
        // Only the first preparation keeps a reference to the event, so this lookup's goes back.
        event->Release();
        return AU_Success;
    }
    // Undoes one finished action in reverse: first the node, then the bank's preparation. The bank
    // is looked up anew by id, since no pointer to it was kept.
    auto undoAction = [this, preparable](uint32_t index) {
        AuBankID bankId = 0;
        AuUniqueID node = 0;
        preparable->GetPlayAction(index, bankId, node);
        if (g_unprepareNode != nullptr) g_unprepareNode(node);
        CAuBankRecord* bank = nullptr;
        {
            tov::ScopedLock guard(m_bankLock);
            bank = FindBankLocked(bankId);
        }
        if (bank != nullptr) UnprepareBankRecord(bank, false);
    };
    const uint32_t actions = preparable->NumPlayActions();
    for (uint32_t i = 0; i < actions; ++i) {
        AuBankID bankId = 0;
        AuUniqueID node = 0;
        preparable->GetPlayAction(i, bankId, node);
        AURESULT result = PrepareBankInternal(request, bankId, AuBankLoad_PrepareStructure, false);
        if (result == AU_Success) {
            result = g_prepareNode != nullptr ? g_prepareNode(node) : AU_Fail;
            // The bank of action i was prepared but its node was not. That half is undone here,
            // because the loop below covers just the actions before i.
            if (result != AU_Success) {
                CAuBankRecord* bank = nullptr;
                {
                    tov::ScopedLock guard(m_bankLock);
                    bank = FindBankLocked(bankId);
                }
                if (bank != nullptr) UnprepareBankRecord(bank, false);
            }
        }
        if (result != AU_Success) {
            for (uint32_t undo = i; undo-- > 0;) undoAction(undo);
            event->Release();
            return result;
        }
    }
    // The event stays while it is prepared: the lookup's reference is kept.
    preparable->PreparedCount() = 1;
    return AU_Success;
}

// The counterpart of PrepareEvent. The caller needs its own reference to the event, because the
// release at the end may otherwise destroy it while it is in use.
void CAuBankMgr::UnprepareEvent(CAuIndexedObject* event, IAuPreparableEvent* preparable, bool all) {
    uint32_t& count = preparable->PreparedCount();
    if (count == 0) return;
    // From 3 a normal call goes to 2 and stops there; with all set, the count goes straight to 0
    // and the actions are undone at once.
    count = all ? 0 : count - 1;
    if (count != 0) return;
    for (uint32_t i = 0; i < preparable->NumPlayActions(); ++i) {
        AuBankID bankId = 0;
        AuUniqueID node = 0;
        preparable->GetPlayAction(i, bankId, node);
        if (g_unprepareNode != nullptr) g_unprepareNode(node);
        CAuBankRecord* bank = nullptr;
        {
            tov::ScopedLock guard(m_bankLock);
            bank = FindBankLocked(bankId);
        }
        if (bank != nullptr) UnprepareBankRecord(bank, false);
    }
    event->Release();  // the reference held while prepared
}

AURESULT CAuBankMgr::UnprepareEvents(const AuBankRequest& request) {
    const AuUniqueID* ids = request.Ids();
    for (uint32_t i = 0; i < request.count; ++i) {
        CAuIndexedObject* event = g_pIndex->GetPtrAndAddRef(AuIdxEvent, ids[i]);
        // Stops at the first unknown id. The events before it stay unprepared and those after it
        // are not touched.
        if (event == nullptr) return AU_IDNotFound;
        if (auto* preparable = dynamic_cast<IAuPreparableEvent*>(event))
            UnprepareEvent(event, preparable, false);
        event->Release();
    }
    return AU_Success;
}

AURESULT CAuBankMgr::ClearPreparedEvents() {
    if (g_pIndex == nullptr) return AU_Success;
    // m_bankLock is taken inside the global lock here. Code holding m_bankLock therefore has to
    // leave it before it takes the global one, or two threads could block each other.
    tov::ScopedLock global(AuGlobalLock());
    AuArray<CAuIndexedObject*> events;
    events.SetPool(g_DefaultPoolId);
    if (!g_pIndex->Collect(AuIdxEvent, events)) return AU_InsufficientMemory;
    for (CAuIndexedObject* event : events) {
        if (auto* preparable = dynamic_cast<IAuPreparableEvent*>(event))
            UnprepareEvent(event, preparable, true);
    }
    // Collect's references are given back last, so no event disappears while the list is still
    // being worked through.
    for (CAuIndexedObject* event : events) event->Release();
    return AU_Success;
}

// Prepares or unprepares a list of values of one group. A failed prepare takes back the values
// before it, last first; a failed unprepare is passed over, and the rest are still tried.
AURESULT CAuBankMgr::GameSyncs(const AuBankRequest& request) {
    // Without a state manager there is nothing that could take the values.
    if (g_prepareGameSync == nullptr) return AU_Fail;
    const AuUniqueID* values = request.Ids();
    for (uint32_t i = 0; i < request.count; ++i) {
        AURESULT result =
            g_prepareGameSync(request.groupType, request.groupId, values[i], request.prepare);
        if (result != AU_Success && request.prepare) {
            for (uint32_t undo = i; undo-- > 0;)
                g_prepareGameSync(request.groupType, request.groupId, values[undo], false);
            return result;
        }
    }
    return AU_Success;
}

// Unloads the loaded banks one by one and waits for each, where Unload returns early. Banks that
// are only prepared are left alone.
AURESULT CAuBankMgr::ClearBanks() {
    AuArray<CAuBankRecord*> loaded;
    loaded.SetPool(g_DefaultPoolId);
    {
        tov::ScopedLock guard(m_bankLock);
        // Room for the whole table, so that AddLast has no need to allocate, and cannot fail,
        // inside the walk.
        if (!loaded.Reserve(m_numBanks)) return AU_InsufficientMemory;
        for (CAuBankRecord* bucket : m_banks) {
            for (CAuBankRecord* bank = bucket; bank != nullptr; bank = bank->next) {
                if ((bank->flags & CAuBankRecord::kLoaded) != 0 &&
                    (bank->flags & CAuBankRecord::kUnloading) == 0)
                    *loaded.AddLast() = bank;
            }
        }
        // A pass of its own: removing a bank clears its next pointer and would cut short the walk
        // above.
        for (CAuBankRecord* bank : loaded) RemoveBankLocked(bank);
    }
    for (uint32_t i = loaded.Length(); i-- > 0;) {
        CAuBankRecord* bank = loaded[i];
        // The event lives on this stack, so the loop must not move on before the callback has used
        // it; the wait below sees to that.
        AuEvent released(false);
        if (m_cookies.AddRef(&released) != AU_Success) continue;
        ReleaseObjects(bank);
        {
            tov::ScopedLock guard(m_bankLock);
            // From here GetMedia gives the bank no new users, so the wait ends when the present
            // ones are done.
            bank->flags |= CAuBankRecord::kUnloading;
            bank->unloadCallback = SignalBankReleased;
            bank->unloadCookie = &released;
        }
        PostBankRelease(bank);
        // If there is no audio thread, PostBankRelease has released the bank itself and the event
        // may already be set.
        released.Wait();
    }
    loaded.Term();
    return AU_Success;
}
