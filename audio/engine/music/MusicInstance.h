// The music instance of one top-level music context: the play request it
// came from (playing id, parameters, game object), the stingers its
// triggers play, its part of the audio frame, and where the held-back
// state changes of a group may land in its music.
//
// Thread safety: the audio thread under the engine's global lock (triggers
// come through the state manager in the same tick).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicContext.h"

class CAuChainCtx;
class CAuChainItem;
class CAuMusicChain;
class CAuMusicNode;
class CAuSegmentCtx;
struct AuChainCommand;
struct AuStinger;

// One stinger that played (or is planned) for a trigger; default pool. A
// chain command may still point at a record its instance let go: the record
// then lives until that command leaves its item.
struct AuStingerRecord {
    enum : uint8_t {
        kStarted = 1 << 0,  // its segment plays (also set when it has none)
        kMayMove = 1 << 1,  // it may move on to the next segment
        kInChain = 1 << 2,  // a chain command points at it
        kOrphan = 1 << 3,   // its instance let it go
    };
    // The command that pointed at `record` left its item.
    static void CommandLeft(AuStingerRecord* record);

    AuStingerRecord* next = nullptr;
    AuUniqueID triggerId = 0;
    AuUniqueID segmentId = 0;
    int32_t dontRepeatLeft = 0;    // samples; the trigger is refused while >= 0
    int32_t duration = -1;         // look-ahead + active + post-exit; -1 without segment
    CAuSegmentCtx* ctx = nullptr;  // one reference, or null
    uint8_t flags = 0;
};

class CAuMusicInstance final : public IAuMusicInstance, public IAuTriggerListener {
public:
    explicit CAuMusicInstance(CAuChainCtx& ctx);
    ~CAuMusicInstance();

    // --- what the renderer asks ---
    // Also hears the triggers of the state manager.
    AURESULT Init(const AuMusicUserParams& params, CAuRegisteredObj* gameObject) override;
    void Term() override;
    void Destroy() override;
    AuPlayingID PlayingID() const override { return m_params.playingID; }
    CAuRegisteredObj* GameObject() const override { return m_pGameObject; }
    const AuMusicUserParams& UserParams() const override { return m_params; }
    void FrameStep() override;
    int32_t GetStateChangeDelay(AuUniqueID stateGroup, uint32_t& itemsAhead,
                                int32_t& position) override;
    AURESULT ScheduleStateChange(AuPendingStateChange* record, uint32_t itemsAhead,
                                 int32_t position) override;

    // A trigger posted for the instance's game object (or for every object).
    void OnTrigger(AuGameObjectID gameObject, AuUniqueID triggerId) override;
    // Plays the stinger of `triggerId` on its sync point in the current
    // segment, or, in next-segment mode, in the one after.
    void OnTrigger(AuUniqueID triggerId, bool nextSegment = false);

    // A transition replaces the music after `from` (from `item`'s anchor):
    // the commands of `item` due after it and every command of `nextItem`
    // leave; state changes go back to the renderer, stingers drop their
    // records and those allowed to move are triggered again in the next
    // segment.
    void RescheduleCommands(CAuChainItem* item, CAuChainItem* nextItem, int32_t from);

    CAuChainCtx& Context() const { return m_ctx; }
    uint32_t StingerRecordCount() const;
    const AuStingerRecord* FirstStingerRecord() const { return m_pStingers; }

private:
    enum class SyncSearch { NotUsed, Immediate, Found, NotFound };
    // Where `item` may let `stateGroup` change: its tracks' and their
    // buses' sync types, then its segment's and its ancestors'.
    SyncSearch SearchStateSync(const CAuChainItem& item, AuUniqueID stateGroup, int32_t limit,
                               int32_t& point) const;
    // Places the stinger of `triggerId` in `item` of `chain` (`isNext`: the
    // item after the current one). `stinger` is the stinger found, or null.
    enum class StingerResult { Placed, NoSyncPoint, Nothing };
    StingerResult PlaceStinger(CAuMusicChain& chain, CAuChainItem& item, bool isNext,
                               AuUniqueID triggerId, bool moved, const AuStinger*& stinger);
    // The node whose stingers an item plays: its segment, else the node of
    // the context that owns the chain (or of that context's parent).
    CAuMusicNode* StingerNode(const CAuChainItem& item, CAuMusicChain& chain) const;
    void FlushStingers();
    void AgeStingers();
    void SendMusicSyncs();
    void RemoveStinger(AuStingerRecord* record);

    CAuChainCtx& m_ctx;
    AuMusicUserParams m_params;
    CAuRegisteredObj* m_pGameObject = nullptr;  // one reference
    AuStingerRecord* m_pStingers = nullptr;     // newest first
    bool m_listening = false;
};
