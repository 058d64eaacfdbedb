// The bank manager: loads, unloads and prepares sound banks on its own
// thread, "AU::BankManager", so that neither the game thread nor the audio
// thread waits for file input. It owns the table of known banks, the file
// names of banks by id, and the media table through which sounds find their
// in-memory media (inside a loaded bank's payload, or as a prepared copy).
//
// Road of a load: a bank call of the game (BankCalls.h) queues a request ->
// the bank thread takes it, reads the bank's chunks (BankChunks.cpp) through
// the bank reader, creates the objects of its items under the engine's global
// lock and registers its media -> the request's callback reports the result
// through the cookie table. An unload drops the bank's objects and hands the
// bank to the audio thread (command 26), which stops what plays from it and
// gives it back; the bank's memory goes when its last user lets it go.
//
// Thread safety: QueueRequest, RemoveQueuedRequests, CancelCookie and
// SetBankFileName on any game thread; requests run on the bank thread; the
// media calls and ReleaseBankUser on the audio thread or the bank thread.
// Locks: the queue lock (the queue), the name lock (file names), the bank
// lock (the bank table and record flags), the media lock (the media table);
// the bank lock is taken before the media lock, and the engine's global lock
// is never taken while the bank lock is held.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankStreamReader.h"
#include "audio/engine/bank/CookieTable.h"
#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/ObjectIndex.h"
#include "tov/Threads/CriticalSection.h"

struct AuCurvePoint;
struct AuInitSettings;
class AuBankChunkCursor;

// What PrepareBank brings in: the structure alone, or its media too.
enum AuBankContent : uint32_t {
    AuBankContent_StructureOnly = 0,
    AuBankContent_All = 1,
};

enum AuBankRequestKind : uint32_t {
    AuBankRequest_Load = 0,
    AuBankRequest_Unload = 1,
    AuBankRequest_PrepareEvents = 2,
    AuBankRequest_UnprepareEvents = 3,
    AuBankRequest_GameSyncs = 4,
    AuBankRequest_ClearPreparedEvents = 5,
    AuBankRequest_PrepareBank = 6,
    AuBankRequest_UnprepareBank = 7,
    AuBankRequest_ClearBanks = 8,
};

enum AuBankSource : uint32_t {
    AuBankSource_ByName = 0,
    AuBankSource_Memory = 1,
    AuBankSource_ById = 2,
};

enum AuBankLoadMode : uint32_t {
    AuBankLoad_Normal = 0,            // structure, and media used in place
    AuBankLoad_PrepareAll = 1,        // structure, media copied into the media table
    AuBankLoad_PrepareStructure = 2,  // structure only
    AuBankLoad_PrepareMedia = 3,      // the media of a bank whose structure is prepared
};

// One request of the bank thread; copied into the queue.
struct AuBankRequest {
    AuBankRequestKind kind = AuBankRequest_Load;
    AuBankCallbackFunc callback = nullptr;       // may be null
    void* cookie = nullptr;                      // handed back to the callback
    AuBankSource source = AuBankSource_ById;     // loads
    AuBankID bankId = 0;                         // loads, unloads, bank preparation
    AuMemPoolId poolId = AU_INVALID_POOL_ID;     // loads: -1 gives the payload a pool of its own
    AuBankContent content = AuBankContent_All;   // bank preparation
    uint32_t count = 0;                          // events or game-sync values
    AuUniqueID singleId = 0;                     // the id when count is 1
    AuUniqueID* ids = nullptr;                   // count > 1: a default-pool array the request owns
    AuGroupType groupType = AuGroupType_Switch;  // game syncs
    AuUniqueID groupId = 0;                      // game syncs
    bool prepare = true;                         // game syncs: false undoes a preparation
    const void* image = nullptr;                 // memory loads: 16-byte aligned
    uint32_t imageSize = 0;                      // memory loads

    const AuUniqueID* Ids() const { return count == 1 ? &singleId : ids; }
};

class CAuBankRecord;

// One place a media can be read from: a loaded bank's payload.
struct AuMediaSource {
    CAuBankRecord* bank;
    const uint8_t* data;
    uint32_t size;
};

// One bank the manager knows: loaded, prepared, or both.
class CAuBankRecord {
public:
    enum Flags : uint32_t {
        kLoaded = 1,
        kIndexOwned = 2,     // mediaIndex is a default-pool copy
        kMediaPrepared = 4,  // the media were copied into the media table
        kUnloading = 8,
        kPayloadIsBlock = 16,  // the payload is the block of a fixed-block pool
    };

    AuBankID bankId = 0;
    CAuBankRecord* next = nullptr;  // bank table bucket; bank lock
    uint8_t* data = nullptr;        // the DATA payload, in a pool or the image
    uint32_t dataSize = 0;
    AuMemPoolId dataPool = AU_INVALID_POOL_ID;     // the payload's pool; -1 inside the image
    bool ownsPool = false;                         // the manager made dataPool for this bank
    AuMemPoolId requestPool = AU_INVALID_POOL_ID;  // the pool the load asked for
    uint32_t mediaRegistered = 0;                  // index entries registered as sources
    uint32_t mediaCount = 0;
    const uint8_t* mediaIndex = nullptr;          // mediaCount entries of 12 bytes, maybe unaligned
    AuBankCallbackFunc unloadCallback = nullptr;  // fired when the record is freed
    void* unloadCookie = nullptr;
    AuArray<CAuIndexedObject*> objects;    // the bank's items, one reference each
    std::atomic<int32_t> users{0};         // 1 while loaded, + 1 per sound reading its media
    std::atomic<int32_t> prepareCount{0};  // preparations, by the game and by events
    uint32_t apiPrepareCount = 0;          // preparations made by PrepareBank
    uint32_t flags = 0;                    // Flags; bank lock

    // The n-th media index entry (n < mediaCount).
    AuMediaIndexEntry MediaEntryAt(uint32_t index) const;
};

// How the loader makes and reads the objects of one item type. Each kind of
// sound object installs its reader before banks load.
struct AuBankItemReader {
    AuIndexTable table;
    // A new object with one reference (the bank's), already in the index;
    // null when it cannot be made.
    CAuIndexedObject* (*create)(AuUniqueID id);
    // Reads the whole item body (its id first); `existing` is set when an
    // earlier bank made the object.
    AURESULT (*read)(CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool existing);
    // Whether an object an earlier bank made reads this item again; null: never.
    bool (*readAgain)(CAuIndexedObject* object, const uint8_t* body, uint32_t size);
    // The object is made outside the engine's global lock (events).
    bool createOutsideGlobalLock;
    // Used instead of `create` when the class depends on the body (actions);
    // the same promise, and null for an item that names no class.
    CAuIndexedObject* (*createFromBody)(const uint8_t* body, uint32_t size) = nullptr;
};

// Receivers of what banks define beside their items; called on the bank
// thread under the engine's global lock. Any may be null: the definitions
// are then read and dropped.
struct AuBankDefinitionHandlers {
    // AU_Fail when the group cannot be made.
    AURESULT (*addStateGroup)(AuUniqueID group, uint32_t defaultTimeMs);
    void (*addStateTransition)(AuUniqueID group, AuUniqueID from, AuUniqueID to, uint32_t timeMs);
    // The points are the caller's; the receiver copies what it keeps.
    AURESULT(*bindSwitchToParameter)
    (AuUniqueID switchGroup, AuUniqueID parameter, const AuCurvePoint* points, uint32_t count);
    void (*setParameterDefault)(AuUniqueID parameter, float value);
    void (*setObstructionCurve)(uint32_t which, bool enabled, uint32_t scaling,
                                const AuCurvePoint* points, uint32_t count);
};

// What event preparation needs of an event object: the event class
// implements it beside CAuIndexedObject.
class IAuPreparableEvent {
public:
    // Preparations of the event; the bank thread alone changes it.
    virtual uint32_t& PreparedCount() = 0;
    virtual uint32_t NumPlayActions() const = 0;
    // The bank and the target node of the n-th play action in chain order.
    virtual void GetPlayAction(uint32_t index, AuBankID& bankId, AuUniqueID& node) const = 0;

protected:
    ~IAuPreparableEvent() = default;
};

// Nodes prepare and release their media by id (AU_Fail for an unknown node).
using AuPrepareNodeFunc = AURESULT (*)(AuUniqueID node);
using AuUnprepareNodeFunc = void (*)(AuUniqueID node);
// The state manager prepares (or releases) one switch or state value.
using AuPrepareGameSyncFunc = AURESULT (*)(AuGroupType type, AuUniqueID group, AuUniqueID value,
                                           bool prepare);
// The audio thread, before a bank's data goes: stops what plays from it.
using AuBankReleaseHook = void (*)(CAuBankRecord* bank);

// Where the media a source description names lives.
struct AuMediaLocation {
    AuUniqueID mediaId = 0;
    uint32_t fileId = 0;     // the bank or file holding the media
    uint32_t offset = 0;     // in that file
    uint32_t size = 0;       // bytes kept in memory; 0: nothing to prepare
    uint32_t pluginKey = 0;  // the source's plug-in key
    uint8_t flags = 0;       // bit 0 goes to the file opening
};

class CAuBankMgr {
public:
    static constexpr uint32_t kBankBuckets = 31;
    static constexpr uint32_t kMediaBuckets = 193;
    static constexpr uint32_t kInitialRequestNodes = 10;
    static constexpr uint32_t kReleaseBatch = 255;

    CAuBankMgr() = default;
    ~CAuBankMgr();
    CAuBankMgr(const CAuBankMgr&) = delete;
    CAuBankMgr& operator=(const CAuBankMgr&) = delete;

    // Game thread, at the engine's start: the bank pool, the tables, the
    // reader, the request nodes, then the thread.
    AURESULT Init(const AuInitSettings& settings, const AuThreadProperties& bankThread);
    AURESULT StartThread(const AuThreadProperties& properties);
    void StopThread();
    // After StopThread: drops what is queued (a synchronous caller still
    // waiting is answered AU_Fail), releases every bank and the tables.
    void Term();

    // Any game thread. AU_Success when queued; AU_Fail (or the cookie
    // table's answer) when it was not, and then nothing of it stays.
    AURESULT QueueRequest(const AuBankRequest& request);
    // Drops every queued load or unload of the bank without its callback.
    void RemoveQueuedRequests(AuBankID bankId);
    void CancelCookie(void* cookie);
    AURESULT SetBankLoadIOSettings(float throughput, uint8_t priority);

    // The file of a bank: `name` without extension; ".bnk" is appended. An id
    // keeps the first name it was given. False when it cannot be stored.
    bool SetBankFileName(AuBankID bankId, const char* name);
    // False when the bank has no name or it does not fit.
    bool GetBankFileName(AuBankID bankId, char* name, uint32_t capacity);

    // Runs one request as the bank thread does; answers its result after the
    // callback. Tests and the bank thread call it.
    AURESULT ExecuteRequest(const AuBankRequest& request);
    // Reads a bank in one of the load modes. The record (new, or the one
    // already prepared) comes back in every case but AU_BankAlreadyLoaded.
    AURESULT LoadBankChunks(const AuBankRequest& request, AuBankLoadMode mode, bool byApi,
                            CAuBankRecord*& record);

    // Media of sounds. GetMedia adds a reference to the media and, when it
    // comes from a bank, a user to the bank, which the caller drops with
    // ReleaseBankUser after ReleaseMedia. Null when nothing holds it.
    const uint8_t* GetMedia(AuUniqueID mediaId, uint32_t& size, CAuBankRecord*& bank);
    void ReleaseMedia(AuUniqueID mediaId);
    AURESULT PrepareMedia(const AuMediaLocation& location);
    void UnprepareMedia(AuUniqueID mediaId);
    // Drops one user; the last frees the payload and unregisters the media,
    // and frees the record unless it is still prepared.
    void ReleaseBankUser(CAuBankRecord* bank, bool fireUnloadCallback = true);
    // The music item readers keep their objects with the bank.
    void AddToObjectList(CAuBankRecord* bank, CAuIndexedObject* object);

    // Under the bank lock; for queries and tests.
    bool IsBankLoaded(AuBankID bankId);
    bool IsBankKnown(AuBankID bankId);
    uint32_t NumBanks();
    uint32_t NumObjects(AuBankID bankId);
    // The references and sources of one media entry; false when absent.
    bool GetMediaInfo(AuUniqueID mediaId, uint32_t& references, uint32_t& sources, bool& prepared);
    uint32_t NumMediaEntries();
    uint32_t NumQueuedRequests();

    bool IsBankThread() const;
    // The motion-data flag of the bank being read (bank thread).
    bool LoadingBankHasMotion() const { return m_motionData; }
    void SetFirstBusLoaded(bool loaded) { m_firstBusLoaded = loaded; }

    // Installed by the other parts of the engine before banks load.
    static void SetItemReader(uint8_t itemType, const AuBankItemReader* reader);
    // Reads one item of `bank` with `reader` as the installed readers do;
    // for a bank-item hook that keeps readers of its own. Bank thread.
    AURESULT ReadItemWith(const AuBankItemReader& reader, uint8_t type, const uint8_t* body,
                          uint32_t size, CAuBankRecord* bank);
    static void SetDefinitionHandlers(const AuBankDefinitionHandlers* handlers);
    static void SetNodePreparation(AuPrepareNodeFunc prepare, AuUnprepareNodeFunc unprepare);
    static void SetGameSyncPreparation(AuPrepareGameSyncFunc prepare);
    static void SetBankReleaseHook(AuBankReleaseHook hook);

    // The command the bank thread posts for an unload (type 26).
    static void RegisterCommandHandlers();

private:
    struct RequestNode {
        RequestNode* next;
        AuBankRequest request;
        bool fromBlock;  // one of the nodes allocated at Init
    };
    struct NameEntry {
        NameEntry* next;
        AuBankID bankId;
        char* name;  // with ".bnk", terminated
    };
    struct MediaEntry {
        MediaEntry* next;
        AuUniqueID mediaId;
        uint8_t* prepared;  // a 16-byte aligned copy in the bank pool, or null
        uint32_t preparedSize;
        uint32_t references;
        AuArray<AuMediaSource> sources;  // in the order the banks were loaded
    };

    static uint32_t ThreadProc(void* parameter);
    void ExecuteRequests();
    void FreeRequestNode(RequestNode* node);
    static void FreeRequestIds(AuBankRequest& request);
    void Callback(const AuBankRequest& request, AuBankID bankId, AURESULT result,
                  AuMemPoolId poolId);

    // Requests by kind.
    AURESULT Load(const AuBankRequest& request);
    AURESULT Unload(const AuBankRequest& request);
    AURESULT PrepareBankInternal(const AuBankRequest& request, AuBankID bankId, AuBankLoadMode mode,
                                 bool byApi);
    void UnprepareBankRecord(CAuBankRecord* bank, bool forced);
    AURESULT PrepareEvents(const AuBankRequest& request);
    AURESULT UnprepareEvents(const AuBankRequest& request);
    AURESULT PrepareEvent(const AuBankRequest& request, AuUniqueID eventId);
    void UnprepareEvent(CAuIndexedObject* event, IAuPreparableEvent* preparable, bool all);
    AURESULT ClearPreparedEvents();
    AURESULT GameSyncs(const AuBankRequest& request);
    AURESULT ClearBanks();
    // Hands a loaded bank to the audio thread (or releases it here when no
    // audio thread runs).
    void PostBankRelease(CAuBankRecord* bank);

    // Chunks (BankChunks.cpp).
    AURESULT OpenBank(const AuBankRequest& request, AuBankLoadMode mode);
    AURESULT ReadChunks(CAuBankRecord* bank, AuBankLoadMode mode);
    AURESULT ProcessBankHeader();
    AURESULT ReadStidChunk(AuBankChunkCursor& chunk);
    AURESULT ReadStmgChunk(AuBankChunkCursor& chunk);
    AURESULT ReadEnvsChunk(AuBankChunkCursor& chunk);
    AURESULT ReadDidxChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank);
    AURESULT ReadDataChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank);
    AURESULT CopyMediaFromChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank);
    AURESULT ReadHircChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank);
    AURESULT ReadItem(uint8_t type, const uint8_t* body, uint32_t size, CAuBankRecord* bank);

    // Records and media (BankMedia.cpp).
    CAuBankRecord* FindBankLocked(AuBankID bankId);
    void InsertBankLocked(CAuBankRecord* bank);
    bool RemoveBankLocked(CAuBankRecord* bank);
    void ReleaseObjects(CAuBankRecord* bank);
    void FreePayload(CAuBankRecord* bank);
    void FreeRecord(CAuBankRecord* bank);
    MediaEntry* FindMediaLocked(AuUniqueID mediaId);
    MediaEntry* CreateMediaLocked(AuUniqueID mediaId);
    void DropMediaReferenceLocked(MediaEntry* entry);
    AURESULT RegisterMedia(CAuBankRecord* bank);
    void UnregisterMedia(CAuBankRecord* bank);
    void UnprepareBankMedia(CAuBankRecord* bank, uint32_t count);
    NameEntry* FindNameLocked(AuBankID bankId);

    // Queue; m_queueLock.
    tov::CriticalSection m_queueLock;
    RequestNode* m_queueHead = nullptr;
    RequestNode* m_queueTail = nullptr;
    RequestNode* m_freeNodes = nullptr;
    RequestNode* m_nodeBlock = nullptr;  // the kInitialRequestNodes of Init
    uint32_t m_queued = 0;

    AuEvent* m_requestEvent = nullptr;  // auto-reset: wakes the bank thread
    std::atomic<bool> m_stop{false};
    AuThread* m_thread = nullptr;
    std::atomic<uint32_t> m_threadId{0};

    tov::CriticalSection m_bankLock;
    CAuBankRecord* m_banks[kBankBuckets] = {};
    uint32_t m_numBanks = 0;

    tov::CriticalSection m_nameLock;
    NameEntry* m_names[kBankBuckets] = {};

    tov::CriticalSection m_mediaLock;
    MediaEntry* m_media[kMediaBuckets] = {};
    uint32_t m_numMedia = 0;

    CAuCookieTable m_cookies;
    CAuBankStreamReader m_reader;  // bank thread
    AuMemPoolId m_bankPool = AU_INVALID_POOL_ID;
    bool m_motionData = false;  // bank thread
    std::atomic<bool> m_firstBusLoaded{false};
    bool m_initialised = false;
};

// The engine's bank manager; null outside Init and Term.
extern CAuBankMgr* g_pBankMgr;

// Whether the node items of the bank being read end with their motion
// feedback block; every node reader must ask, or it misreads what follows.
// Bank thread.
inline bool AuLoadingBankHasMotion() {
    return g_pBankMgr != nullptr && g_pBankMgr->LoadingBankHasMotion();
}
