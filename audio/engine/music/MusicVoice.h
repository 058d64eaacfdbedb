// The music voice: the playback instance of one track clip. It hangs under
// the segment context that started it (while that context plays, with the
// clip's start delay), takes its fades from the contexts above, and ends on
// the exact sample its context stops it at.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/music/MusicContext.h"
#include "audio/engine/objects/PlaybackInstance.h"

class CAuSegmentCtx;
struct AuTrackClip;

class CAuMusicPBI : public CAuPlaybackInstance, public CAuChildCtx {
public:
    // `info.node` is the track; the instance plays `clip` from `source`,
    // starting at `sourcePosition` samples into it.
    CAuMusicPBI(const AuInstanceCreateInfo& info, CAuSegmentCtx& parent, const AuTrackClip& clip,
                int32_t sourcePosition);
    ~CAuMusicPBI() override;

    // Joins the segment context's children, then the instance's own Init.
    AURESULT Init() override;
    // Leaves the stop list (unless it is stopping) and the children.
    void Term() override;

    // --- child interface ---
    // A voice never waits for its context: the segment context makes its
    // voices only while it plays, each with the start delay of its clip, and
    // no context plays its children through this call. It only ends a stop.
    void OnPlayed(int32_t frameOffset) override;
    void OnStopped(int32_t frameOffset) override;
    void OnPaused() override;
    void OnResumed() override;
    void SetFade(const void* key, float value) override;
    // The instance's life is the playback instance's own.
    void AddRef() override {}
    void Release() override {}

    const AuTrackClip& Clip() const { return *m_pClip; }
    CAuSegmentCtx& SegmentCtx() const;
    int32_t SourcePosition() const { return m_sourcePosition; }
    // Where the source starts when the voice starts late: asks the segment
    // context (AU_Fail: the clip is over, the voice should not start).
    // Nothing asks yet: a voice whose stream was late starts from its
    // planned position (the lower engine does not yet move such a stream).
    AURESULT UpdateSourceStartPosition();

private:
    // Modifier bit 1: outlives the recomputation of the parameters.
    static constexpr uint8_t kPersistentModifier = 2;

    const AuTrackClip* m_pClip;
    int32_t m_sourcePosition;
    bool m_stopping = false;
    bool m_joined = false;
};
