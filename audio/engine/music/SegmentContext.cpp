// The segment context: positioning with look-ahead, the frame's clip starts
// and the sample-exact stops of the clips' voices.
#include "audio/engine/music/SegmentContext.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/MusicVoice.h"
#include "audio/engine/objects/SourceDescriptor.h"

namespace {

// The look-ahead a clip's source needs at `position` (absolute): streamed
// sources start early, except those whose first part is in memory and that
// start from that part.
int32_t ClipLookAhead(const CAuMusicSource& source, const AuTrackClip& clip, int32_t position,
                      bool offsetCounts) {
    if (!source.IsStreamed()) return 0;
    if (source.HasPrefetch()) {
        const bool notStarted = clip.startPosition > position;
        if (notStarted || (offsetCounts && clip.sourceOffset != 0)) return 0;
    }
    return source.lookAhead;
}

// Maps any position into 0..duration-1, so a looping clip can start mid-source. The remainder
// keeps the sign of the dividend, hence the correction below: with a duration of 1000, 2300 gives
// 300 and -300 gives 700. A duration of zero or less yields 0 and avoids dividing by zero.
int32_t WrapSourcePosition(int64_t position, int32_t duration) {
    if (duration <= 0) return 0;
    const int64_t wrapped = position % duration;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + duration : wrapped);
}

}  // namespace

CAuSegmentCtx* CAuSegmentCtx::Create(CAuMusicSegment& segment) {
    return AuNew<CAuSegmentCtx>(g_DefaultPoolId, segment);
}

CAuSegmentCtx::CAuSegmentCtx(CAuMusicSegment& segment) : m_pSegment(&segment) {
    m_pSegment->AddRef();
    m_tracks.SetPool(g_DefaultPoolId);
    m_subtracks.SetPool(g_DefaultPoolId);
    m_stopList.SetPool(g_DefaultPoolId);
    const uint32_t count = segment.ChildCount();
    // Room for every child is reserved up front, so adding the tracks below never has to grow the
    // list.
    if (count != 0 && m_tracks.Reserve(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            CAuAudioNode* child = segment.ChildAt(i);
            if (child == nullptr || child->NodeType() != AuNodeMusicTrack) continue;
            child->AddRef();
            *m_tracks.AddLast() = static_cast<CAuMusicTrack*>(child);
        }
    }
}

CAuSegmentCtx::~CAuSegmentCtx() {
    // The references taken in the constructor are given back while the list still holds the
    // pointers.
    for (CAuMusicTrack* track : m_tracks) track->Release();
    m_tracks.Term();
    m_subtracks.Term();
    m_stopList.Term();
    m_pSegment->Release();
}

AURESULT CAuSegmentCtx::Init(CAuMusicCtx* parent) {
    const AURESULT joined = CAuMusicCtx::Init(parent);
    if (joined != AU_Success) return joined;
    constexpr uint32_t kPreallocatedStops = 2;
    // InsertStop grows the list by doubling its length, which gets nowhere from zero, so it relies
    // on this first reservation.
    if (!m_stopList.Reserve(kPreallocatedStops)) return AU_InsufficientMemory;
    if (m_tracks.Length() == 0) return AU_Success;
    if (!m_subtracks.Reserve(m_tracks.Length())) return AU_InsufficientMemory;
    // The choice is made once per context, and entry i belongs to track i. Clips of other
    // subtracks are skipped both when measuring the look-ahead and when scheduling.
    for (CAuMusicTrack* track : m_tracks) {
        *m_subtracks.AddLast() = static_cast<uint16_t>(track->SelectSubtrack());
    }
    return AU_Success;
}

//===-- positioning --------------------------------------------------------===//

int32_t CAuSegmentCtx::LookAheadNeededAt(int32_t absolute) const {
    int32_t needed = 0;
    for (uint32_t t = 0; t < m_tracks.Length() && t < m_subtracks.Length(); ++t) {
        const CAuMusicTrack& track = *m_tracks[t];
        for (uint32_t c = 0; c < track.ClipCount(); ++c) {
            const AuTrackClip& clip = track.Clip(c);
            if (clip.subtrack != m_subtracks[t]) continue;
            const CAuMusicSource* source = track.FindSource(clip.sourceId);
            if (source == nullptr) continue;
            const int32_t lookAhead = ClipLookAhead(*source, clip, absolute, false);
            // A clip still ahead needs less: with a look-ahead of 2000 and a start 500 samples
            // after `absolute`, 1500 is enough. One already under way needs it all. Starting from
            // zero keeps the result from going negative.
            needed = std::max(needed, lookAhead - std::max(clip.startPosition - absolute, 0));
        }
    }
    return needed;
}

// The cursor starts early by the look-ahead, so it can lie before the segment's own beginning. For
// position -500 with no pre-entry allowed and a look-ahead of 2000, start is 0, the cursor is
// -2000 and the result is 1500, the moment at which -500 falls on that timeline.
int32_t CAuSegmentCtx::SetStartPosition(int32_t position, bool allowPreEntry) {
    const int32_t entry = m_pSegment->Grid().GetEntryPosition();
    const int32_t start = std::max(position, allowPreEntry ? -entry : 0);
    const int32_t lookAhead = LookAheadNeededAt(entry + start);
    m_lookAheadLeft = lookAhead;
    m_cursor = start - lookAhead;
    m_firstFrame = true;
    return lookAhead + (position - start);
}

//===-- frames -------------------------------------------------------------===//

void CAuSegmentCtx::ScheduleClips(uint32_t frameOffset, int32_t windowStart, int32_t window) {
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    if (renderer == nullptr) return;
    const int32_t entry = m_pSegment->Grid().GetEntryPosition();
    for (uint32_t t = 0; t < m_tracks.Length() && t < m_subtracks.Length(); ++t) {
        CAuMusicTrack& track = *m_tracks[t];
        for (uint32_t c = 0; c < track.ClipCount(); ++c) {
            const AuTrackClip& clip = track.Clip(c);
            if (clip.subtrack != m_subtracks[t]) continue;
            CAuMusicSource* source = track.FindSource(clip.sourceId);
            if (source == nullptr) continue;
            // Compared with the window to decide when the voice is created; the delay passed on is
            // measured to the clip's audible start instead.
            const int32_t due = clip.startPosition - ClipLookAhead(*source, clip, windowStart, true);
            int32_t delay = 0;
            int32_t sourcePosition = clip.sourceOffset;
            if (m_firstFrame) {
                // The first audible position, once the look-ahead has run out. Clips that began
                // before the window are picked up in this first frame only, so they are judged
                // against this position.
                const int32_t heard = windowStart + m_lookAheadLeft;
                if (due >= windowStart + window) continue;
                if (clip.startPosition + clip.clipLength <= heard) continue;
                // Say 2000 samples of look-ahead are left and 10000 is heard first. A clip
                // starting at 10500 gets a delay of 2500 and plays from its own offset; one
                // starting at 9000 gets a delay of 2000 and enters its source 1000 samples further
                // on.
                const int32_t into = heard - clip.startPosition;
                if (into < 0) {
                    delay = m_lookAheadLeft - into;
                } else {
                    delay = m_lookAheadLeft;
                    sourcePosition = WrapSourcePosition(int64_t{clip.sourceOffset} + into,
                                                        clip.sourceDuration);
                }
            } else {
                if (due < windowStart || due >= windowStart + window) continue;
                // The delay includes the look-ahead: a clip at 5000 with a look-ahead of 2000 is
                // due at 3000, and a window starting at 2900 gives it 2100.
                delay = clip.startPosition - windowStart;
            }
            CAuMusicPBI* voice = nullptr;
            const AURESULT started = renderer->PlayTrackSource(
                *this, track, source, clip, sourcePosition,
                frameOffset + static_cast<uint32_t>(std::max(delay, 0)), &voice);
            if (started != AU_Success || voice == nullptr) continue;
            // Clip times count from the segment start but the cursor counts from the entry cue, so
            // the entry position is taken off.
            InsertStop(clip.startPosition + clip.clipLength - entry, voice);
        }
    }
}

void CAuSegmentCtx::InsertStop(int32_t stopTime, CAuMusicPBI* voice) {
    // Refused when the list is full or cannot grow. The voice is then stopped here, because
    // without an entry Process would never stop it at its clip's end.
    if (m_stopList.Length() >= kMaxStopEntries ||
        (m_stopList.Length() == m_stopList.Reserved() &&
         !m_stopList.Reserve(std::min(m_stopList.Length() * 2, kMaxStopEntries)))) {
        voice->OnStopped(0);
        return;
    }
    // After every entry with the same time: equal ends stop in start order.
    uint32_t at = m_stopList.Length();
    while (at > 0 && m_stopList[at - 1].stopTime > stopTime) --at;
    (void)m_stopList.AddLast();
    // Shifts from the back so that no entry is overwritten before it has been moved.
    for (uint32_t i = m_stopList.Length() - 1; i > at; --i) m_stopList[i] = m_stopList[i - 1];
    m_stopList[at] = StopEntry{stopTime, voice};
}

void CAuSegmentCtx::RemoveFromStopList(const CAuMusicPBI* voice) {
    for (uint32_t i = 0; i < m_stopList.Length(); ++i) {
        if (m_stopList[i].voice != voice) continue;
        m_stopList.RemoveAt(i);
        return;
    }
}

void CAuSegmentCtx::Process(uint32_t frameOffset) {
    // Stopping voices calls out of this object, so a reference is held in case the last other one
    // is dropped meanwhile.
    AddRef();
    // A start inside the frame covers only the rest of it, and the cursor advances by just that
    // much.
    const int32_t window = static_cast<int32_t>(CAuMusicRenderer::kFrameSamples - frameOffset);
    const int32_t windowStart = m_pSegment->Grid().GetEntryPosition() + m_cursor;
    // Scheduling comes before the stops, so a clip that both starts and ends in this window is
    // stopped in it too.
    ScheduleClips(frameOffset, windowStart, window);
    m_firstFrame = false;
    // The list is sorted, so looking at the front is enough. A stop exactly at the window's end
    // waits for the next frame.
    while (m_stopList.Length() != 0 && m_stopList[0].stopTime < m_cursor + window) {
        // Copied and removed before the call, since the voice may change the list in response; the
        // loop reads the front afresh each time.
        const StopEntry due = m_stopList[0];
        m_stopList.RemoveAt(0);
        // With the cursor at 1000 and a frameOffset of 56, a stop time of 1100 gives 156. An
        // overdue stop lands on frameOffset itself.
        const int32_t offset = std::max(due.stopTime - m_cursor, 0) + static_cast<int32_t>(frameOffset);
        due.voice->OnStopped(offset);
    }
    // Falls as the cursor rises, so their sum stays at the start position chosen in
    // SetStartPosition. It goes on below zero once the look-ahead is used up.
    m_lookAheadLeft -= window;
    m_cursor += window;
    Release();
}

void CAuSegmentCtx::OnPlayed(int32_t frameOffset) {
    AddRef();
    // The frame in which playback begins is processed here, from the offset to its end. The clamp
    // keeps the unsigned conversion from wrapping on a negative offset.
    Process(static_cast<uint32_t>(std::clamp(frameOffset, 0, 255)));
    SetPlaying(true);
    Release();
}

void CAuSegmentCtx::OnStopped(int32_t frameOffset) {
    AddRef();
    // Emptied before the base class handles the stop, so a voice that then asks to leave the list
    // finds nothing to remove.
    m_stopList.RemoveAll();
    CAuMusicCtx::OnStopped(frameOffset);
    // The owner is told last; the reference held here keeps the context alive if the owner lets go
    // of it.
    if (m_pOwnerItem != nullptr) m_pOwnerItem->OnSegmentStopped(frameOffset);
    Release();
}

//===-- queries ------------------------------------------------------------===//

namespace {

// At a rate of 48000, 24 samples are half a millisecond and give 1, and -24 gives -1. Negatives
// are rounded as positives and negated, as integer division truncates toward zero.
int32_t SamplesToMs(int64_t samples) {
    const int64_t rate = AuMusicSampleRate();
    const int64_t scaled = samples * 1000;
    // Half away from zero.
    return static_cast<int32_t>(scaled >= 0 ? (scaled + rate / 2) / rate
                                            : -((-scaled + rate / 2) / rate));
}

}  // namespace

void CAuSegmentCtx::GetSegmentInfo(int32_t itemPosition, int32_t itemDelay,
                                   AuSegmentInfo& out) const {
    const CAuSegmentGrid& grid = m_pSegment->Grid();
    out.currentPosition = SamplesToMs(int64_t{itemPosition} - itemDelay);
    out.preEntryDuration = SamplesToMs(grid.GetEntryPosition());
    out.activeDuration = SamplesToMs(grid.GetActiveDuration());
    out.postExitDuration = SamplesToMs(grid.GetPostExitDuration());
    // The counter runs negative after the look-ahead has passed, which is reported as 0.
    out.remainingLookAhead = m_lookAheadLeft > 0 ? SamplesToMs(m_lookAheadLeft) : 0;
}

AURESULT CAuSegmentCtx::GetSourceStartPosition(const CAuMusicPBI& voice, const AuTrackClip& clip,
                                               int32_t& sourcePosition,
                                               int32_t& startDelay) const {
    const CAuSourceDescriptor* source = voice.SourceDescriptor();
    int32_t lookAhead = 0;
    if (source != nullptr && source->IsStreamed()) {
        lookAhead = static_cast<const CAuMusicSource*>(source)->lookAhead;
    }
    // The absolute position reached once this voice's own look-ahead has passed, counted from the
    // current cursor.
    const int32_t at = m_cursor + m_pSegment->Grid().GetEntryPosition() + lookAhead;
    // The clip's end is exclusive, and on failure neither output is written.
    if (at >= clip.startPosition + clip.clipLength) return AU_Fail;
    // With `at` 3500, a clip start of 3000, a source offset of 200 and a duration of 1000, the
    // source starts at 700. The 64-bit first term keeps the sum from overflowing.
    sourcePosition = WrapSourcePosition(
        int64_t{clip.sourceOffset} + lookAhead + m_cursor + m_pSegment->Grid().GetEntryPosition() -
            clip.startPosition,
        clip.sourceDuration);
    startDelay = lookAhead;
    return AU_Success;
}
