// The chain-driven context base and the single-segment context: the plan of
// one segment from a position to its end, and seeking in it.
#include "audio/engine/music/ChainContext.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicInstance.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/SegmentContext.h"

//===-- chain-driven context -----------------------------------------------===//

AURESULT CAuChainCtx::Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                           const AuMusicUserParams& params) {
    // A failed join and a successful join under a parent both end here. Only a context without a
    // parent goes on to the renderer, which fails with AU_Fail when there is none.
    const AURESULT joined = CAuMusicCtx::Init(parent);
    if (joined != AU_Success || parent != nullptr) return joined;
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    if (renderer == nullptr) return AU_Fail;
    return renderer->AddTopLevel(this, params, gameObject);
}

CAuMusicInstance* CAuChainCtx::MusicInstance() const {
    // Every instance of the music tree is made by a chain-driven context.
    return static_cast<CAuMusicInstance*>(Instance());
}

IAuMusicInstance* CAuChainCtx::CreateInstance() {
    return AuNew<CAuMusicInstance>(g_DefaultPoolId, *this);
}

// The base refuses to seek and leaves the caller's value untouched; a context that can seek
// overrides both calls.
AURESULT CAuChainCtx::SeekByTime(int32_t& /*milliseconds*/, bool /*snapToMarker*/) {
    return AU_Fail;
}

AURESULT CAuChainCtx::SeekByPercent(float& /*fraction*/, bool /*snapToMarker*/) {
    return AU_Fail;
}

// Succeeds with a cleared `out` when the current item holds no segment, as a start marker does.
// Failure means there is no chain or no current item.
AURESULT CAuChainCtx::GetSegmentInfo(AuSegmentInfo& out) {
    CAuMusicChain* chain = GetChain();
    CAuChainItem* item = chain != nullptr ? chain->Current() : nullptr;
    if (item == nullptr) return AU_Fail;
    out = AuSegmentInfo{};
    if (CAuSegmentCtx* ctx = item->SegmentCtx(); ctx != nullptr) {
        ctx->GetSegmentInfo(item->StartPosition(), item->Delay(), out);
    }
    return AU_Success;
}

// GetChain is null unless a derived context supplies a chain, so a context without one lets the
// frame pass.
void CAuChainCtx::Process(uint32_t frameLength) {
    if (CAuMusicChain* chain = GetChain(); chain != nullptr) chain->Process(frameLength);
}

void CAuChainCtx::ProcessChainOnly(int32_t anchor, uint32_t frameLength) {
    if (CAuMusicChain* chain = GetChain(); chain != nullptr) {
        chain->ProcessChainOnly(anchor, frameLength);
    }
}

//===-- single segment -----------------------------------------------------===//

CAuSingleSegmentCtx* CAuSingleSegmentCtx::Create(CAuMusicSegment& segment) {
    return AuNew<CAuSingleSegmentCtx>(g_DefaultPoolId, segment);
}

CAuSingleSegmentCtx::CAuSingleSegmentCtx(CAuMusicSegment& segment)
    : m_pSegment(&segment), m_chain(this) {
    m_pSegment->AddRef();
}

// The chain goes first, so that its items let go of their segment contexts while the reference on
// the segment is still held.
CAuSingleSegmentCtx::~CAuSingleSegmentCtx() {
    m_chain.Clear();
    m_pSegment->Release();
}

CAuAudioNode* CAuSingleSegmentCtx::GetNode() const {
    return m_pSegment;
}

// The base must join the parent or the renderer first, since Start hangs the segment's context
// below this one and asks IsTopLevel. When Start fails the context is already joined, and the
// caller has to stop it.
AURESULT CAuSingleSegmentCtx::Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                   const AuMusicUserParams& params) {
    const AURESULT joined = CAuChainCtx::Init(parent, gameObject, params);
    if (joined != AU_Success) return joined;
    // From the segment's very start: the whole pre-entry plays.
    return Start(-m_pSegment->Grid().GetEntryPosition());
}

// Plans the segment item, its stop, a start marker for top-level music and a closing item.
// Positions count from the entry cue, so a negative one lies in the pre-entry. A failure halfway
// leaves a partial chain for the caller to clear.
AURESULT CAuSingleSegmentCtx::Start(int32_t position) {
    const CAuSegmentGrid& grid = m_pSegment->Grid();
    const int64_t toEnd = int64_t{grid.GetActiveDuration()} + grid.GetPostExitDuration();
    // The end itself is refused too: with 96000 active and 12000 post-exit samples, 107999 is the
    // last position that plays.
    if (position >= toEnd) return AU_Fail;

    CAuSegmentCtx* segmentCtx = CAuSegmentCtx::Create(*m_pSegment);
    if (segmentCtx == nullptr) return AU_Fail;
    segmentCtx->AddRef();  // until the item holds it
    if (segmentCtx->Init(this) != AU_Success) {
        segmentCtx->Release();
        return AU_Fail;
    }
    CAuChainItem* item = m_chain.AppendItem(0, segmentCtx);
    // A made item holds its own reference by now; without an item, this gives up the one taken
    // above.
    segmentCtx->Release();
    if (item == nullptr) return AU_Fail;
    m_chain.SetCurrent(item);
    item->SetStartTopLevel(position);
    // The stop is timed from the item's anchor, which is the start position or, for a start in the
    // pre-entry, the entry cue. With an end at 108000, position 24000 stops at 84000 and position
    // -24000 at 108000.
    const int64_t stop = position >= 0 ? toEnd - position : toEnd;
    item->SetStop(AuMusicFade{}, static_cast<int32_t>(stop));

    // This must follow the item's start and stop: the marker's lead is worked out from the events
    // already planned. It also replaces the segment item as the current one.
    if (IsTopLevel() && m_chain.PrependStartMarker() != AU_Success) return AU_Fail;

    // The exit cue as the segment item's anchor sees it; after a seek into
    // the post-exit it has passed, and the closing item then sits on the
    // anchor itself.
    const int32_t exit = std::max(grid.GetActiveDuration() - std::max(position, 0), 0);
    // The closing item holds no segment. With 96000 active samples it lies 72000 after the anchor
    // for position 24000, and 96000 after it for a start in the pre-entry.
    if (m_chain.AppendItem(exit, nullptr) == nullptr) return AU_Fail;
    return AU_Success;
}

void CAuSingleSegmentCtx::Process(uint32_t frameLength) {
    m_chain.Process(frameLength);
}

void CAuSingleSegmentCtx::ProcessChainOnly(int32_t anchor, uint32_t frameLength) {
    m_chain.ProcessChainOnly(anchor, frameLength);
}

void CAuSingleSegmentCtx::OnStopped(int32_t frameOffset) {
    // The base's stop may drop the last outside reference, and the chain is still needed after it.
    AddRef();
    CAuMusicCtx::OnStopped(frameOffset);
    m_chain.Clear();
    Release();
}

// Searches from the head rather than asking for the current item, because the start marker is
// current until the segment's anchor is reached and it holds no segment.
AURESULT CAuSingleSegmentCtx::GetSegmentInfo(AuSegmentInfo& out) {
    for (CAuChainNode* node = m_chain.Head(); node != nullptr; node = node->Next()) {
        if (!node->IsActive()) continue;
        const auto* item = static_cast<const CAuChainItem*>(node);
        if (item->SegmentCtx() == nullptr) continue;
        out = AuSegmentInfo{};
        item->SegmentCtx()->GetSegmentInfo(item->StartPosition(), item->Delay(), out);
        return AU_Success;
    }
    return AU_Fail;
}

// Returns Start's result. The old music has stopped by then, so a position Start refuses leaves
// the context with an empty chain.
AURESULT CAuSingleSegmentCtx::SeekTo(int32_t position) {
    AddRef();
    // Everything below stops at once: voices, the segment, stingers.
    for (CAuChildCtx* child = FirstChild(); child != nullptr;) {
        // The sibling is read first because a stopped child may leave the list; the reference
        // keeps the child alive through its own stop.
        CAuChildCtx* next = child->NextSibling();
        child->AddRef();
        child->OnStopped(0);
        child->Release();
        child = next;
    }
    m_chain.Clear();
    const AURESULT result = Start(position);
    if (result != AU_Success) m_chain.Clear();
    Release();
    return result;
}

AURESULT CAuSingleSegmentCtx::SeekByTime(int32_t& milliseconds, bool snapToMarker) {
    const uint32_t rate = AuMusicSampleRate();
    int64_t position = AuMusicWholeMsToSamples(milliseconds, rate);
    const CAuSegmentGrid& grid = m_pSegment->Grid();
    if (snapToMarker) {
        const uint32_t marker = grid.FindNearestMarker(static_cast<int32_t>(position));
        // Marker positions count from the segment's start, seek positions from the entry cue. A
        // marker at 72000 with the entry cue at 24000 gives 48000, handed back as 1000 ms at 48
        // kHz.
        position = int64_t{grid.Marker(marker).position} - grid.GetEntryPosition();
        milliseconds = AuMusicSamplesToMs(static_cast<int32_t>(position), rate);
    }
    return SeekTo(static_cast<int32_t>(position));
}

AURESULT CAuSingleSegmentCtx::SeekByPercent(float& fraction, bool snapToMarker) {
    const CAuSegmentGrid& grid = m_pSegment->Grid();
    const int32_t active = grid.GetActiveDuration();
    // The fraction is of the active duration and is not held to 0..1: a negative one reaches into
    // the pre-entry, one above 1 into the post-exit. The clamp keeps the cast defined, and a NaN
    // or infinite product becomes the entry cue.
    const double wanted = static_cast<double>(fraction) * active;
    auto position = static_cast<int32_t>(
        std::isfinite(wanted) ? std::clamp(wanted, double{INT32_MIN}, double{INT32_MAX}) : 0.0);
    if (snapToMarker) {
        const uint32_t marker = grid.FindNearestMarker(position);
        position = grid.Marker(marker).position - grid.GetEntryPosition();
        // A segment without active duration reports 0 instead of dividing by zero.
        fraction = active > 0 ? static_cast<float>(position) / static_cast<float>(active) : 0.0f;
    }
    return SeekTo(position);
}

//===-- the segment's context ----------------------------------------------===//

CAuChainCtx* CAuMusicSegment::CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                            const AuMusicUserParams& params,
                                            CAuChainItem*& firstItem) {
    firstItem = nullptr;
    CAuSingleSegmentCtx* ctx = CAuSingleSegmentCtx::Create(*this);
    if (ctx == nullptr) return nullptr;
    ctx->AddRef();
    // Init may have joined the parent or the renderer before it failed, so the context is stopped
    // before the creation's reference goes.
    if (ctx->Init(parent, gameObject, params) != AU_Success) {
        (void)ctx->Stop(AuMusicFade{}, -1);
        ctx->Release();
        return nullptr;
    }
    // Looks past the start marker that top-level music has at its head.
    firstItem = ctx->GetChain()->FirstSegmentItem();
    // Its children hold it from here on (a released context with nothing
    // below it goes at once).
    ctx->Release();
    return ctx;
}
