// Segment chains and their items: the frame walk, the removal of what is
// over, the items' events and positioning.
//
//   [SECTION] nodes        following the chain from a node
//   [SECTION] items        events, positioning, commands, sync points
//   [SECTION] chain        the frame walk, removal, start marker
#include "audio/engine/music/MusicChain.h"

#include <algorithm>
#include <climits>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicInstance.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"

namespace {

// The full frame as a signed number, for working out offsets. A window of `frameLength` samples is
// the tail of the frame and begins at kChainFrame - frameLength.
constexpr int32_t kChainFrame = static_cast<int32_t>(CAuMusicRenderer::kFrameSamples);

}  // namespace

//===-- [SECTION] nodes ----------------------------------------------------===//

CAuChainItem* CAuChainNode::Follow(CAuChainNode* node, CAuChainCtx* ctx, CAuMusicChain& chain,
                                   int32_t& nextDelay) {
    // Past the last node the chain is asked to plan more. An active node is a CAuChainItem, which
    // is what makes the cast below valid; an inactive one decides for itself what comes next.
    if (node == nullptr) return chain.GenerateNext(nextDelay);
    if (node->IsActive()) {
        nextDelay = node->Delay();
        return static_cast<CAuChainItem*>(node);
    }
    return node->GetNext(ctx, chain, nextDelay);
}

//===-- [SECTION] items ----------------------------------------------------===//

CAuChainItem* CAuChainItem::Create(int32_t delay, CAuSegmentCtx* segmentCtx) {
    return AuNew<CAuChainItem>(g_DefaultPoolId, delay, segmentCtx);
}

// Holds a reference on the segment context and becomes its owner item. A null context makes an
// item that only marks a time, such as a start marker or a closing item.
CAuChainItem::CAuChainItem(int32_t delay, CAuSegmentCtx* segmentCtx)
    : CAuChainNode(true), m_pSegmentCtx(segmentCtx) {
    SetDelay(delay);
    m_commands.SetPool(g_DefaultPoolId);
    if (m_pSegmentCtx != nullptr) {
        m_pSegmentCtx->AddRef();
        m_pSegmentCtx->SetOwnerItem(this);
    }
}

CAuChainItem::~CAuChainItem() {
    // Commands still waiting are handed back or ended rather than lost, since their records live
    // outside the item.
    for (const AuChainCommand& command : m_commands) DropCommand(command);
    m_commands.Term();
    if (m_pSegmentCtx != nullptr) {
        CAuSegmentCtx* ctx = m_pSegmentCtx;
        m_pSegmentCtx = nullptr;
        // The context may have been given to another item meanwhile, whose claim must stay.
        if (ctx->OwnerItem() == this) ctx->SetOwnerItem(nullptr);
        ctx->Release();
    }
}

void CAuChainItem::Destroy() {
    AuDelete(g_DefaultPoolId, this);
}

// Done means no segment is held and the earliest remaining event lies before the window. With
// nothing pending the earliest is 0, so a delay of -1 is done and a delay of 0 is not. The sum is
// 64-bit because both terms can be near the int32 limits.
bool CAuChainItem::IsDone() const {
    return m_pSegmentCtx == nullptr && int64_t{m_earliest} + Delay() < 0;
}

CAuChainItem* CAuChainItem::GetNext(CAuChainCtx* ctx, CAuMusicChain& chain, int32_t& nextDelay) {
    return Follow(Next(), ctx, chain, nextDelay);
}

// Settles a command that will not run here: a state change goes back to the renderer to be
// rescheduled, a stinger gives up its context.
void CAuChainItem::DropCommand(const AuChainCommand& command) {
    if (command.kind == AuChainCommand::kStateChange) {
        if (CAuMusicRenderer* renderer = CAuMusicRenderer::Get(); renderer != nullptr) {
            renderer->ReschedulePendingStateChange(command.stateChange);
        }
        return;
    }
    // A stinger that will not play lets its segment go, and one that plays
    // ends now: no command is left to end it. The record stays to block the
    // trigger for the rest of its don't-repeat time.
    AuStingerRecord* record = command.stinger;
    if (CAuSegmentCtx* ctx = record->ctx; ctx != nullptr) {
        // Cleared before the stop, so that whatever Stop calls no longer finds the context in the
        // record. The local pointer carries the reference released below.
        record->ctx = nullptr;
        if ((record->flags & AuStingerRecord::kStarted) != 0) (void)ctx->Stop(AuMusicFade{}, -1);
        ctx->Release();
    }
    record->flags &= static_cast<uint8_t>(~AuStingerRecord::kStarted);
    // Comes last, and the record is not touched after it, since this call tells the record that
    // its command is gone.
    AuStingerRecord::CommandLeft(record);
}

// Fills the gap with the last command, so the order is not kept. A loop that removes at `i` must
// look at `i` again without advancing.
void CAuChainItem::RemoveCommandAt(uint32_t index) {
    const uint32_t last = m_commands.Length() - 1;
    if (index != last) m_commands[index] = m_commands[last];
    m_commands.RemoveAt(last);
}

// Keeps the smallest pending time, counted from the anchor, for the quick tests in ProcessFrame
// and IsDone. A play at -4800 and a stop at 96000 give -4800. Every change to the pending events
// has to end with this call.
void CAuChainItem::UpdateEarliest() {
    int32_t earliest = INT32_MAX;
    if (m_playPending) earliest = std::min(earliest, m_playTime);
    if (m_stopPending) earliest = std::min(earliest, m_stopTime);
    for (const AuChainCommand& command : m_commands) earliest = std::min(earliest, command.time);
    // Nothing to come: the item is over once its anchor has passed.
    m_earliest = earliest == INT32_MAX ? 0 : earliest;
}

// Runs one window: first the segment's own processing, then the events due, then the move in time.
// `anchor` is the item's anchor from the window's start and `consumed` is how far its delay drops;
// 0 runs the events and leaves the delay as it was.
void CAuChainItem::ProcessFrame(int32_t anchor, uint32_t frameLength, int32_t consumed) {
    // The item may let its segment go while it works.
    if (CAuSegmentCtx* ctx = m_pSegmentCtx; ctx != nullptr && ctx->IsPlaying()) {
        ctx->AddRef();
        ctx->Process(kChainFrame - static_cast<int32_t>(frameLength));
        ctx->Release();
    }
    // Events whose time has passed unseen (a window skipped them) are still
    // run, so that no command is left behind for good.
    const bool pending = m_playPending || m_stopPending || m_commands.Length() != 0;
    if (pending && int64_t{m_earliest} + anchor < static_cast<int64_t>(frameLength)) {
        ProcessEvents(anchor, frameLength);
    }
    // Lowered only after the events, because a segment that stops during them works out its
    // stopping time from the delay as it stood at the window's start.
    SetDelay(AuMusicSaturate(int64_t{Delay()} - consumed));
}

// Runs what falls before the window's end: play, then stop, then commands, so an item that starts
// and ends in one window does so in that order. Offsets count from the full frame's start: in a
// frame of 1000 with a window of 400, an event 50 into the window gets offset 650.
void CAuChainItem::ProcessEvents(int32_t anchor, uint32_t frameLength) {
    const int64_t length = frameLength;
    const int64_t frameStart = kChainFrame - static_cast<int64_t>(frameLength);
    auto offsetAt = [&](int64_t at) { return static_cast<int32_t>(frameStart + at); };
    if (m_playPending && int64_t{anchor} + m_playTime < length) {
        const int64_t at = int64_t{anchor} + m_playTime;
        m_playPending = false;  // a play time that passed unseen is over too
        if (at >= 0 && m_holdCount > 0) {
            m_playDeferred = true;  // the switch that holds the item plays it
        } else if (at >= 0 && m_pSegmentCtx != nullptr) {
            CAuSegmentCtx* ctx = m_pSegmentCtx;
            // Playing or stopping can lead back to OnSegmentStopped, which drops the item's
            // reference; this one keeps the context alive until the call returns.
            ctx->AddRef();
            (void)ctx->Play(m_fadeIn, offsetAt(at));
            ctx->Release();
        }
    }
    if (m_stopPending && int64_t{anchor} + m_stopTime < length) {
        const int64_t at = int64_t{anchor} + m_stopTime;
        m_stopPending = false;
        if (at >= 0 && m_pSegmentCtx != nullptr) {
            CAuSegmentCtx* ctx = m_pSegmentCtx;
            ctx->AddRef();
            (void)ctx->Stop(m_fadeOut, offsetAt(at));
            ctx->Release();
        }
    }
    for (uint32_t i = 0; i < m_commands.Length();) {
        AuChainCommand& command = m_commands[i];
        const int64_t at = int64_t{anchor} + command.time;
        if (at >= length) {
            ++i;
            continue;
        }
        // A command whose time passed unseen runs at the window's start.
        const int32_t offset = offsetAt(std::max<int64_t>(at, 0));
        if (command.kind == AuChainCommand::kStateChange) {
            AuPendingStateChange* record = command.stateChange;
            // Taken out before it is applied, so the item no longer lists the record while the
            // renderer works on it. `i` stays, as another command may have moved into its place.
            RemoveCommandAt(i);
            if (CAuMusicRenderer* renderer = CAuMusicRenderer::Get(); renderer != nullptr) {
                renderer->ApplyPendingStateChange(record);
            }
            continue;
        }
        AuStingerRecord* record = command.stinger;
        // A stinger's command runs twice: the first time it starts the stinger, the second time it
        // ends it.
        if ((record->flags & AuStingerRecord::kStarted) == 0) {
            record->flags |= AuStingerRecord::kStarted;
            if (record->ctx != nullptr) (void)record->ctx->Play(AuMusicFade{}, offset);
            // The command now marks the stinger's end.
            command.time = AuMusicSaturate(int64_t{command.time} + std::max(record->duration, 0));
            ++i;
            continue;
        }
        RemoveCommandAt(i);
        if (CAuSegmentCtx* ctx = record->ctx; ctx != nullptr) {
            record->ctx = nullptr;
            (void)ctx->Stop(AuMusicFade{}, offset);
            ctx->Release();
        }
        record->flags &= static_cast<uint8_t>(~AuStingerRecord::kStarted);
        AuStingerRecord::CommandLeft(record);
    }
    UpdateEarliest();
}

// Positions the segment and times its play so that it begins when the delay has run from the
// window's start. An item without a segment is left as it is.
void CAuChainItem::SetStartTopLevel(int32_t position) {
    if (m_pSegmentCtx == nullptr) return;
    int32_t delay = m_pSegmentCtx->SetStartPosition(position, true);
    m_startPosition = position;
    if (position < 0) {
        // The anchor stays on the entry cue; the pre-entry plays before it.
        m_startPosition = 0;
        // If the segment asks for no delay of its own, position -24000 gives a delay of 24000 and
        // a play time of -24000: sound begins at once and the anchor arrives with the entry cue.
        delay = AuMusicSaturate(int64_t{delay} - position);
    }
    m_playTime = -delay;
    m_fadeIn = AuMusicFade{};
    m_playPending = true;
    SetDelay(delay);
    UpdateEarliest();
}

// Puts the anchor at `entryPosition` and works out how long before it the segment must begin. A
// fade-in time above 0 decides the source position through its offset, ahead of `playPreEntry`.
void CAuChainItem::SetStart(int32_t entryPosition, const AuMusicFade& fadeIn, bool playPreEntry) {
    m_startPosition = entryPosition;
    int32_t delay = 0;
    if (m_pSegmentCtx != nullptr) {
        int32_t from = entryPosition;
        if (fadeIn.time > 0) {
            from = AuMusicSaturate(int64_t{entryPosition} + fadeIn.offset);
        } else if (playPreEntry) {
            from = AuMusicSaturate(int64_t{entryPosition} -
                                   m_pSegmentCtx->Segment().Grid().GetEntryPosition());
        }
        const int32_t positioned = m_pSegmentCtx->SetStartPosition(from, playPreEntry);
        // The distance from the source position to the anchor is added to what the segment asks
        // for. Entry position 0 with a pre-entry of 24000 starts at -24000, so the delay is 24000
        // plus that request.
        delay = AuMusicSaturate(int64_t{positioned} + entryPosition - from);
    }
    m_playTime = -delay;
    m_fadeIn = AuMusicFade{};
    m_playPending = true;
    SetDelay(delay);
    UpdateEarliest();
}

void CAuChainItem::SetPlay(const AuMusicFade& fade, int32_t time) {
    m_playTime = time;
    m_fadeIn = fade;
    m_playPending = true;
    UpdateEarliest();
}

void CAuChainItem::SetStop(const AuMusicFade& fade, int32_t time) {
    m_fadeOut = fade;
    m_stopTime = time;
    // A stop cannot come before a play still pending. It moves to the play time and its fade loses
    // the time between: a play at 4800 and a stop at 0 are 100 ms apart at 48 kHz, so a 250 ms
    // fade keeps 150 ms. A fade shorter than the gap becomes 0.
    if (m_playPending && time < m_playTime) {
        const int32_t lostMs = AuMusicSamplesToMs(m_playTime - time, AuMusicSampleRate());
        m_stopTime = m_playTime;
        const int64_t shortened = int64_t{m_fadeOut.time} - std::max(lostMs, 0);
        m_fadeOut.time = static_cast<uint32_t>(std::max<int64_t>(shortened, 0));
    }
    m_stopPending = true;
    UpdateEarliest();
}

// Without memory nothing changes, and the command stays the caller's to settle. A stinger's record
// is marked as being in the chain only once the command is stored.
AURESULT CAuChainItem::AddCommand(const AuChainCommand& command) {
    AuChainCommand* slot = m_commands.AddLast(4);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = command;
    if (command.kind == AuChainCommand::kStinger)
        command.stinger->flags |= AuStingerRecord::kInChain;
    UpdateEarliest();
    return AU_Success;
}

// Moves the commands later than `after` into `out`, their times still counted from this item's
// anchor. A started stinger stays, as its command now marks its end. When `out` cannot grow, those
// already moved stay there and the rest stay here.
AURESULT CAuChainItem::ExtractCommands(int32_t after, AuArray<AuChainCommand>& out) {
    AURESULT result = AU_Success;
    for (uint32_t i = 0; i < m_commands.Length();) {
        const AuChainCommand& command = m_commands[i];
        const bool startedStinger = command.kind == AuChainCommand::kStinger &&
                                    (command.stinger->flags & AuStingerRecord::kStarted) != 0;
        if (command.time <= after || startedStinger) {
            ++i;
            continue;
        }
        AuChainCommand* slot = out.AddLast(4);
        if (slot == nullptr) {
            result = AU_InsufficientMemory;
            break;
        }
        *slot = command;
        RemoveCommandAt(i);
    }
    UpdateEarliest();
    return result;
}

// The earliest position in the segment that a search may use: the cursor, or the time since the
// anchor without a segment, but never before 0 or the item's start position.
int32_t CAuChainItem::SearchStart() const {
    int32_t position = 0;
    if (m_pSegmentCtx != nullptr) {
        position = m_pSegmentCtx->Cursor();
    } else {
        position = AuMusicSaturate(-int64_t{Delay()});  // the time since the anchor
    }
    return std::max({position, 0, m_startPosition});
}

// Searches in segment positions and answers in samples from the anchor. With a start position of
// 24000, a sync point found at 72000 gives 48000. It fails when that lies beyond `limit`, and
// `point` is written only on success.
AURESULT CAuChainItem::FindSyncPoint(int32_t lead, uint32_t syncType, bool allowPreEntry,
                                     int32_t limit, int32_t& point) const {
    const int32_t from = AuMusicSaturate(int64_t{SearchStart()} + std::max(lead, 0));
    int32_t position = 0;
    if (m_pSegmentCtx == nullptr) {
        // Without a segment there is no meter or marker to search, so only an immediate sync has
        // an answer.
        if (syncType != AuMusicSync_Immediate) return AU_Fail;
        position = from;
    } else {
        const CAuMusicSegment& segment = m_pSegmentCtx->Segment();
        if (segment.Grid().GetSyncPosition(segment.EffectiveMeter(), from, syncType, !allowPreEntry,
                                           position) != AU_Success) {
            return AU_Fail;
        }
    }
    const int32_t fromAnchor = AuMusicSaturate(int64_t{position} - m_startPosition);
    if (fromAnchor > limit) return AU_Fail;
    point = fromAnchor;
    return AU_Success;
}

// Called when the segment has ended: cancels play and stop, drops the commands that lie after the
// end, and lets the segment go. Commands due by then and started stingers stay to be run.
void CAuChainItem::OnSegmentStopped(int32_t frameOffset) {
    // Both are over, whatever their time said.
    m_playPending = false;
    m_stopPending = false;
    // One sample before the window's start: with a delay of -300 the time becomes 299, and 299 -
    // 300 is -1.
    m_playTime = AuMusicSaturate(-int64_t{Delay()} - 1);
    m_stopTime = m_playTime;
    // The stop as a time from the anchor; a negative offset means the frame's end. Offset 200 with
    // a delay of -300 gives 500, so a command at 501 is dropped and one at 500 stays.
    const int32_t stoppedAt =
        AuMusicSaturate(int64_t{frameOffset < 0 ? kChainFrame : frameOffset} - Delay());
    for (uint32_t i = 0; i < m_commands.Length();) {
        // A copy, because the removal overwrites the slot; the command is out of the list before
        // DropCommand calls elsewhere.
        const AuChainCommand command = m_commands[i];
        const bool startedStinger = command.kind == AuChainCommand::kStinger &&
                                    (command.stinger->flags & AuStingerRecord::kStarted) != 0;
        if (command.time <= stoppedAt || startedStinger) {
            ++i;
            continue;
        }
        RemoveCommandAt(i);
        DropCommand(command);
    }
    UpdateEarliest();
    m_terminal = true;
    if (m_pSegmentCtx != nullptr) {
        CAuSegmentCtx* ctx = m_pSegmentCtx;
        m_pSegmentCtx = nullptr;
        // The link back is cut before the release, as the context may outlive this item's
        // reference.
        ctx->SetOwnerItem(nullptr);
        ctx->Release();
    }
}

//===-- [SECTION] chain ----------------------------------------------------===//

CAuMusicChain::~CAuMusicChain() {
    Clear();
}

// The plain chain plans nothing by itself: null ends the walk in Follow, with -1 as the delay.
CAuChainItem* CAuMusicChain::GenerateNext(int32_t& delay) {
    delay = -1;
    return nullptr;
}

void CAuMusicChain::OnItemBecameCurrent(CAuChainItem* /*item*/, int32_t /*entryPosition*/) {}

// The chain owns the node from here on; Unlink and Clear destroy it.
void CAuMusicChain::Append(CAuChainNode* node) {
    node->m_pNext = nullptr;
    if (m_pTail != nullptr) {
        m_pTail->m_pNext = node;
    } else {
        m_pHead = node;
    }
    m_pTail = node;
    ++m_count;
}

// `delay` counts from the anchor of the item before. Without memory the chain stays as it was and
// the result is null.
CAuChainItem* CAuMusicChain::AppendItem(int32_t delay, CAuSegmentCtx* segmentCtx) {
    CAuChainItem* item = CAuChainItem::Create(delay, segmentCtx);
    if (item != nullptr) Append(item);
    return item;
}

// A null `node` inserts at the head, which also sets the tail when the chain was empty.
void CAuMusicChain::InsertAfter(CAuChainNode* node, CAuChainNode* newNode) {
    if (node == nullptr) {
        newNode->m_pNext = m_pHead;
        m_pHead = newNode;
        if (m_pTail == nullptr) m_pTail = newNode;
        ++m_count;
        return;
    }
    newNode->m_pNext = node->m_pNext;
    node->m_pNext = newNode;
    if (m_pTail == node) m_pTail = newNode;
    ++m_count;
}

// `previous` must be the node right before, or null for the head. The links, the count and the
// current item are put right before the node is destroyed, so nothing in the chain points to it by
// then.
void CAuMusicChain::Unlink(CAuChainNode* previous, CAuChainNode* node) {
    if (previous != nullptr) {
        previous->m_pNext = node->m_pNext;
    } else {
        m_pHead = node->m_pNext;
    }
    if (m_pTail == node) m_pTail = previous;
    node->m_pNext = nullptr;
    --m_count;
    if (m_pCurrent == node) m_pCurrent = nullptr;
    node->Destroy();
}

CAuChainItem* CAuMusicChain::FirstItem() const {
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->IsActive()) return static_cast<CAuChainItem*>(node);
    }
    return nullptr;
}

CAuChainItem* CAuMusicChain::FirstSegmentItem() const {
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (!node->IsActive()) continue;
        auto* item = static_cast<CAuChainItem*>(node);
        if (item->SegmentCtx() != nullptr) return item;
    }
    return nullptr;
}

// Walks the nodes in time order. A delay of 0 or more counts from the last anchor not yet passed,
// a negative one from the window's start. In a window of 1000, items with delays 300 and 900 have
// anchors 300 and 1200. The first drops by 1000 to -700, the second by the 700 left after the
// first anchor to 200, which is 1200 - 1000.
void CAuMusicChain::Process(uint32_t frameLength) {
    const int64_t length = frameLength;
    int64_t base = 0;
    int64_t left = frameLength;
    uint32_t walked = 0;
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        ++walked;
        const int64_t anchor = int64_t{node->Delay()} + base;
        if (node->IsActive()) {
            auto* item = static_cast<CAuChainItem*>(node);
            if (anchor >= 0 && anchor < length) {
                // Only an anchor inside this window makes its item current. The hook is left out
                // on the last node the walk allows, where generating stops.
                m_pCurrent = item;
                if (walked != kMaxNodesPerFrame) OnItemBecameCurrent(item, item->StartPosition());
            }
            // Read before ProcessFrame lowers it; afterwards a delay of 300 would look like an
            // anchor already passed.
            const int32_t delayBefore = item->Delay();
            item->ProcessFrame(AuMusicSaturate(anchor), frameLength, static_cast<int32_t>(left));
            if (delayBefore >= 0) {
                // Later nodes are timed from this anchor.
                left = std::max<int64_t>(left - delayBefore, 0);
                base = anchor;
            }
        } else {
            // An inactive node loses the same time but does not become the base for later nodes.
            node->SetDelay(AuMusicSaturate(int64_t{node->Delay()} - left));
        }
        // The limit bounds the work of one frame even if the chain keeps growing at its tail
        // during the walk.
        if (walked == kMaxNodesPerFrame) {
            StopGenerating();
            break;
        }
    }
    RemoveDoneNodes();
}

void CAuMusicChain::ProcessChainOnly(int32_t anchor, uint32_t frameLength) {
    int64_t at = anchor;
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        at += node->Delay();
        if (!node->IsActive()) continue;
        // With 0 consumed the events in the window run while the delay stays, so the transition
        // can still time the chain afresh.
        static_cast<CAuChainItem*>(node)->ProcessFrame(AuMusicSaturate(at), frameLength, 0);
    }
}

void CAuMusicChain::RemoveDoneNodes() {
    // Items go only once their successor has been reached, so that the item
    // before the current one still bounds what the music knows of the past.
    CAuChainNode* previous = nullptr;
    CAuChainNode* node = m_pHead;
    while (node != nullptr) {
        CAuChainNode* next = node->m_pNext;
        if (!node->IsActive()) {
            if (node->IsDone()) {
                Unlink(previous, node);
            } else {
                previous = node;
            }
            node = next;
            continue;
        }
        auto* item = static_cast<CAuChainItem*>(node);
        // The first pass ends at an item that is still ahead, is last, has a successor not yet
        // reached, or still has something to do. The last item therefore stays even when it is
        // done.
        if (item->Delay() >= 0 || next == nullptr || next->Delay() >= 0 || !item->IsDone()) break;
        // An item that is done but not terminal is passed over and kept.
        if (item->IsTerminal()) {
            Unlink(previous, node);
        } else {
            previous = node;
        }
        node = next;
    }
    // From there on items stay, whatever their state, and only inactive nodes that are done are
    // taken out.
    while (node != nullptr) {
        CAuChainNode* next = node->m_pNext;
        if (!node->IsActive() && node->IsDone()) {
            Unlink(previous, node);
        } else {
            previous = node;
        }
        node = next;
    }
}

// Each node is unhooked before it is destroyed, so code reached from its destructor sees a chain
// that no longer holds it. Calling this on an empty chain does nothing.
void CAuMusicChain::Clear() {
    m_pCurrent = nullptr;
    while (m_pHead != nullptr) {
        CAuChainNode* node = m_pHead;
        m_pHead = node->m_pNext;
        node->m_pNext = nullptr;
        --m_count;
        if (m_pHead == nullptr) m_pTail = nullptr;
        node->Destroy();
    }
    m_pTail = nullptr;
    m_count = 0;
}

// Every segment is first told it stopped at the frame's start, which cuts it from its item; then
// the nodes go.
void CAuMusicChain::StopAndClear() {
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (!node->IsActive()) continue;
        auto* item = static_cast<CAuChainItem*>(node);
        if (item->SegmentCtx() != nullptr) item->OnSegmentStopped(0);
    }
    Clear();
}

// How far the earliest event of the chain lies before the first item's anchor, at least 0. A first
// item that plays at -48000 gives 48000; a second one with delay 10000 that plays at -20000 gives
// 10000, so the lead is 48000. The first item's own delay is left out, since this result replaces
// it.
int32_t CAuMusicChain::ComputeLead() const {
    int64_t lead = INT64_MIN;
    int64_t delays = 0;
    bool first = true;
    for (CAuChainNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (!node->IsActive()) continue;
        if (!first) delays += node->Delay();
        first = false;
        lead = std::max(lead, -(int64_t{static_cast<CAuChainItem*>(node)->Earliest()} + delays));
    }
    return lead == INT64_MIN ? 0 : AuMusicSaturate(std::max<int64_t>(lead, 0));
}

AURESULT CAuMusicChain::PrependStartMarker() {
    CAuChainItem* first = FirstItem();
    if (first == nullptr) return AU_Fail;
    // Created before the first item's delay changes, so a failure leaves the chain untouched. The
    // delay of -1 makes the marker's anchor already past: it is done at once and goes when the
    // first item is reached.
    CAuChainItem* marker = CAuChainItem::Create(-1, nullptr);
    if (marker == nullptr) return AU_InsufficientMemory;
    // With this delay the chain's earliest event falls on the window's start: a lead of 48000 puts
    // a play at -48000 on sample 0.
    first->SetDelay(ComputeLead());
    marker->SetTerminal();
    InsertAfter(nullptr, marker);
    m_pCurrent = marker;
    return AU_Success;
}
