// The music context base: reference counting, the child list and the fades
// a context applies to every voice below it.
#include "audio/engine/music/MusicContext.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicRenderer.h"
#include "tov/Assert/Assert.h"

// The reference count starts at zero, so a new context has no holder until its first AddRef.
CAuMusicCtx::CAuMusicCtx() = default;

// The transitions carry this context as their user, so they are detached before the memory goes;
// otherwise a later fade update would call into a freed object.
CAuMusicCtx::~CAuMusicCtx() {
    RemoveTransitions();
}

// The block address is taken first because the cast needs a live object; the virtual destructor
// then runs from the most derived class down.
void CAuMusicCtx::Destroy() {
    // The block starts at the most derived object, which a base pointer of a
    // class with several bases need not.
    void* block = dynamic_cast<void*>(this);
    this->~CAuMusicCtx();
    AU::MemoryMgr::Free(g_DefaultPoolId, block);
}

AURESULT CAuMusicCtx::Init(CAuMusicCtx* parent) {
    if (parent == nullptr) return AU_Success;
    parent->AddChild(this);
    // Copied once: a SetInstance on the parent after this does not reach children already linked,
    // so the parent needs its instance first.
    m_pInstance = parent->m_pInstance;
    return AU_Success;
}

// New children go to the front, so walks over the list meet the newest first. The reference taken
// is on the parent; the child gains none.
void CAuMusicCtx::AddChild(CAuChildCtx* child) {
    child->m_pParentCtx = this;
    child->m_pNextSibling = m_pFirstChild;
    m_pFirstChild = child;
    AddRef();
}

// Walks the links rather than the nodes, so the first child needs no special case. A child that is
// not in the list changes nothing and releases nothing.
void CAuMusicCtx::RemoveChild(CAuChildCtx* child) {
    for (CAuChildCtx** link = &m_pFirstChild; *link != nullptr; link = &(*link)->m_pNextSibling) {
        if (*link != child) continue;
        *link = child->m_pNextSibling;
        child->m_pNextSibling = nullptr;
        child->m_pParentCtx = nullptr;
        Release();  // may destroy this context: nothing follows
        return;
    }
}

void CAuMusicCtx::AddRef() {
    ++m_refCount;
}

void CAuMusicCtx::Release() {
    TOV_ASSERT(m_refCount > 0 && "music context released more often than referenced");
    if (--m_refCount != 0) return;
    if (m_pParentCtx == nullptr) {
        if (CAuMusicRenderer* renderer = CAuMusicRenderer::Get(); renderer != nullptr) {
            renderer->RemoveTopLevel(this);
        }
    } else {
        // Keeps the count at one while the parent unlinks this child, so the
        // parent's release cannot come back here.
        m_refCount = 1;
        // If this child held the last reference on the parent, the parent is destroyed inside this
        // call.
        m_pParentCtx->RemoveChild(this);
        m_refCount = 0;
    }
    Destroy();
}

//===-- fades --------------------------------------------------------------===//

bool CAuMusicCtx::StartTransition(CAuTransition*& handle, uint32_t target, float from, float to,
                                  const AuMusicFade& fade) {
    if (g_pTransitionMgr == nullptr) return false;
    AuTransitionParams params;
    params.user = this;
    params.kind = target;
    params.start = from;
    params.target = to;
    params.timeMs = static_cast<int32_t>(fade.time);
    params.shape = static_cast<AuCurveInterpolation>(fade.curve);
    params.decibels = false;  // the factor follows the dB value linearly
    params.mirror = true;
    handle = g_pTransitionMgr->AddTransition(params, true);
    return handle != nullptr;
}

void CAuMusicCtx::RetargetTransition(CAuTransition* handle, uint32_t target, float to,
                                     const AuMusicFade& fade) {
    // The new kind travels with the new end value because TransUpdateValue decides by kind what
    // the end means: a fade-in turned into a stop must finish as kFadeStop to reach OnStopped.
    if (g_pTransitionMgr == nullptr) return;
    (void)g_pTransitionMgr->ChangeTransitionTarget(handle, target, to, static_cast<int32_t>(fade.time),
                                                   static_cast<AuCurveInterpolation>(fade.curve),
                                                   AuValueMeaning_Independent);
}

void CAuMusicCtx::RemoveTransitions() {
    if (g_pTransitionMgr != nullptr) {
        if (m_pPlayStopTransition != nullptr) {
            (void)g_pTransitionMgr->RemoveTransitionUser(m_pPlayStopTransition, this);
        }
        if (m_pPauseResumeTransition != nullptr) {
            (void)g_pTransitionMgr->RemoveTransitionUser(m_pPauseResumeTransition, this);
        }
    }
    m_pPlayStopTransition = nullptr;
    m_pPauseResumeTransition = nullptr;
}

AURESULT CAuMusicCtx::Play(const AuMusicFade& fade, int32_t frameOffset) {
    // Held until the end because the calls below may drop other references. The closing Release
    // may destroy the context, so no member is read after it.
    AddRef();
    if (m_pPlayStopTransition != nullptr) {
        RetargetTransition(m_pPlayStopTransition, kFadePlay, 0.0f, fade);
    } else if (fade.time > 0) {
        if (StartTransition(m_pPlayStopTransition, kFadePlay, kSilenceDb, 0.0f, fade)) {
            if (fade.offset != 0) {
                // Whole 256-sample frames: an offset of 1000 samples shifts by 3, and the
                // remaining 232 samples are dropped.
                m_pPlayStopTransition->ShiftStart(static_cast<float>(fade.offset / 256));
            }
        } else {
            TransUpdateValue(kFadePlay, 0.0f, true);
        }
    } else {
        // Needed even without a fade: the play factor starts at 0, and 0 dB brings it to 1.
        TransUpdateValue(kFadePlay, 0.0f, true);
    }
    OnPlayed(frameOffset);
    Release();
    return AU_Success;
}

// Only a stop with time 0 and no fade running keeps `frameOffset`. In the other cases OnStopped
// comes from TransUpdateValue with -1, once the fade is done or could not be made.
AURESULT CAuMusicCtx::Stop(const AuMusicFade& fade, int32_t frameOffset) {
    AddRef();
    if (m_pPlayStopTransition != nullptr) {
        RetargetTransition(m_pPlayStopTransition, kFadeStop, kSilenceDb, fade);
    } else if (fade.time == 0) {
        OnStopped(frameOffset);
    } else if (!StartTransition(m_pPlayStopTransition, kFadeStop, 0.0f, kSilenceDb, fade)) {
        TransUpdateValue(kFadeStop, kSilenceDb, true);
    }
    Release();
    return AU_Success;
}

AURESULT CAuMusicCtx::Pause(const AuMusicFade& fade) {
    AddRef();
    ++m_pauseCount;
    if (m_pPauseResumeTransition != nullptr) {
        RetargetTransition(m_pPauseResumeTransition, kFadePause, kSilenceDb, fade);
    } else if (!StartTransition(m_pPauseResumeTransition, kFadePause, 0.0f, kSilenceDb, fade)) {
        TransUpdateValue(kFadePause, kSilenceDb, true);
    }
    Release();
    return AU_Success;
}

AURESULT CAuMusicCtx::Resume(const AuMusicFade& fade, bool isMasterResume) {
    // Pauses nest: after two pauses the first resume only lowers the count to 1 and the second one
    // resumes. A master resume clears the count whatever it is.
    if (!isMasterResume && m_pauseCount > 1) {
        --m_pauseCount;
        return AU_Success;
    }
    AddRef();
    m_pauseCount = 0;
    if (m_pPauseResumeTransition != nullptr) {
        RetargetTransition(m_pPauseResumeTransition, kFadeResume, 0.0f, fade);
    } else if (fade.time == 0) {
        m_pauseResumeFactor = 1.0f;
        SetFade(&m_pauseResumeFactor, 1.0f);
    } else {
        // The inverse of AuMusicFadeFactor, so the fade starts at the present level: a factor of
        // 0.5 gives -48.15 dB.
        const float from = m_pauseResumeFactor * 96.3f - 96.3f;
        if (!StartTransition(m_pPauseResumeTransition, kFadeResume, from, 0.0f, fade)) {
            m_pauseResumeFactor = 1.0f;
            SetFade(&m_pauseResumeFactor, 1.0f);
        }
    }
    // Runs as the fade begins, so the children are already going while the level rises. A pause
    // does the opposite and calls OnPaused only when its fade has ended.
    OnResumed();
    Release();
    return AU_Success;
}

void CAuMusicCtx::TransUpdate(uint32_t kind, float value, bool done) {
    TransUpdateValue(kind, value, done);
}

void CAuMusicCtx::TransUpdateValue(uint32_t target, float valueDb, bool isDone) {
    // Linear in dB: -96.3 gives 0, -48.15 gives 0.5 and 0 gives 1.
    const float factor = AuMusicFadeFactor(valueDb);
    switch (target) {
        case kFadePlay:
        case kFadeStop:
            m_playStopFactor = factor;
            SetFade(&m_playStopFactor, factor);
            if (isDone) {
                // Cleared before OnStopped, so that a Play or Stop made from there starts a new
                // fade instead of retargeting the finished one.
                m_pPlayStopTransition = nullptr;
                if (target == kFadeStop) {
                    AddRef();
                    OnStopped(-1);
                    Release();
                }
            }
            return;
        case kFadePause:
        case kFadeResume:
            m_pauseResumeFactor = factor;
            SetFade(&m_pauseResumeFactor, factor);
            if (isDone) {
                m_pPauseResumeTransition = nullptr;
                if (target == kFadePause) OnPaused();
            }
            return;
        default:
            return;
    }
}

//===-- child interface ----------------------------------------------------===//

void CAuMusicCtx::OnPlayed(int32_t /*frameOffset*/) {
    SetPlaying(true);
}

void CAuMusicCtx::OnStopped(int32_t frameOffset) {
    // Each child that leaves the list releases this context; without this reference the last one
    // could destroy it in the middle of the loop.
    AddRef();
    for (CAuChildCtx* child = m_pFirstChild; child != nullptr;) {
        // The child may leave the list during its stop; its reference keeps
        // it alive until it is released here.
        CAuChildCtx* next = child->NextSibling();
        child->AddRef();
        child->OnStopped(frameOffset);
        child->Release();
        child = next;
    }
    SetPlaying(false);
    Release();
}

void CAuMusicCtx::OnPaused() {
    for (CAuChildCtx* child = m_pFirstChild; child != nullptr; child = child->NextSibling()) {
        child->OnPaused();
    }
    // Only the bit is set: a pause handed down from a parent leaves m_pauseCount alone, which
    // counts this context's own Pause calls.
    m_state |= kPaused;
}

void CAuMusicCtx::OnResumed() {
    m_state &= static_cast<uint8_t>(~kPaused);
    for (CAuChildCtx* child = m_pFirstChild; child != nullptr; child = child->NextSibling()) {
        child->OnResumed();
    }
}

// The key passes down unchanged, so factors from different levels stay apart: under two nested
// contexts a voice can receive four keys, two from each. Only children linked at this moment are
// reached.
void CAuMusicCtx::SetFade(const void* key, float value) {
    for (CAuChildCtx* child = m_pFirstChild; child != nullptr; child = child->NextSibling()) {
        child->SetFade(key, value);
    }
}
