// The segment context: the leaf of the music context tree that plays one
// segment. It is positioned once, then advanced a frame at a time by the
// chain item that holds it; each frame it starts the voices of the clips
// that come due (early by their sources' look-ahead) and stops those whose
// clip ends inside the frame, on the exact sample.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/music/MusicContext.h"

class CAuMusicPBI;
class CAuMusicSegment;
class CAuMusicTrack;
struct AuTrackClip;

// What holds a segment context in a chain: it hears when the segment
// stopped, to drop the events it still had for it.
class IAuSegmentCtxOwner {
public:
    virtual void OnSegmentStopped(int32_t frameOffset) = 0;

protected:
    ~IAuSegmentCtxOwner() = default;
};

class CAuSegmentCtx : public CAuMusicCtx {
public:
    // The stop list holds at most this many voices; a voice past it is
    // stopped at once.
    static constexpr uint32_t kMaxStopEntries = 256;

    // Null without memory. Takes a reference on the segment and its tracks.
    static CAuSegmentCtx* Create(CAuMusicSegment& segment);
    explicit CAuSegmentCtx(CAuMusicSegment& segment);
    ~CAuSegmentCtx() override;

    // Joins `parent` (a chain-driven context), prepares the stop list and
    // picks each track's subtrack. AU_InsufficientMemory.
    [[nodiscard]] AURESULT Init(CAuMusicCtx* parent);

    // Positions the segment so that `position` (from the entry cue) is
    // heard after the returned number of samples: the look-ahead its clips
    // need there, plus any part of a pre-entry it may not play.
    int32_t SetStartPosition(int32_t position, bool allowPreEntry);
    // One frame from `frameOffset` (0..255) to its end.
    void Process(uint32_t frameOffset);
    // The segment's position for the item that holds it at `itemPosition`
    // with `itemDelay` to its anchor.
    void GetSegmentInfo(int32_t itemPosition, int32_t itemDelay, AuSegmentInfo& out) const;

    void OnPlayed(int32_t frameOffset) override;
    void OnStopped(int32_t frameOffset) override;

    // The voice asks where its source starts (the third music query of a
    // playback instance): AU_Fail when its clip has ended by now.
    AURESULT GetSourceStartPosition(const CAuMusicPBI& voice, const AuTrackClip& clip,
                                    int32_t& sourcePosition, int32_t& startDelay) const;
    // A voice ending before its clip does leaves the stop list.
    void RemoveFromStopList(const CAuMusicPBI* voice);

    CAuMusicSegment& Segment() const { return *m_pSegment; }
    int32_t Cursor() const { return m_cursor; }
    int32_t LookAheadLeft() const { return m_lookAheadLeft; }
    uint32_t StopListLength() const { return m_stopList.Length(); }
    // The voices in the order they will be stopped.
    const CAuMusicPBI* StopListVoice(uint32_t index) const { return m_stopList[index].voice; }
    IAuSegmentCtxOwner* OwnerItem() const { return m_pOwnerItem; }
    void SetOwnerItem(IAuSegmentCtxOwner* owner) { m_pOwnerItem = owner; }
    uint32_t TrackCount() const { return m_tracks.Length(); }
    CAuMusicTrack* Track(uint32_t index) const { return m_tracks[index]; }

private:
    struct StopEntry {
        int32_t stopTime;  // samples from the entry cue
        CAuMusicPBI* voice;
    };
    // The look-ahead the clips of the selected subtracks need to be heard
    // at `absolute` (from the segment start).
    int32_t LookAheadNeededAt(int32_t absolute) const;
    void ScheduleClips(uint32_t frameOffset, int32_t windowStart, int32_t window);
    void InsertStop(int32_t stopTime, CAuMusicPBI* voice);

    CAuMusicSegment* m_pSegment;  // one reference
    AuArray<CAuMusicTrack*> m_tracks;  // one reference each
    AuArray<uint16_t> m_subtracks;  // one per track
    AuArray<StopEntry> m_stopList;  // sorted by stopTime, ties in insertion order
    IAuSegmentCtxOwner* m_pOwnerItem = nullptr;
    int32_t m_cursor = 0;  // position at the start of the next frame, from the entry cue
    int32_t m_lookAheadLeft = 0;
    bool m_firstFrame = true;
};
