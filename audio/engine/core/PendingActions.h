// Pending and paused actions: an event's actions that wait for their buffer
// tick, and the ones a pause put aside with the delay they had left.
//
// Thread safety: audio thread only, under the engine's global lock (message
// handlers, actions and playback instances all run inside the audio pass).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class AuExternalSourceArray;
class CAuAction;
class CAuPlaybackInstance;
class CAuRegisteredObj;

// What a play-and-continue action (continuous containers, dynamic
// sequences) lets the pending lists ask of it.
class IAuPlayAndContinue {
public:
    // Whether stopping that node (0: any) for that object (none: any) takes
    // the action along; it may first move on to a child outside the node
    // and stay.
    virtual bool BelongsTo(AuUniqueID node, AuGameObjectID object) = 0;
    virtual void ResumeContinuation() = 0;
    virtual void ForgetPlaybackInstance(CAuPlaybackInstance* instance) = 0;
    // Pauses received while its record was pending; read and reset here.
    virtual uint32_t& PendingPauseCount() = 0;
    // Clears bit 0 (and the first counter) or bit 1 (and the second).
    virtual void ClearFlag(uint32_t bit) = 0;

protected:
    ~IAuPlayAndContinue() = default;
};

// Type words the lists tell apart (the low 24 bits of an action's type).
constexpr uint32_t AuPendingPlayType = 0x4011;
constexpr uint32_t AuPendingPlayAndContinueType = 0x5011;
constexpr uint32_t AuPendingDuckingReleaseType = 0x050100;

// Codes continuous playback sends to its pending record.
enum AuPendingNotification : uint32_t {
    AuPendingNotify_PlayDone = 0x1000000,
    AuPendingNotify_StopDone = 0x2000000,
    AuPendingNotify_PauseDone = 0x4000000,
    AuPendingNotify_ResumeDone = 0x8000000,
};

struct AuPendingAction {
    // Takes a reference to `gameObject`'s registered object when the
    // registry knows it, and one to `sources`. Null without memory.
    static AuPendingAction* Create(CAuAction* action, AuGameObjectID gameObject,
                                   AuPlayingID playingId, const uint32_t playParams[3],
                                   AuExternalSourceArray* sources);
    // Releases the game object and the sources, then the block; the action
    // and the playing-id use are the dropper's.
    static void Destroy(AuPendingAction* record);

    // Continuous playback's word about this record.
    virtual void PlaybackNotification(uint32_t code, bool flag);
    virtual ~AuPendingAction();

    CAuAction* action = nullptr;  // one reference
    uint32_t launchTick = 0;
    uint32_t sampleOffset = 0;  // 0..255 into the launch buffer
    uint32_t pauseTick = 0;
    uint32_t playParams[3] = {};
    AuExternalSourceArray* externalSources = nullptr;  // one reference, or null
    AuPlayingID playingId = 0;  // 0: made by the engine itself
    uint32_t pauseCount = 0;    // extra pauses received while paused
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;
    CAuRegisteredObj* registeredObject = nullptr;  // one reference, or null

    uint32_t TypeWord() const;
    AuUniqueID TargetID() const;
    IAuPlayAndContinue* PlayAndContinue() const;

protected:
    AuPendingAction() = default;
};

// A list sorted by a 32-bit key; equal keys keep their insertion order. 32
// nodes are reserved at Init; more come from the default pool.
class CAuPendingActionList {
public:
    struct Node {
        Node* next;
        uint32_t key;
        AuPendingAction* record;
    };
    static constexpr uint32_t kReserved = 32;

    CAuPendingActionList() = default;
    ~CAuPendingActionList();
    CAuPendingActionList(const CAuPendingActionList&) = delete;
    CAuPendingActionList& operator=(const CAuPendingActionList&) = delete;

    AURESULT Init();
    // Frees the node storage; the records must be gone.
    void Term();

    // False when no node can be had.
    bool Insert(uint32_t key, AuPendingAction* record);
    // Unlinks `node`, whose predecessor is `previous` (null for the first).
    void Remove(Node* previous, Node* node);
    Node* First() const { return m_first; }
    uint32_t Count() const { return m_count; }
    // Nodes taken from the pool beyond the reserve and still in use.
    uint32_t PoolNodes() const { return m_poolNodes; }

private:
    bool IsReserved(const Node* node) const;

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    Node* m_free = nullptr;
    Node* m_reserve = nullptr;  // kReserved nodes, default pool
    uint32_t m_count = 0;
    uint32_t m_poolNodes = 0;
};

// The audio manager's pending and paused lists with every operation that
// selects records from them. Node 0 and object AU_INVALID_GAME_OBJECT
// select all.
class CAuPendingActions {
public:
    CAuPendingActions() = default;
    ~CAuPendingActions();
    CAuPendingActions(const CAuPendingActions&) = delete;
    CAuPendingActions& operator=(const CAuPendingActions&) = delete;

    AURESULT Init();
    // Drops every paused, then every pending record.
    void Term();

    // The buffer about to be rendered; the audio pass moves it.
    void SetBufferTick(uint32_t tick) { m_bufferTick = tick; }
    uint32_t BufferTick() const { return m_bufferTick; }

    // Takes over the record: runs it now when its delay is under a buffer,
    // else queues it by launch tick.
    void ScheduleAction(AuPendingAction* record);
    void RunDueActions();

    void StopPendingActions(AuUniqueID node, AuGameObjectID object);
    void StopPendingPlayActions(AuUniqueID node, AuGameObjectID object);
    void PausePendingActions(AuUniqueID node, AuGameObjectID object, bool allKinds);
    void ResumePausedActions(AuUniqueID node, AuGameObjectID object, bool force);
    void ResumePlayAndContinue(AuUniqueID node, AuGameObjectID object);
    void StopPendingActionsOfAction(AuUniqueID action);
    void PausePendingActionsOfAction(AuUniqueID action);
    void ResumePendingActionsOfAction(AuUniqueID action);
    void StopPendingActionsOfPlayingId(AuPlayingID playingId);
    void PausePendingActionsOfPlayingId(AuPlayingID playingId);
    void ResumePausedActionsOfPlayingId(AuPlayingID playingId);
    void StopPendingActionsOfNode(AuUniqueID node);
    void StopPausedActionsOfNode(AuUniqueID node);
    void PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID* list, uint32_t count,
                                   bool allKinds);
    void StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID* list, uint32_t count);
    void ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID* list, uint32_t count,
                                   bool force);
    void ResumePlayAndContinueExcept(AuGameObjectID object, const AuUniqueID* list,
                                     uint32_t count);
    void PauseOnePending(AuPendingAction* record);
    void StopOnePending(AuPendingAction* record);
    void ForgetPlaybackInstance(CAuPlaybackInstance* instance);

    // Whether `node` is the target, one of its ancestors, or a bus on the
    // output-bus chain of the nearest of them that has one.
    static bool IsNodeOrAncestor(AuUniqueID node, AuUniqueID target);
    static bool IsExcepted(AuUniqueID target, const AuUniqueID* list, uint32_t count);

    const CAuPendingActionList& Pending() const { return m_pending; }
    const CAuPendingActionList& Paused() const { return m_paused; }

private:
    template <typename Select>
    void DropWhere(CAuPendingActionList& list, Select&& select);
    template <typename Select>
    void PauseWhere(Select&& select);
    template <typename Select>
    void ResumeWhere(bool force, Select&& select);

    void Run(AuPendingAction* record, bool fromList);
    void Drop(AuPendingAction* record);
    void MoveToPaused(AuPendingAction* record, uint32_t pauseCount);
    void MoveToPending(AuPendingAction* record);
    bool Unlink(CAuPendingActionList& list, AuPendingAction* record);

    CAuPendingActionList m_pending;  // keyed by launch tick
    CAuPendingActionList m_paused;   // keyed by the action's target
    uint32_t m_bufferTick = 0;
};

// Made by the audio manager's Init; null while the engine is down.
extern CAuPendingActions* g_pPendingActions;

// Hears every action just before it runs, with the buffer it runs in; for
// tools that trace the engine. Audio thread, under the global lock. Null
// removes it.
using AuActionRunObserver = void (*)(const AuPendingAction& record, uint32_t bufferTick);
void AuSetActionRunObserver(AuActionRunObserver observer);
