// The music instance: its frame step, stingers, music-sync notifications
// and the sync points of held-back state changes.
//
//   [SECTION] life          Init, Term, the frame step
//   [SECTION] stingers      triggers, placing, aging, flushing
//   [SECTION] notifications beat, bar, grid, cue, entry and exit
//   [SECTION] state changes sync points, scheduling, rescheduling
#include "audio/engine/music/MusicInstance.h"

#include <algorithm>
#include <climits>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicChain.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/SegmentContext.h"
#include "audio/engine/objects/PropertyNode.h"

namespace {

// Turns triggers and held-back state changes into timed commands on the items of the context's
// chain, and reports the syncs the music passes in each frame. A trigger runs through OnTrigger to
// PlaceStinger, which picks a sync point, makes a record and hangs a command on the item;
// AgeStingers then counts that record down. The instance's list and the chain share a record, so
// it is freed when the second of them lets go. For a state change, GetStateChangeDelay yields an
// item and position that ScheduleStateChange then takes. Times are in samples: a position counts
// from an item's anchor, a delay from now, so Delay() is negative once the anchor has passed.
constexpr int32_t kInstanceFrame = static_cast<int32_t>(CAuMusicRenderer::kFrameSamples);

bool InstanceIsMusicNode(const CAuAudioNode* node) {
    return node != nullptr && AuIsMusicNodeType(node->NodeType());
}

// The stinger of `triggerId` that plays over `node`'s music: the node's
// own, else the nearest music ancestor's.
const AuStinger* InstanceFindStinger(const CAuMusicNode* node, AuUniqueID triggerId) {
    // The walk stops at the first ancestor that is not a music node, which is also what makes the
    // cast below valid. The result points into the node's own stinger table, so it must not
    // outlive that node.
    for (const CAuAudioNode* at = node; InstanceIsMusicNode(at); at = at->Parent()) {
        const auto* music = static_cast<const CAuMusicNode*>(at);
        for (uint32_t i = 0; i < music->StingerCount(); ++i) {
            if (music->Stinger(i).triggerId == triggerId) return &music->Stinger(i);
        }
    }
    return nullptr;
}

// Where the anchor of the item after `item` lies from `item`'s anchor:
// once `item`'s anchor has come the next delay counts from now, before it
// from that anchor. INT32_MAX without a next item.
int32_t InstanceNextAnchor(CAuChainItem& item, CAuChainCtx* ctx, CAuMusicChain& chain) {
    // With Delay() at -500 and a next delay of 2000, the next anchor lies 2500 after this one.
    // With Delay() at 300 the 2000 already counts from this anchor and is returned as it is.
    int32_t nextDelay = 0;
    if (item.GetNext(ctx, chain, nextDelay) == nullptr) return INT32_MAX;
    return item.Delay() < 0 ? AuMusicSaturate(int64_t{nextDelay} - item.Delay()) : nextDelay;
}

}  // namespace

// The chain's half of the shared ownership: a record its instance still lists stays alive, an
// orphan is deleted here. The caller must not touch the record afterwards unless it knows the
// instance still holds it.
void AuStingerRecord::CommandLeft(AuStingerRecord* record) {
    record->flags &= static_cast<uint8_t>(~kInChain);
    if ((record->flags & kOrphan) != 0) AuDelete(g_DefaultPoolId, record);
}

//===-- [SECTION] life -----------------------------------------------------===//

CAuMusicInstance::CAuMusicInstance(CAuChainCtx& ctx) : m_ctx(ctx) {}

// Gives back the two references Init took. It does not unregister the trigger listener, so Term
// has to run first or the state manager keeps a pointer to a dead instance.
CAuMusicInstance::~CAuMusicInstance() {
    if (m_pGameObject != nullptr) CAuRegistryMgr::ReleaseObject(m_pGameObject);
    if (m_params.externalSources != nullptr) m_params.externalSources->Release();
}

AURESULT CAuMusicInstance::Init(const AuMusicUserParams& params, CAuRegisteredObj* gameObject) {
    // The new reference is taken before the old one is given back, so a second Init with the same
    // sources cannot drop them to zero in between. The game object below follows the same order.
    if (params.externalSources != nullptr) params.externalSources->AddRef();
    if (m_params.externalSources != nullptr) m_params.externalSources->Release();
    m_params = params;
    if (gameObject != nullptr) gameObject->AddRef();
    if (m_pGameObject != nullptr) CAuRegistryMgr::ReleaseObject(m_pGameObject);
    m_pGameObject = gameObject;
    if (g_pStateMgr != nullptr && !m_listening) {
        // Trigger id 0: every trigger; OnTrigger keeps those of our object.
        const AURESULT registered = g_pStateMgr->RegisterTriggerListener(this, 0);
        // On failure the parameters and the game object stay held; the destructor releases them.
        // m_listening stays false, so a later Init tries to register again.
        if (registered != AU_Success) return registered;
        m_listening = true;
    }
    return AU_Success;
}

// Clearing m_listening lets a later Init register again and makes a second Term skip the
// unregistering.
void CAuMusicInstance::Term() {
    FlushStingers();
    if (m_listening && g_pStateMgr != nullptr) g_pStateMgr->UnregisterTriggerListener(this);
    m_listening = false;
}

// The instance must have been allocated from the default pool, and the caller's pointer is dead
// after this call.
void CAuMusicInstance::Destroy() {
    AuDelete(g_DefaultPoolId, this);
}

// The extra reference keeps the context, and with it this instance, alive until the last line,
// even if a step below drops the other references. While the context is paused nothing runs, so
// the don't-repeat times stand still too.
void CAuMusicInstance::FrameStep() {
    CAuChainCtx& ctx = m_ctx;
    ctx.AddRef();
    if (!ctx.IsPlaying()) {
        FlushStingers();
    } else if (!ctx.IsPaused()) {
        AgeStingers();
        // Runs before Process because it counts the syncs from the items' delays as they stand at
        // the start of the frame.
        SendMusicSyncs();
        ctx.Process(CAuMusicRenderer::kFrameSamples);
    }
    ctx.Release();  // may end the context, and this instance with it
}

//===-- [SECTION] stingers -------------------------------------------------===//

uint32_t CAuMusicInstance::StingerRecordCount() const {
    uint32_t count = 0;
    for (const AuStingerRecord* record = m_pStingers; record != nullptr; record = record->next) {
        ++count;
    }
    return count;
}

// Takes the record off the list, drops its segment context and frees it, or leaves the freeing to
// CommandLeft while a command still points at it. A record that is not in the list is accepted:
// the search then changes nothing and the rest still applies.
void CAuMusicInstance::RemoveStinger(AuStingerRecord* record) {
    for (AuStingerRecord** link = &m_pStingers; *link != nullptr; link = &(*link)->next) {
        if (*link != record) continue;
        *link = record->next;
        break;
    }
    record->next = nullptr;
    if (CAuSegmentCtx* ctx = record->ctx; ctx != nullptr) {
        // Cleared before the release, so code that runs while the context goes away does not find
        // it through the record.
        record->ctx = nullptr;
        ctx->Release();
    }
    if ((record->flags & AuStingerRecord::kInChain) != 0) {
        record->flags |= AuStingerRecord::kOrphan;  // its command frees it
    } else {
        AuDelete(g_DefaultPoolId, record);
    }
}

// Stops the stinger segments with no fade and empties the list. RemoveStinger unlinks the head on
// each pass, which is what ends the loop; records still in the chain live on as orphans.
void CAuMusicInstance::FlushStingers() {
    while (AuStingerRecord* record = m_pStingers) {
        if (CAuSegmentCtx* ctx = record->ctx; ctx != nullptr) {
            // Stopping may make others drop their references; this one keeps the context valid
            // until OnStopped has returned.
            ctx->AddRef();
            ctx->OnStopped(0);
            ctx->Release();
        }
        RemoveStinger(record);
    }
}

void CAuMusicInstance::AgeStingers() {
    for (AuStingerRecord* record = m_pStingers; record != nullptr;) {
        // Read ahead of time, as RemoveStinger may free the record and clears its link in either
        // case.
        AuStingerRecord* next = record->next;
        record->dontRepeatLeft = AuMusicSaturate(int64_t{record->dontRepeatLeft} - kInstanceFrame);
        // A record with a context is kept even when its don't-repeat time has run out, since it is
        // what advances the segment. One without a context that never started goes once the time
        // is below zero, the same bound at which PlaceStinger accepts the trigger again.
        if (record->ctx != nullptr) {
            // Stinger segments are in no chain: they advance here.
            if (record->ctx->IsPlaying()) record->ctx->Process(0);
        } else if ((record->flags & AuStingerRecord::kStarted) == 0 && record->dontRepeatLeft < 0) {
            RemoveStinger(record);
        }
        record = next;
    }
}

// The fallback looks one level up only: the owner context's node, or its parent's when the owner
// has none. A node that is not a music node gives null, and PlaceStinger then places nothing.
CAuMusicNode* CAuMusicInstance::StingerNode(const CAuChainItem& item, CAuMusicChain& chain) const {
    if (item.SegmentCtx() != nullptr) return &item.SegmentCtx()->Segment();
    CAuChainCtx* owner = chain.GetOwnerCtx();
    CAuAudioNode* node = owner != nullptr ? owner->GetNode() : nullptr;
    if (node == nullptr && owner != nullptr && owner->ParentCtx() != nullptr) {
        node = owner->ParentCtx()->GetNode();
    }
    return InstanceIsMusicNode(node) ? static_cast<CAuMusicNode*>(node) : nullptr;
}

void CAuMusicInstance::OnTrigger(AuGameObjectID gameObject, AuUniqueID triggerId) {
    // An instance without a game object takes triggers for any object.
    if (gameObject != AU_INVALID_GAME_OBJECT && m_pGameObject != nullptr &&
        gameObject != m_pGameObject->ID()) {
        return;
    }
    OnTrigger(triggerId, false);
}

// Tries the current item first and falls back to the next one only when the stinger exists, found
// no sync point and has a segmentLookAhead of exactly 1. In next-segment mode there is one attempt
// and no fallback.
void CAuMusicInstance::OnTrigger(AuUniqueID triggerId, bool nextSegment) {
    CAuMusicChain* chain = m_ctx.GetChain();
    CAuChainItem* item = chain != nullptr ? chain->Current() : nullptr;
    if (item == nullptr) return;
    int32_t nextDelay = 0;
    if (nextSegment) {
        item = item->GetNext(&m_ctx, *chain, nextDelay);
        if (item == nullptr) return;
    }
    const AuStinger* stinger = nullptr;
    // NoSyncPoint is returned only after a stinger was found, so `stinger` is not null when the
    // last test reads it. The order of the conditions matters for that reason.
    if (PlaceStinger(*chain, *item, nextSegment, triggerId, nextSegment, stinger) !=
            StingerResult::NoSyncPoint ||
        nextSegment || stinger->segmentLookAhead != 1) {
        return;
    }
    // No sync point left here: the stinger may wait for the next segment.
    CAuChainItem* next = item->GetNext(&m_ctx, *chain, nextDelay);
    if (next != nullptr) (void)PlaceStinger(*chain, *next, true, triggerId, true, stinger);
}

CAuMusicInstance::StingerResult CAuMusicInstance::PlaceStinger(CAuMusicChain& chain,
                                                               CAuChainItem& item, bool isNext,
                                                               AuUniqueID triggerId, bool moved,
                                                               const AuStinger*& stinger) {
    CAuMusicNode* node = StingerNode(item, chain);
    stinger = node != nullptr ? InstanceFindStinger(node, triggerId) : nullptr;
    if (stinger == nullptr) return StingerResult::Nothing;
    // A waiting or playing stinger blocks its trigger here as well, because its don't-repeat time
    // starts at the sync point: until that point has come the count is still at or above zero.
    for (const AuStingerRecord* record = m_pStingers; record != nullptr; record = record->next) {
        if (record->triggerId == triggerId && record->dontRepeatLeft >= 0) {
            return StingerResult::Nothing;
        }
    }

    CAuSegmentCtx* ctx = nullptr;  // one reference from here on
    int32_t lookAhead = 0;
    int32_t duration = -1;
    if (stinger->segmentId != 0) {
        CAuMusicSegment* segment = AuFindMusicSegment(stinger->segmentId);
        if (segment == nullptr) return StingerResult::Nothing;
        ctx = CAuSegmentCtx::Create(*segment);
        segment->Release();  // the context holds its own
        if (ctx == nullptr) return StingerResult::Nothing;
        ctx->AddRef();
        if (ctx->Init(&m_ctx) != AU_Success) {
            ctx->Release();
            return StingerResult::Nothing;
        }
        // The look-ahead is how early the segment must start for its music to fall on the sync
        // point. It shortens the choice of points here and is taken off the command's time below.
        lookAhead = ctx->SetStartPosition(0, true);
        const CAuSegmentGrid& grid = segment->Grid();
        duration = AuMusicSaturate(int64_t{lookAhead} + grid.GetActiveDuration() +
                                   grid.GetPostExitDuration());
    }

    // A next item whose anchor is still ahead gives the stinger time to prepare. With a look-ahead
    // of 4800 and a delay of 3000, only 1800 samples are still needed past that anchor; a delay of
    // 6000 leaves a lead of 0.
    const int32_t waited = isNext ? item.Delay() : 0;
    const int32_t lead = std::max(lookAhead - waited, 0);
    const int32_t limit = InstanceNextAnchor(item, &m_ctx, chain);
    int32_t point = 0;
    if (item.FindSyncPoint(lead, stinger->syncType, true, limit, point) != AU_Success) {
        if (ctx != nullptr) ctx->Release();
        return StingerResult::NoSyncPoint;
    }

    auto* record = AuNew<AuStingerRecord>(g_DefaultPoolId);
    if (record == nullptr) {
        if (ctx != nullptr) ctx->Release();
        return StingerResult::Nothing;
    }
    // Both terms count from now. A point at 30000 in an item with Delay() at -6000 is 24000
    // samples away; a don't-repeat time of 1000 at a rate of 48000 adds 48000, so the trigger is
    // refused for 72000 samples.
    const int64_t fromNow = int64_t{point} + item.Delay();
    const int64_t dontRepeat = int64_t{stinger->dontRepeatTime} * (AuMusicSampleRate() / 1000);
    record->triggerId = triggerId;
    record->segmentId = stinger->segmentId;
    record->dontRepeatLeft = AuMusicSaturate(fromNow + dontRepeat);
    record->duration = duration;
    // The record takes over the reference held in `ctx`; from here on RemoveStinger releases it,
    // also when AddCommand fails.
    record->ctx = ctx;
    record->flags = ctx == nullptr ? AuStingerRecord::kStarted : 0;
    // A stinger that has already been moved does not get the flag again, so it moves on to a next
    // segment at most once.
    if (stinger->segmentLookAhead != 0 && !moved) record->flags |= AuStingerRecord::kMayMove;
    record->next = m_pStingers;
    m_pStingers = record;

    AuChainCommand command;
    // Earlier than the sync point by the look-ahead, still counted from the item's anchor. It can
    // be negative for a next item, meaning that the stinger starts before that item's anchor.
    command.time = AuMusicSaturate(int64_t{point} - lookAhead);
    command.kind = AuChainCommand::kStinger;
    command.stinger = record;
    if (item.AddCommand(command) != AU_Success) {
        RemoveStinger(record);
        return StingerResult::Nothing;
    }
    return StingerResult::Placed;
}

//===-- [SECTION] notifications --------------------------------------------===//

void CAuMusicInstance::SendMusicSyncs() {
    const uint32_t flags = m_ctx.CallbackFlags() & CAuMusicRenderer::kCallbackMusicSyncMask;
    if (flags == 0 || g_pPlayingMgr == nullptr) return;
    CAuMusicChain* chain = m_ctx.GetChain();
    CAuChainItem* item = chain != nullptr ? chain->Current() : nullptr;
    const uint32_t rate = AuMusicSampleRate();
    int64_t left = kInstanceFrame;
    bool reached = true;  // the current item's anchor has come
    while (item != nullptr && left > 0) {
        int32_t nextDelay = 0;
        CAuChainItem* next = item->GetNext(&m_ctx, *chain, nextDelay);
        // Without a successor the item's stretch ends with the frame.
        const int64_t part = next != nullptr ? std::clamp<int64_t>(nextDelay, 0, left) : left;
        if (CAuSegmentCtx* ctx = item->SegmentCtx(); ctx != nullptr && part > 0) {
            // Start 0 with Delay() at -5000 puts the current item at 5000. A later item is entered
            // at its anchor within this frame, so it counts from its start position.
            const int64_t position =
                reached ? int64_t{item->StartPosition()} - item->Delay() : item->StartPosition();
            const CAuMusicSegment& segment = ctx->Segment();
            const AuMusicMeter meter = segment.EffectiveMeter();
            const AuMusicSyncCounts counts =
                AuCountMusicSyncs(meter, &segment.Grid(), AuMusicSaturate(position),
                                  static_cast<uint32_t>(part), flags);
            AuSendMusicSyncs(*g_pPlayingMgr, m_params.playingID, counts, meter, rate);
        }
        left -= part;
        item = next;
        reached = false;
    }
}

//===-- [SECTION] state changes --------------------------------------------===//

CAuMusicInstance::SyncSearch CAuMusicInstance::SearchStateSync(const CAuChainItem& item,
                                                               AuUniqueID stateGroup, int32_t limit,
                                                               int32_t& point) const {
    CAuSegmentCtx* ctx = item.SegmentCtx();
    // An item without a segment has no say in the matter, which callers treat differently from a
    // segment that has sync types but no point left.
    if (ctx == nullptr) return SyncSearch::NotUsed;
    AuArray<uint32_t> kinds;
    kinds.SetPool(g_DefaultPoolId);
    auto add = [&kinds](uint32_t kind) {
        // Duplicates are left out, as a second search for the same type would give the same point.
        for (uint32_t listed : kinds) {
            if (listed == kind) return;
        }
        if (uint32_t* slot = kinds.AddLast(4)) *slot = kind;
    };
    for (uint32_t t = 0; t < ctx->TrackCount(); ++t) {
        CAuPropertyNode* track = ctx->Track(t)->AsPropertyNode();
        const AuStateGroupEntry* entry =
            track != nullptr ? track->FindStateSync(stateGroup) : nullptr;
        if (entry == nullptr) continue;
        // One immediate track settles it for the whole item, whatever the other tracks ask for.
        if (entry->SyncKind() == AuMusicSync_Immediate) return SyncSearch::Immediate;
        add(entry->SyncKind());
    }
    if (CAuPropertyNode* segment = ctx->Segment().AsPropertyNode(); segment != nullptr) {
        if (segment->CollectSyncKinds(stateGroup, kinds)) return SyncSearch::Immediate;
    }
    if (kinds.Length() == 0) return SyncSearch::NotUsed;
    if (kinds[0] == AuMusicSync_Immediate) return SyncSearch::Immediate;
    bool found = false;
    for (uint32_t kind : kinds) {
        int32_t candidate = 0;
        // A type without a point before `limit` is passed over; NotFound results only when none of
        // them has one. `point` is written only for Found, so callers must not read it otherwise.
        if (item.FindSyncPoint(0, kind, true, limit, candidate) != AU_Success) continue;
        // Among equal points the type listed first.
        if (!found || candidate < point) point = candidate;
        found = true;
    }
    return found ? SyncSearch::Found : SyncSearch::NotFound;
}

// Returns the samples from now until the group may change, 0 meaning at once. `itemsAhead` and
// `position` say where the command belongs and matter only with a delay above zero. The current
// segment is asked first, then the next item.
int32_t CAuMusicInstance::GetStateChangeDelay(AuUniqueID stateGroup, uint32_t& itemsAhead,
                                              int32_t& position) {
    itemsAhead = 0;
    position = 0;
    CAuMusicChain* chain = m_ctx.GetChain();
    CAuChainItem* current = chain != nullptr ? chain->Current() : nullptr;
    if (current == nullptr) return 0;
    int32_t untilNext = 0;
    CAuChainItem* next = current->GetNext(&m_ctx, *chain, untilNext);

    const bool currentPlaying =
        current->SegmentCtx() != nullptr && current->SegmentCtx()->IsPlaying();
    SyncSearch currentSearch = SyncSearch::NotUsed;
    if (currentPlaying) {
        const int32_t limit = InstanceNextAnchor(*current, &m_ctx, *chain);
        int32_t point = 0;
        currentSearch = SearchStateSync(*current, stateGroup, limit, point);
        if (currentSearch == SyncSearch::Immediate) return 0;
        if (currentSearch == SyncSearch::Found) {
            position = point;
            // With Delay() at -1000 and a point at 4000, the change comes in 3000 samples while
            // `position` stays 4000, counted from the anchor.
            return AuMusicSaturate(int64_t{current->Delay()} + point);
        }
    }
    if (next == nullptr) return 0;
    // True when the current segment does hold the change back but has no point left. That alone
    // justifies waiting for the next item's anchor; a segment that does not use the group gives no
    // reason to wait.
    const bool currentUses = currentPlaying && currentSearch == SyncSearch::NotFound;

    if (next->SegmentCtx() != nullptr) {
        if (!currentUses && !next->SegmentCtx()->IsPlaying()) return 0;
        itemsAhead = 1;
        int32_t point = 0;
        switch (
            SearchStateSync(*next, stateGroup, InstanceNextAnchor(*next, &m_ctx, *chain), point)) {
            case SyncSearch::Found:
                position = point;
                // With the next anchor 6000 samples away and a point 2000 into that segment, the
                // delay is 8000 and the position 2000.
                return AuMusicSaturate(int64_t{untilNext} + point);
            case SyncSearch::Immediate:
            case SyncSearch::NotUsed:
                // On the next segment's anchor, where the current one's music ends.
                return currentUses ? untilNext : 0;
            case SyncSearch::NotFound:
                return 0;
        }
        return 0;
    }
    if (!currentUses) return 0;
    // An empty item ends the music: the change waits for its anchor.
    position = AuMusicSaturate(int64_t{untilNext} - current->Delay());
    return untilNext;
}

// Expects the values GetStateChangeDelay just gave, with the chain unchanged since, because the
// item is looked up again by its distance from the current one. AU_Fail when that item is gone or
// the command cannot be added.
AURESULT CAuMusicInstance::ScheduleStateChange(AuPendingStateChange* record, uint32_t itemsAhead,
                                               int32_t position) {
    CAuMusicChain* chain = m_ctx.GetChain();
    CAuChainItem* item = chain != nullptr ? chain->Current() : nullptr;
    if (item != nullptr && itemsAhead == 1) {
        int32_t nextDelay = 0;
        item = item->GetNext(&m_ctx, *chain, nextDelay);
    }
    if (item == nullptr) return AU_Fail;
    AuChainCommand command;
    command.time = position;
    command.kind = AuChainCommand::kStateChange;
    command.stateChange = record;
    return item->AddCommand(command);
}

void CAuMusicInstance::RescheduleCommands(CAuChainItem* item, CAuChainItem* nextItem,
                                          int32_t from) {
    // The commands are taken out into a local list first, since handling them adds new commands to
    // the chain's items.
    AuArray<AuChainCommand> taken;
    taken.SetPool(g_DefaultPoolId);
    if (item != nullptr) (void)item->ExtractCommands(from, taken);
    // INT32_MIN takes the commands due before the next item's anchor too, such as stingers started
    // early for their look-ahead.
    if (nextItem != nullptr) (void)nextItem->ExtractCommands(INT32_MIN, taken);
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    for (const AuChainCommand& command : taken) {
        if (command.kind == AuChainCommand::kStateChange) {
            if (renderer != nullptr) renderer->ReschedulePendingStateChange(command.stateChange);
            continue;
        }
        AuStingerRecord* record = command.stinger;
        // Both values are copied now, as the record may be gone after CommandLeft. The removal
        // also has to come before the new trigger, or the old record's don't-repeat time would
        // refuse it.
        const bool moves = (record->flags & AuStingerRecord::kMayMove) != 0;
        const AuUniqueID triggerId = record->triggerId;
        RemoveStinger(record);  // stops nothing: the stinger had not started
        AuStingerRecord::CommandLeft(record);
        if (moves) OnTrigger(triggerId, true);
    }
}
