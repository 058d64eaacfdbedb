// The tree of music contexts that holds the state of playing music: the
// child interface every element of the tree shares (contexts and the voices
// of clips), the context base with its reference count and its play, stop,
// pause and resume fades, and the link to the top-level context's music
// instance.
//
// A top-level context (no parent) lives in the music renderer's list and
// owns a music instance; every context below it shares that instance. Each
// context multiplies two fade factors into every voice below it.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/TransitionMgr.h"

class AuExternalSourceArray;
class CAuAudioNode;
class CAuMusicCtx;
class CAuRegisteredObj;
struct AuPendingStateChange;

// The playing position of a segment, in milliseconds (see MusicEngine.h).
struct AuSegmentInfo {
    int32_t currentPosition = 0;     // from the entry cue; negative in the pre-entry
    int32_t preEntryDuration = 0;    // where the entry cue lies in the segment
    int32_t activeDuration = 0;      // entry cue to exit cue
    int32_t postExitDuration = 0;    // exit cue to the end
    int32_t remainingLookAhead = 0;  // before the segment starts, or 0
};

// What a play request hands to the music it starts; copied into the music
// instance and read by every voice below it.
struct AuMusicUserParams {
    AuPlayingID playingID = 0;  // 0: a play nobody follows
    uint32_t playParams[3] = {};
    // The posting's external sources (shared, counted), or null.
    AuExternalSourceArray* externalSources = nullptr;
};

// A fade of a context or a transition; time 0 acts at once.
struct AuMusicFade {
    uint32_t time;   // ms
    uint32_t curve;  // AuCurveInterpolation
    int32_t offset;  // samples the start of a fade-in waits (play only)
};

// The per-instance state a top-level context owns: its play request, game
// object, stingers and state-change sync points. The chain layer implements
// it (CAuMusicInstance); the renderer only creates, steps and ends it and
// asks it about state changes.
class IAuMusicInstance {
public:
    // Copies the parameters (counting the attachment) and keeps the game
    // object with one reference. AU_InsufficientMemory, AU_Fail.
    virtual AURESULT Init(const AuMusicUserParams& params, CAuRegisteredObj* gameObject) = 0;
    // Flushes what it holds; the renderer then destroys it.
    virtual void Term() = 0;
    // Term has run; frees the instance.
    virtual void Destroy() = 0;

    virtual AuPlayingID PlayingID() const = 0;
    virtual CAuRegisteredObj* GameObject() const = 0;
    virtual const AuMusicUserParams& UserParams() const = 0;

    // Once per 256-sample frame: the context's process, stingers and
    // music-sync notifications.
    virtual void FrameStep() = 0;

    // Samples until `stateGroup` may change (0: at once), with where the
    // change is to be scheduled: in the current item (itemsAhead 0) or the
    // next one (1), at `position` from that item's anchor.
    virtual int32_t GetStateChangeDelay(AuUniqueID stateGroup, uint32_t& itemsAhead,
                                        int32_t& position) = 0;
    // AU_Success when a state-change command now holds `record`.
    virtual AURESULT ScheduleStateChange(AuPendingStateChange* record, uint32_t itemsAhead,
                                         int32_t position) = 0;

protected:
    ~IAuMusicInstance() = default;
};

// Anything that hangs under a music context: contexts and clip voices.
class CAuChildCtx {
public:
    CAuChildCtx() = default;
    CAuChildCtx(const CAuChildCtx&) = delete;
    CAuChildCtx& operator=(const CAuChildCtx&) = delete;

    // frameOffset: the sample of the current frame it happens at (0..255).
    virtual void OnPlayed(int32_t frameOffset) = 0;
    // frameOffset -1: at once, not on a given sample.
    virtual void OnStopped(int32_t frameOffset) = 0;
    virtual void OnPaused() = 0;
    virtual void OnResumed() = 0;
    // One fade factor (0..1) of an owner above; the key is the factor's
    // address in that owner.
    virtual void SetFade(const void* key, float value) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual ~CAuChildCtx() = default;

    CAuMusicCtx* ParentCtx() const { return m_pParentCtx; }
    CAuChildCtx* NextSibling() const { return m_pNextSibling; }

protected:
    friend class CAuMusicCtx;
    CAuMusicCtx* m_pParentCtx = nullptr;   // holds one reference while linked
    CAuChildCtx* m_pNextSibling = nullptr;  // in the parent's child list
};

class CAuMusicCtx : public CAuChildCtx, public IAuTransitionUser {
public:
    static constexpr uint32_t kFadePlay = AuTransitionKind_FadePlay;
    static constexpr uint32_t kFadeStop = AuTransitionKind_FadeStop;
    static constexpr uint32_t kFadePause = AuTransitionKind_FadePause;
    static constexpr uint32_t kFadeResume = AuTransitionKind_FadeResume;
    static constexpr float kSilenceDb = -96.3f;

    // State bits.
    enum : uint8_t { kPlaying = 1 << 0, kPaused = 1 << 1 };

    CAuMusicCtx();
    ~CAuMusicCtx() override;

    // With a parent: joins its children (the parent gains a reference) and
    // shares its music instance. Without: nothing here; a chain-driven
    // context registers itself with the renderer (AddTopLevel).
    AURESULT Init(CAuMusicCtx* parent);

    // All answer AU_Success.
    AURESULT Play(const AuMusicFade& fade, int32_t frameOffset);
    AURESULT Stop(const AuMusicFade& fade, int32_t frameOffset);
    AURESULT Pause(const AuMusicFade& fade);
    AURESULT Resume(const AuMusicFade& fade, bool isMasterResume);

    // --- child interface ---
    void OnPlayed(int32_t frameOffset) override;
    void OnStopped(int32_t frameOffset) override;
    void OnPaused() override;
    void OnResumed() override;
    void SetFade(const void* key, float value) override;
    void AddRef() override;
    // The last release leaves the renderer's list (top level) or the
    // parent's children, then destroys the context.
    void Release() override;

    void TransUpdate(uint32_t kind, float value, bool done) override;
    // The transition manager's value of a fade, in dB.
    void TransUpdateValue(uint32_t target, float valueDb, bool isDone);

    // --- what the renderer asks of a top-level context ---
    // The music node this context plays, or null.
    virtual CAuAudioNode* GetNode() const { return nullptr; }
    // Only contexts that play one segment seek; the others answer AU_Fail.
    // The value comes back snapped when asked.
    virtual AURESULT SeekByTime(int32_t& /*milliseconds*/, bool /*snapToMarker*/) {
        return AU_Fail;
    }
    virtual AURESULT SeekByPercent(float& /*fraction*/, bool /*snapToMarker*/) { return AU_Fail; }
    // AU_Fail without a segment to report.
    virtual AURESULT GetSegmentInfo(AuSegmentInfo& /*out*/) { return AU_Fail; }
    // Makes the music instance a top-level context owns; null without
    // memory or for contexts that cannot stand at the top.
    virtual IAuMusicInstance* CreateInstance() { return nullptr; }

    // --- accessors ---
    CAuChildCtx* FirstChild() const { return m_pFirstChild; }
    uint32_t RefCount() const { return m_refCount; }
    bool IsPlaying() const { return (m_state & kPlaying) != 0; }
    bool IsPaused() const { return (m_state & kPaused) != 0; }
    bool IsTopLevel() const { return m_pParentCtx == nullptr; }
    uint16_t PauseCount() const { return m_pauseCount; }
    float PlayStopFactor() const { return m_playStopFactor; }
    float PauseResumeFactor() const { return m_pauseResumeFactor; }
    // The keys the factors reach the voices under.
    const void* PlayStopFactorKey() const { return &m_playStopFactor; }
    const void* PauseResumeFactorKey() const { return &m_pauseResumeFactor; }
    uint32_t CallbackFlags() const { return m_callbackFlags; }
    void SetCallbackFlags(uint32_t flags) { m_callbackFlags = flags; }
    IAuMusicInstance* Instance() const { return m_pInstance; }
    // The renderer attaches the top-level instance; children share it.
    void SetInstance(IAuMusicInstance* instance) { m_pInstance = instance; }
    // The renderer's top-level list.
    CAuMusicCtx* nextTopLevel = nullptr;

    void AddChild(CAuChildCtx* child);
    void RemoveChild(CAuChildCtx* child);

protected:
    void SetPlaying(bool playing) {
        m_state = playing ? (m_state | kPlaying) : (m_state & ~kPlaying);
    }

    CAuChildCtx* m_pFirstChild = nullptr;
    IAuMusicInstance* m_pInstance = nullptr;  // owned by the top-level context's renderer entry
    CAuTransition* m_pPlayStopTransition = nullptr;
    CAuTransition* m_pPauseResumeTransition = nullptr;
    uint32_t m_refCount = 0;
    uint32_t m_callbackFlags = 0;  // top level: the playing id's callback bits
    float m_playStopFactor = 0.0f;
    float m_pauseResumeFactor = 1.0f;
    uint16_t m_pauseCount = 0;
    uint8_t m_state = 0;

private:
    // A fade from `from` to `to` dB towards `target`; false when none could
    // be made (the caller then applies the end at once).
    bool StartTransition(CAuTransition*& handle, uint32_t target, float from, float to,
                         const AuMusicFade& fade);
    void RetargetTransition(CAuTransition* handle, uint32_t target, float to,
                            const AuMusicFade& fade);
    void RemoveTransitions();
    // Destroys the context and gives its block back to the default pool.
    void Destroy();
};

// Decibels of a fade (-96.3..0) as a factor (0..1).
inline float AuMusicFadeFactor(float valueDb) {
    return (valueDb + 96.3f) / 96.3f;
}
