// The music voice: a playback instance that is also the child of a segment
// context.
#include "audio/engine/music/MusicVoice.h"

#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/SegmentContext.h"

namespace {

AuInstanceCreateInfo WithStart(AuInstanceCreateInfo info, int32_t sourcePosition) {
    info.startPosition = static_cast<uint32_t>(sourcePosition > 0 ? sourcePosition : 0);
    return info;
}

}  // namespace

CAuMusicPBI::CAuMusicPBI(const AuInstanceCreateInfo& info, CAuSegmentCtx& parent,
                         const AuTrackClip& clip, int32_t sourcePosition)
    : CAuPlaybackInstance(WithStart(info, sourcePosition)),
      m_pClip(&clip),
      m_sourcePosition(sourcePosition) {
    m_pParentCtx = &parent;
}

CAuMusicPBI::~CAuMusicPBI() = default;

CAuSegmentCtx& CAuMusicPBI::SegmentCtx() const {
    return *static_cast<CAuSegmentCtx*>(m_pParentCtx);
}

AURESULT CAuMusicPBI::Init() {
    CAuMusicCtx* parent = m_pParentCtx;
    parent->AddChild(this);
    m_joined = true;
    // A voice that starts during a fade of a context above takes the fade
    // where it stands.
    for (const CAuMusicCtx* ctx = parent; ctx != nullptr; ctx = ctx->ParentCtx()) {
        (void)SetModifier(ctx->PlayStopFactorKey(), kPersistentModifier, ctx->PlayStopFactor());
        (void)SetModifier(ctx->PauseResumeFactorKey(), kPersistentModifier,
                          ctx->PauseResumeFactor());
    }
    return CAuPlaybackInstance::Init();
}

void CAuMusicPBI::Term() {
    if (m_joined) {
        CAuSegmentCtx& segment = SegmentCtx();
        if (!m_stopping) segment.RemoveFromStopList(this);
        m_joined = false;
        // The parent may go with its last reference: nothing of it is read
        // after this.
        segment.RemoveChild(this);
    }
    CAuPlaybackInstance::Term();
}

void CAuMusicPBI::OnPlayed(int32_t /*frameOffset*/) {
    m_stopping = false;
}

void CAuMusicPBI::OnStopped(int32_t frameOffset) {
    SetStopOffset(frameOffset);
    m_stopping = true;
    StopWithFade(0, AuCurveInterpolation_Linear, StopOffset() < 0);
}

void CAuMusicPBI::OnPaused() {
    Pause(false);
}

void CAuMusicPBI::OnResumed() {
    Resume();
    // The instance's own pause silenced it; the contexts above carry the
    // fade of the resume.
    m_pauseResumeRatio = 1.0f;
    RecomputeEffective();
}

void CAuMusicPBI::SetFade(const void* key, float value) {
    (void)SetModifier(key, kPersistentModifier, value);
    RecomputeEffective();
}

AURESULT CAuMusicPBI::UpdateSourceStartPosition() {
    int32_t position = 0;
    int32_t delay = 0;
    const AURESULT result = SegmentCtx().GetSourceStartPosition(*this, *m_pClip, position, delay);
    if (result != AU_Success) return result;
    m_sourcePosition = position;
    SetStartDelay(static_cast<uint32_t>(delay));
    return AU_Success;
}
