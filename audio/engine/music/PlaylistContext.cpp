// The playlist context: planning segment after segment on the container's
// rules, filling the chain ahead, jumps for switch rules, and the playlist
// container's context.
//
// Index: [SECTION] context, [SECTION] planning, [SECTION] chain,
// [SECTION] transitions, [SECTION] the container's context.
#include "audio/engine/music/PlaylistContext.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicTransition.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/music/SegmentContext.h"

//===-- [SECTION] context --------------------------------------------------===//

CAuPlaylistCtx* CAuPlaylistCtx::Create(CAuMusicPlaylistCntr& container) {
    return AuNew<CAuPlaylistCtx>(g_DefaultPoolId, container);
}

CAuPlaylistCtx::CAuPlaylistCtx(CAuMusicPlaylistCntr& container)
    : m_pContainer(&container), m_chain(*this), m_iterator(container) {
    m_pContainer->AddRef();
}

CAuPlaylistCtx::~CAuPlaylistCtx() {
    m_chain.Clear();
    m_pContainer->Release();
}

// firstItem stays null on every failure and is set only as the last step. The base is initialised
// before any segment is made, because AppendSegment passes this context to each segment context's
// Init.
AURESULT CAuPlaylistCtx::Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                              const AuMusicUserParams& params, CAuChainItem*& firstItem) {
    firstItem = nullptr;
    m_chain.Clear();
    AURESULT result = CAuChainCtx::Init(parent, gameObject, params);
    if (result != AU_Success) return result;
    if ((result = m_iterator.Start()) != AU_Success) return result;
    CAuChainItem* first = Generate();
    // An item without a segment context only marks where the music ends, so a plan that opens with
    // one has nothing to play.
    if (first == nullptr || first->SegmentCtx() == nullptr) return AU_Fail;
    m_chain.SetCurrent(first);
    FillAhead(first, first->StartPosition());
    if (IsTopLevel() && m_chain.PrependStartMarker() != AU_Success) return AU_Fail;
    firstItem = first;
    return AU_Success;
}

// Until this runs, the iterator's changes to the step groups are provisional: a jump or the end of
// the context puts the saved states back.
void CAuPlaylistCtx::CommitPlanning() {
    m_iterator.Commit();
}

CAuAudioNode* CAuPlaylistCtx::GetNode() const {
    return m_pContainer;
}

void CAuPlaylistCtx::OnStopped(int32_t frameOffset) {
    // The segments of the chain hold this context, so clearing the chain may drop the last other
    // reference. This one keeps the object alive until the iterator has been invalidated.
    AddRef();
    CAuMusicCtx::OnStopped(frameOffset);
    m_chain.Clear();
    // Nothing more is planned for music that has stopped.
    m_iterator.Invalidate();
    Release();
}

CAuChainItem* CAuPlaylistCtx::JumpTo(AuUniqueID playlistItemId) {
    if (playlistItemId == 0) return m_chain.FirstItem();
    AddRef();
    // The old items go before the iterator moves, so Generate finds no last item and chooses the
    // rule for a start from nothing (source id 0).
    m_chain.StopAndClear();
    CAuChainItem* first = nullptr;
    if (m_iterator.JumpTo(playlistItemId) == AU_Success) {
        first = Generate();
        // The segment to jump to could not be made; the empty item is taken out again, since a
        // null result promises an empty chain. AppendSegment has already invalidated the iterator.
        if (first != nullptr && first->SegmentCtx() == nullptr) {
            m_chain.Clear();
            first = nullptr;
        }
        if (first != nullptr) m_chain.SetCurrent(first);
    } else {
        m_iterator.Invalidate();
    }
    // With an empty chain this may be the end of the context, so only the local result is used
    // afterwards.
    Release();
    return first;
}

//===-- [SECTION] planning -------------------------------------------------===//

CAuChainItem* CAuPlaylistCtx::LastItem() const {
    // Inactive nodes are passed over, hence the walk over the whole chain instead of taking its
    // tail. The cast relies on active nodes being items.
    CAuChainItem* last = nullptr;
    for (CAuChainNode* node = m_chain.Head(); node != nullptr; node = node->Next()) {
        if (node->IsActive()) last = static_cast<CAuChainItem*>(node);
    }
    return last;
}

// The iterator stands on the segment to append next, so its id is read before Advance moves it on.
// For a playlist of one segment 10 played once, the first call appends 10 and leaves the iterator
// on id 0, the second appends the empty end item, and the third returns null.
CAuChainItem* CAuPlaylistCtx::Generate() {
    if (!m_iterator.IsValid()) return nullptr;
    CAuChainItem* previous = LastItem();
    const AuUniqueID segmentId = m_iterator.SegmentId();
    bool walkFailed = false;
    if (segmentId == 0) {
        // The playlist has ended: the music ends on the last segment's sync
        // point, and nothing more is planned.
        m_iterator.Invalidate();
    } else {
        walkFailed = m_iterator.Advance() != AU_Success;
    }
    CAuChainItem* first = AppendByRule(previous, segmentId);
    // Without memory to walk on, the music still has to end somewhere: after
    // this segment, rather than never.
    if (walkFailed) {
        // The last item is looked up again because the rule may have added two, a transition
        // segment and the destination. If it is already an empty item, the music ends there and no
        // second end is needed.
        CAuChainItem* last = LastItem();
        if (last != nullptr && last->SegmentCtx() != nullptr) (void)AppendByRule(last, 0);
    }
    return first;
}

// A missing previous segment counts as source id 0 and the end of the playlist as destination id
// 0. The end is reached directly, even when its rule names a transition segment.
CAuChainItem* CAuPlaylistCtx::AppendByRule(CAuChainItem* previous, AuUniqueID segmentId) {
    CAuSegmentCtx* previousCtx = previous != nullptr ? previous->SegmentCtx() : nullptr;
    const AuUniqueID sourceId = previousCtx != nullptr ? previousCtx->Segment().ID() : 0;
    const AuTransitionRule& rule = AuFindTransitionRuleByIds(*m_pContainer, sourceId, segmentId);
    const LeavingPart leaving{rule.sourceFade, rule.syncType, rule.playPostExit};
    const EnteringPart entering{rule.destinationFade, rule.entryType, rule.playPreEntry};
    if (!rule.hasTransitionSegment || segmentId == 0) {
        return AppendSegment(previous, segmentId, leaving, entering);
    }
    // Through the transition segment: into it at its entry cue, out of it
    // at its exit cue.
    const EnteringPart intoBridge{rule.transitionFadeIn, AuMusicEntry_EntryCue,
                                  rule.transitionPlayPreEntry};
    CAuChainItem* bridge = AppendSegment(previous, rule.transitionSegmentId, leaving, intoBridge);
    // If the transition segment cannot play, its empty item already ends the chain and the
    // iterator is invalid, so the destination is not appended behind it.
    if (bridge == nullptr || bridge->SegmentCtx() == nullptr) return bridge;
    const LeavingPart outOfBridge{rule.transitionFadeOut, AuMusicSync_ExitCue,
                                  rule.transitionPlayPostExit};
    (void)AppendSegment(bridge, segmentId, outOfBridge, entering);
    return bridge;
}

int32_t CAuPlaylistCtx::LeavingPoint(const CAuChainItem& previous,
                                     const LeavingPart& leaving) const {
    const CAuMusicSegment& segment = previous.SegmentCtx()->Segment();
    const CAuSegmentGrid& grid = segment.Grid();
    // A segment that starts before position 0 is measured from 0. With a start of 48000 and a sync
    // point at 192000 the result is 144000 samples; a sync point at 48000 would be refused and
    // replaced by the active duration.
    const int32_t start = std::max(previous.StartPosition(), 0);
    int32_t point = 0;
    // A point on the segment's own start would start the next segment with
    // it (and, every segment doing so, fill the chain at one time without
    // end): such a rule leaves at the exit cue.
    if (grid.GetSyncPosition(segment.EffectiveMeter(), start, leaving.syncType, true, point) !=
            AU_Success ||
        point <= start) {
        point = grid.GetActiveDuration();
    }
    return AuMusicSaturate(int64_t{point} - start);
}

CAuChainItem* CAuPlaylistCtx::AppendSegment(CAuChainItem* previous, AuUniqueID segmentId,
                                            const LeavingPart& leaving,
                                            const EnteringPart& entering) {
    const uint32_t rate = AuMusicSampleRate();
    int32_t out = 0;
    if (previous != nullptr && previous->SegmentCtx() != nullptr) {
        const CAuSegmentGrid& grid = previous->SegmentCtx()->Segment().Grid();
        const int32_t start = std::max(previous->StartPosition(), 0);
        out = LeavingPoint(*previous, leaving);
        // The previous segment fades out around the point, never before its
        // anchor.
        AuMusicFade fadeOut{leaving.fade.time, leaving.fade.curve, 0};
        // The fade ends at the rule's offset from the point, so it begins its own length earlier.
        // At 48000 Hz a fade of 1000 ms takes 48000 samples.
        int64_t offset = int64_t{leaving.fade.offset} - int64_t{fadeOut.time} * (rate / 1000);
        // The fade would begin before the previous anchor, so it begins on the anchor and is
        // shortened to what fits. With out at 24000, a 1000 ms fade and no offset at 48000 Hz,
        // offset goes from -48000 to -24000 and the time becomes 500 ms.
        if (offset < -int64_t{out}) {
            offset = -int64_t{out};
            const int64_t fadeSamples = std::max<int64_t>(int64_t{out} + leaving.fade.offset, 0);
            fadeOut.time = static_cast<uint32_t>(
                std::max(AuMusicSamplesToMs(AuMusicSaturate(fadeSamples), rate), 0));
        }
        // The post-exit is added only when there is neither a fade nor an offset; otherwise those
        // alone decide.
        if (fadeOut.time == 0 && offset == 0 && leaving.playPostExit) {
            offset = grid.GetPostExitDuration();
        }
        previous->SetStop(fadeOut, AuMusicSaturate(offset + grid.GetActiveDuration() - start));
    }
    // Anchors count from the previous item's anchor until it has come, from
    // now after.
    const int32_t delay = previous != nullptr && previous->Delay() < 0
                              ? AuMusicSaturate(int64_t{out} + previous->Delay())
                              : out;

    CAuSegmentCtx* segmentCtx = nullptr;
    int32_t entryPoint = 0;
    if (CAuMusicSegment* segment = AuFindMusicSegment(segmentId)) {
        uint32_t marker = 0;
        if (segment->Grid().GetEntryPoint(entering.entryType, 0, entryPoint, marker) !=
            AU_Success) {
            entryPoint = 0;
        }
        segmentCtx = CAuSegmentCtx::Create(*segment);
        // The lookup's reference is needed only until the context has been created.
        segment->Release();
        if (segmentCtx != nullptr) {
            segmentCtx->AddRef();  // until the item holds it
            if (segmentCtx->Init(this) != AU_Success) {
                segmentCtx->Release();
                segmentCtx = nullptr;
            }
        }
    }
    // A segment that is not loaded (or cannot play) ends the playlist there.
    if (segmentCtx == nullptr) m_iterator.Invalidate();

    // With a null context this is the empty item that ends the music. It still gets its delay, so
    // the end falls on the leaving point.
    CAuChainItem* item = m_chain.AppendItem(delay, segmentCtx);
    if (segmentCtx != nullptr) segmentCtx->Release();
    if (item == nullptr) {
        m_iterator.Invalidate();
        return nullptr;
    }
    if (segmentCtx != nullptr) {
        const bool preEntry = entering.playPreEntry && entering.entryType == AuMusicEntry_EntryCue;
        item->SetStart(entryPoint, entering.fade, preEntry);
        // The order matters here: lead is the delay as SetStart leaves it, and the next call then
        // puts the planned anchor back into the item.
        const int32_t lead = item->Delay();
        item->SetDelay(delay);
        AuMusicFade fadeIn{entering.fade.time, entering.fade.curve, segmentCtx->LookAheadLeft()};
        item->SetPlay(fadeIn, -lead);
    }
    // New items take over the hold count, so holds on the tail of the chain also cover what is
    // planned behind it later.
    if (previous != nullptr) item->SetHoldCount(previous->HoldCount());
    return item;
}

//===-- [SECTION] chain ----------------------------------------------------===//

void CAuPlaylistCtx::FillAhead(CAuChainItem* item, int32_t entryPosition) {
    // The count includes the item itself: one more item is kept planned behind it, or two when it
    // is entered past position 0.
    const uint32_t wanted = entryPosition > 0 ? 3 : 2;
    uint32_t counted = 0;
    for (CAuChainNode* node = item; node != nullptr; node = node->Next()) {
        if (!node->IsActive()) continue;
        if (++counted == wanted) return;
        // Next is read only after Generate has appended, so the loop goes on into the new items. A
        // null result means that the plan has ended, and the chain stays as short as it is.
        if (node == LastItem() && Generate() == nullptr) return;
    }
}

CAuChainItem* CAuPlaylistCtx::PlaylistChain::GenerateNext(int32_t& delay) {
    CAuChainItem* item = m_owner.Generate();
    delay = item != nullptr ? item->Delay() : -1;
    return item;
}

void CAuPlaylistCtx::PlaylistChain::OnItemBecameCurrent(CAuChainItem* item, int32_t entryPosition) {
    m_owner.FillAhead(item, entryPosition);
}

void CAuPlaylistCtx::PlaylistChain::StopGenerating() {
    m_owner.m_iterator.Invalidate();
}

//===-- [SECTION] transitions ----------------------------------------------===//

bool CAuPlaylistCtx::CanStartTransition(CAuSwitchTransition* record) {
    // A null record holds nothing and may start.
    return record == nullptr || !record->HoldsItems();
}

void CAuPlaylistCtx::OnTransitionDone(CAuSwitchTransition* record) {
    if (record != nullptr) record->ReleaseHolds();
}

bool AuJumpPlaylistForRule(const AuTransitionRuleMatch& match, CAuChainItem*& first) {
    const CAuMusicNode* through = match.destinationAncestor;
    if (through == nullptr || through->NodeType() != AuNodeMusicRanSeq || first == nullptr ||
        first->SegmentCtx() == nullptr) {
        return true;
    }
    CAuMusicCtx* holder = first->SegmentCtx()->ParentCtx();
    // The node comparison also justifies the cast below: through is a playlist container, and the
    // context that plays it is a playlist context.
    if (holder == nullptr || holder->GetNode() != through) return true;
    // An item id of 0 keeps the plan but still sets first to the first item of the chain.
    first = static_cast<CAuPlaylistCtx*>(holder)->JumpTo(match.rule->jumpToItem);
    return first != nullptr;
}

//===-- [SECTION] the container's context ----------------------------------===//

CAuChainCtx* CAuMusicPlaylistCntr::CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                                 const AuMusicUserParams& params,
                                                 CAuChainItem*& firstItem) {
    // A started playlist context is held by its segments.
    return AuStartCreatedCtx(CAuPlaylistCtx::Create(*this), parent, gameObject, params, firstItem);
}
