// A playback instance: one sound playing for one game object, the bridge
// between a node of the tree and the voice the lower engine renders. It holds
// the values computed for the voice, runs the play, stop, pause and resume
// fades through the transition manager, hears its node's parameter
// notifications and queues the voice commands.
//
// Index
//   voice side   AuVoiceCommand, IAuVoiceCommands, IAuVoiceContext
//   records      AuPriorityRecord, AuInstanceCreateInfo
//   instance     CAuPlaybackInstance
//
// Thread safety: the audio thread under the engine's global lock; the game
// object's and the node's reference counts change under their owners' locks.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SpatialTypes.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/InstancePath.h"
#include "audio/engine/objects/PropertyNode.h"

class AuExternalSourceArray;
class CAuBankRecord;
class CAuFeedbackMatrix;
class CAuLeafNode;
class CAuSourceDescriptor;
struct AuActionPlayRequest;
class CAuInstanceList;
struct AuVoicePositioning;
class CAuRegisteredObj;
struct CAuPositioningRecord;

// --- voice side ---

enum AuVoiceCommand : uint8_t {
    AuVoiceCommand_Play = 0,
    AuVoiceCommand_PlayPaused = 1,
    AuVoiceCommand_Stop = 2,
    AuVoiceCommand_Pause = 3,
    AuVoiceCommand_Resume = 4,
    AuVoiceCommand_Seek = 5,
    AuVoiceCommand_StopLooping = 6,
};

// The lower engine's voice command list. Until it is installed commands are
// dropped.
class IAuVoiceCommands {
public:
    virtual void QueueVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command) = 0;
    // The commands queued from now on belong to a new group (frame stamp).
    virtual void AdvanceFrameStamp() = 0;

protected:
    ~IAuVoiceCommands() = default;
};
extern IAuVoiceCommands* g_pVoiceCommands;

// What an instance asks of the voice the lower engine attached to it.
class IAuVoiceContext {
public:
    virtual void RefreshFx(uint32_t slot) = 0;
    virtual bool FxUses(const void* object) = 0;
    // Bit i of `mask` sets slot i's bypass to bit i of `bits`.
    virtual void SetFxBypass(uint32_t bits, uint32_t mask) = 0;
    // Every slot's bypass as the node gives it for the instance's object.
    virtual void RefreshFxBypass() = 0;

protected:
    ~IAuVoiceContext() = default;
};

// Notifications of the lower engine about an instance's voice.
enum AuVoiceNotification : uint32_t {
    AuVoiceNotify_Starting = 1,
    AuVoiceNotify_Playing = 2,
    AuVoiceNotify_StartedAt = 3,
    AuVoiceNotify_Destroyed = 4,
    AuVoiceNotify_Ending = 5,  // value 1: 3 the end is near (value 2: ms left), 4 play to end
};

// --- records ---

// The priority an instance starts with.
struct AuPriorityRecord {
    float priority = 50.0f;       // current, with the distance share
    float basePriority = 50.0f;   // the node's
    float distanceOffset = 0.0f;  // at the largest distance
};

// What the creator hands to a new instance.
struct AuInstanceCreateInfo {
    CAuLeafNode* node = nullptr;             // referenced while the instance lives
    CAuRegisteredObj* gameObject = nullptr;  // its count grows while the instance lives
    AuPlayingID playingID = 0;               // 0 is taken as 2
    uint32_t userData[3] = {};               // the post's play parameters
    uint32_t playNumber = 0;                 // shared by the items of a continuous play
    AuPriorityRecord priority;
    bool feedback = false;                // a motion instance
    uint32_t startPosition = 0;           // samples
    bool lfeChannel = false;              // the source feeds the LFE too
    uint32_t chainId = 0;                 // items sharing one voice; 0: none
    CAuInstanceList* nodeList = nullptr;  // the node's limit list, or null
    CAuInstanceList* busList = nullptr;   // the bus's limit list, or null
    // The posting's external sources (the instance holds a reference), or null.
    AuExternalSourceArray* externalSources = nullptr;
    // The item of a continuous play (its list, history and fades), or null.
    const AuActionPlayRequest* continuation = nullptr;
};

// --- instance ---

class CAuPlaybackInstance : public IAuTransitionUser {
public:
    // Fade targets, shared with the transition manager's kinds.
    static constexpr uint32_t kFadePlay = AuTransitionKind_FadePlay;
    static constexpr uint32_t kFadeStop = AuTransitionKind_FadeStop;
    static constexpr uint32_t kFadePause = AuTransitionKind_FadePause;
    static constexpr uint32_t kFadeResume = AuTransitionKind_FadeResume;
    static constexpr float kSilence = -96.3f;

    // Life bits A.
    enum : uint8_t {
        kParamsComputed = 1 << 0,
        kPositionComputed = 1 << 1,
        kRandomDrawn = 1 << 2,
        kEndAnnounced = 1 << 3,
        kNextLaunched = 1 << 4,
        kStopped = 1 << 5,
        kPlayToEndAnnounced = 1 << 6,
        kStopBegun = 1 << 7,
    };
    // Life bits B.
    enum : uint8_t {
        kStopRequested = 1 << 0,
        kPaused = 1 << 1,
        kVoiceStarted = 1 << 2,
        kKilledByLimit = 1 << 3,
        kRemovedFromLists = 1 << 7,
    };
    // Pending requests and voice progress.
    enum : uint8_t {
        kPendingPause = 1,
        kPendingStop = 2,
        kPendingMask = 7,
        kVoiceStarting = 0x08,
        kVoicePlaying = 0x18,
        kVoiceMask = 0x78,
    };

    explicit CAuPlaybackInstance(const AuInstanceCreateInfo& info);
    virtual ~CAuPlaybackInstance();
    CAuPlaybackInstance(const CAuPlaybackInstance&) = delete;
    CAuPlaybackInstance& operator=(const CAuPlaybackInstance&) = delete;

    // The sorted lists, the playing id and the positioning copy. AU_Fail
    // without playing manager record or with an unknown attenuation; the
    // caller then runs Term and deletes the instance.
    virtual AURESULT Init();
    // Leaves the lists and gives back everything Init and the constructor
    // took. Runs once.
    virtual void Term();
    // Term for an instance that did not come to its end (its Init failed, or
    // the engine goes down): nothing reports the end of an item.
    void ForceTerm() {
        m_termForced = true;
        Term();
    }
    virtual void StopNow(uint32_t reason, bool silent);
    virtual void Pause(bool silent);
    virtual void Resume();
    virtual void PlayToEnd(CAuAudioNode* node);
    virtual void SeekByTime(int32_t ms, bool snap);
    virtual void SeekByPercent(float percent, bool snap);
    virtual void PrepareNextPlay(uint32_t /*msLeft*/) {}
    virtual void SetFollowOnFlag(bool /*set*/) {}
    virtual void OnVoiceEnding() {}
    virtual void NotifyFade(uint32_t /*kind*/, int32_t /*timeMs*/) {}
    // How many output frames before its end the voice announces it
    // (AuVoiceNotify_Ending, 3); 0 for never. Kinds that start what comes
    // next ask for it.
    virtual uint32_t EndNoticeFrames() { return 0; }

    void TransUpdate(uint32_t kind, float value, bool done) override;

    // --- fades ---
    void PlayWithFade(int32_t timeMs, AuCurveInterpolation curve, bool paused, bool newFrame);
    void StopWithFade(int32_t timeMs, AuCurveInterpolation curve, bool force);
    void PauseWithFade(int32_t timeMs, AuCurveInterpolation curve);
    void ResumeWithFade(int32_t timeMs, AuCurveInterpolation curve, bool master);
    void StopSilent();

    // --- values ---
    struct EffectiveParams {
        float volume;
        float lfe;
        float pitch;
        float lowPass;
    };
    EffectiveParams GetEffectiveParams();
    float GetEffectivePitch();
    // Parameters and motion data are computed again at the next query.
    void Recalc() {
        m_lifeA &= static_cast<uint8_t>(~kParamsComputed);
        m_modeBits &= static_cast<uint8_t>(~kFeedbackComputed);
    }
    void ParamNotification(const AuNotificationRecord& record);
    void ModifierNotification(float ratio, const AuModifierKey& key, bool perObject);
    void PositioningNotification(float value, uint32_t kind);
    // New effect bypass bits of the node or an ancestor whose effects it
    // uses: slots 0-3 reach the voice at once, the bypass of every effect
    // (bit 4) comes with the next computation of the parameters.
    void BypassFx(uint32_t bits, uint32_t mask);
    void SetPriority(float priority);

    // --- limits and virtual voices ---
    // 0 keep playing, 1 kill, 2 go virtual; read once up the tree.
    uint8_t GetVirtualBehavior();
    // Where a virtual voice picks up again (AuVirtualQueueBehavior).
    uint8_t GetVirtualQueueBehavior() { return (GetVirtualBehavior(), m_virtualSettings & 7); }
    // The 2-D pan applies (else each channel keeps its own speaker).
    bool IsPanningEnabled() const { return m_spread; }
    void KillForLimit(uint32_t reason);
    void ApplyLimitBehavior(uint32_t reason);
    void MarkVirtual();
    void UnmarkVirtual(bool check);
    void RemoveFromLists();
    // At the start of each buffer: this buffer's mark becomes last buffer's.
    void ShiftVirtualMark() {
        m_listBits = static_cast<uint8_t>((m_listBits & ~1) | ((m_modeBits >> 7) & 1));
        m_modeBits &= 0x7F;
    }
    bool IsKilled() const { return (m_lifeB & kKilledByLimit) != 0; }
    // What the voice reads before each buffer: a stop that has begun ends
    // it now (its fade is over, or it was silent); a stop asked without a
    // fade ends it after this buffer.
    enum class PendingEnd : uint8_t { None, AfterThisBuffer, Now };
    PendingEnd GetPendingEnd() const {
        if ((m_lifeA & kStopBegun) != 0) return PendingEnd::Now;
        if ((m_lifeB & kStopRequested) != 0 && m_pPlayStopFade == nullptr)
            return PendingEnd::AfterThisBuffer;
        return PendingEnd::None;
    }
    // The frame of the current buffer at which the voice is to end, or -1.
    // Kinds that end on a given sample set it; a later offset never
    // replaces an earlier one. The voice takes it (and clears it) after
    // each buffer.
    void SetStopOffset(int32_t offset) {
        if (m_stopOffset < 0 || static_cast<uint32_t>(offset) < static_cast<uint32_t>(m_stopOffset))
            m_stopOffset = offset;
    }
    int32_t StopOffset() const { return m_stopOffset; }
    int32_t TakeStopOffset() {
        const int32_t offset = m_stopOffset;
        m_stopOffset = -1;
        return offset;
    }
    bool IsMarkedVirtual() const { return (m_modeBits & 0x80) != 0; }
    bool WasMarkedVirtual() const { return (m_listBits & 1) != 0; }
    bool IsCountedVirtual() const { return (m_listBits & 2) != 0; }
    uint32_t LimitReason() const { return (m_lifeB >> 4) & 7; }

    // --- voice side ---
    void StartVoice();
    void OnVoiceNotification(uint32_t kind, uint32_t value1, uint32_t value2);
    void AttachVoice(IAuVoiceContext* voice) { m_pVoice = voice; }
    // Items of one chain play one after another in a single voice, without
    // a gap between them; 0 for none.
    uint32_t ChainID() const { return m_chainId; }
    // The lower engine made this instance the next source of a running
    // voice of its chain, rather than giving it a voice of its own.
    void SetChained() { m_chained = true; }
    IAuVoiceContext* Voice() const { return m_pVoice; }
    AURESULT UpdateFx(uint32_t slot);
    bool UsesMediaOrEffect(const void* object) const;
    CAuAudioNode* GetVoiceBus();
    uint32_t GetPositioningKind() const;
    // The instance's own copy of its positioning, or null (plain 2-D).
    const CAuPositioningRecord* PositioningCopy() const { return m_pPositioning; }
    // What the voice's volumes read each buffer: the positioning copy's
    // settings, and the positions (the game object's, or one in front of the
    // listener it names, or the path's emitter). Kind 1 without a copy.
    void GetVoicePositioning(AuVoicePositioning& out);
    // The source's channels (the centre until the source tells its layout).
    AuChannelMask ChannelMask() const { return m_sourceFormat.GetChannelMask(); }
    void SetChannelMask(AuChannelMask mask) {
        m_sourceFormat.packed = (m_sourceFormat.packed & ~0x3FFFFu) | (mask & 0x3FFFF);
    }
    // A motion (feedback) instance.
    bool IsMotion() const { return (m_modeBits & (1 << 2)) != 0; }
    // The gains with which the voice feeds the motion players, made on first
    // need while motion devices exist, for a motion instance or a node with
    // a motion bus; null otherwise, or without a motion bus to mix into.
    CAuFeedbackMatrix* GetFeedbackData();
    // Made again at the next need (the players changed).
    void ReleaseFeedbackData();
    // The game object sends to an environment that is not bypassed.
    bool HasEnvironmentSends() const;

    // --- source side: what the voice's source reads and reports ---
    // Where the samples come from; null when the creator gave none.
    const CAuSourceDescriptor* SourceDescriptor() const { return m_pSourceDescriptor; }
    void SetSourceDescriptor(const CAuSourceDescriptor* source) { m_pSourceDescriptor = source; }
    // A description of the instance's own (a sound's, with the game's
    // external source put in); freed with the instance.
    void AdoptSourceDescriptor(CAuSourceDescriptor* source);
    // The posting's external sources, or null.
    AuExternalSourceArray* ExternalSources() const { return m_pExternalSources; }
    // The centre speaker (and LFE) until the source read its media's header.
    const AuAudioFormat& SourceFormat() const { return m_sourceFormat; }
    void SetSourceFormat(uint32_t sampleRate, uint32_t packed) {
        m_sourceFormat.sampleRate = sampleRate;
        m_sourceFormat.packed = packed;
    }
    // The bank whose media the source plays; unloading it stops the instance.
    CAuBankRecord* MediaBank() const { return m_pMediaBank; }
    void SetMediaBank(CAuBankRecord* bank) { m_pMediaBank = bank; }
    // A seek asked of the source (mode bit 4), by percentage (bit 5),
    // snapping to the nearest marker (bit 6).
    bool IsSeekPending() const { return (m_modeBits & 0x10) != 0; }
    bool IsSeekByPercent() const { return (m_modeBits & 0x20) != 0; }
    bool SeekSnapsToMarker() const { return (m_modeBits & 0x40) != 0; }
    void ClearSeekRequest() { m_modeBits &= static_cast<uint8_t>(~0x70); }
    // Frames to drop after a seek landed before its target; 0 while the seek
    // itself is still pending.
    uint32_t GetPendingSkip() const { return IsSeekPending() ? 0 : m_pendingSkip; }
    void SetPendingSkip(uint32_t frames) { m_pendingSkip = frames; }
    // Callback bits of the posting (AuCallbackType), read when Init
    // registered the playing id.
    uint32_t CallbackFlags() const { return m_callbackFlags; }
    void SetCallbackFlags(uint32_t flags) { m_callbackFlags = flags; }

    // --- accessors ---
    float Priority() const { return m_priority; }
    uint32_t Sequence() const { return m_sequence; }
    AuPlayingID PlayingID() const { return m_playingID; }
    CAuLeafNode* Node() const { return m_pNode; }
    CAuRegisteredObj* GameObject() const { return m_pGameObject; }
    AuGameObjectID GameObjectID() const;
    uint8_t LifeA() const { return m_lifeA; }
    uint8_t LifeB() const { return m_lifeB; }
    uint8_t ModeBits() const { return m_modeBits; }
    uint16_t LoopCount() const { return m_loopCount; }
    uint32_t PauseCount() const { return m_pauseCount; }
    uint32_t SeekTarget() const { return m_startPosition; }
    float PlayStopRatio() const { return m_playStopRatio; }
    float PauseResumeRatio() const { return m_pauseResumeRatio; }
    CAuTransition* PlayStopFade() const { return m_pPlayStopFade; }
    CAuTransition* PauseResumeFade() const { return m_pPauseResumeFade; }
    float Volume() const { return m_volume; }
    float EffectiveVolume() const { return m_effectiveVolume; }
    float Radius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    uint32_t StartDelay() const { return m_startDelay; }
    void SetStartDelay(uint32_t samples) { m_startDelay = samples; }
    const AuArray<AuModifierItem>& Modifiers() const { return m_modifiers; }
    // Lets tests and the lower engine set the voice's progress.
    void SetVoiceProgress(uint8_t bits) {
        m_stateBits = static_cast<uint8_t>((m_stateBits & ~kVoiceMask) | (bits & kVoiceMask));
    }

    // The engine-wide list and the node's instances link through these.
    CAuPlaybackInstance* nextInEngine = nullptr;
    CAuPlaybackInstance* nextOfNode = nullptr;

protected:
    void ComputeParameters();
    // A motion instance's own values: its source's volume offset and the
    // pitch of the motion buses above it.
    void AddMotionParameters(AuGameObjectID object);
    void RecomputeEffective();
    // A fade from `from` to `to` dB; false when no transition could be made.
    bool StartFade(CAuTransition*& handle, uint32_t target, float from, float to, int32_t timeMs,
                   AuCurveInterpolation curve);
    void RedirectFade(CAuTransition* handle, uint32_t target, float to, int32_t timeMs,
                      AuCurveInterpolation curve);
    void RemoveFades();
    void Queue(AuVoiceCommand command);
    AURESULT SetModifier(const void* key, uint8_t flags, float ratio);
    void RemoveModifier(const void* key, uint8_t flags);
    AURESULT CopyPositioning();
    // Pans that game parameters drive are fractions of the attenuation's
    // largest distance (1 without one).
    float DrivenPanScale() const;
    // Every game parameter of the copy's attenuation drives the copy for
    // this instance's object; the first failure is answered.
    AURESULT SubscribeAttenuationRtpcs();
    // The step-mode state of the node that owns the positioning; null without.
    AuPathState* SavedPathState();
    void UpdateGameDefinedPositions();
    // The priority with the share of the distance to the nearest listener.
    void UpdateDistancePriority();

    CAuLeafNode* m_pNode;
    CAuRegisteredObj* m_pGameObject;
    IAuVoiceContext* m_pVoice = nullptr;
    CAuInstanceList* m_pNodeList;
    CAuInstanceList* m_pBusList;
    CAuPositioningRecord* m_pPositioning = nullptr;  // default pool
    CAuInstancePath m_path;  // moves the copy's emitter; let go before the copy

    // What the attenuation's game parameters reach (subscriber kind 4): the
    // copy's two driven parameters.
    class AttenuationRtpcs final : public IAuRTPCTarget {
    public:
        explicit AttenuationRtpcs(CAuPlaybackInstance& owner) : m_owner(owner) {}
        AURESULT SetParamFromRtpc(const AuRTPCChange& change) override;
        bool IsRtpcActive() const override { return true; }
        void RefreshRtpc(uint32_t paramId, float value) override;
        bool subscribed = false;  // something to unsubscribe at Term

    private:
        CAuPlaybackInstance& m_owner;
    };
    AttenuationRtpcs m_attenuationRtpcs{*this};
    AuArray<AuModifierItem> m_modifiers;
    AuAudioParams m_random;  // drawn once
    uint32_t m_userData[3];
    AuPlayingID m_playingID;
    CAuTransition* m_pPlayStopFade = nullptr;
    CAuTransition* m_pPauseResumeFade = nullptr;
    uint8_t m_fadeFlags = 0;  // bit 0 play/stop fade is a stop, bit 1 pause fade is a pause
    uint32_t m_playNumber;
    uint32_t m_chainId;
    bool m_chained = false;
    int32_t m_stopOffset = -1;
    AuAudioFormat m_sourceFormat;
    const CAuSourceDescriptor* m_pSourceDescriptor = nullptr;  // the node's, or a clone
    CAuBankRecord* m_pMediaBank = nullptr;                     // its user is the source's
    CAuSourceDescriptor* m_pOwnSource = nullptr;               // the clone, default pool
    AuExternalSourceArray* m_pExternalSources = nullptr;       // one reference held
    uint32_t m_pendingSkip = 0;
    uint32_t m_callbackFlags = 0;
    float m_volume = 0.0f;
    float m_effectiveVolume = 0.0f;
    float m_lfe = 0.0f;
    float m_effectiveLFE = 0.0f;
    float m_pitch = 0.0f;
    float m_lowPass = 0.0f;
    float m_playStopRatio = 1.0f;
    float m_pauseResumeRatio = 1.0f;
    uint32_t m_startPosition;
    uint16_t m_loopCount = 1;
    uint8_t m_stateBits = 0;
    uint8_t m_virtualSettings = 0;  // bit 7 valid, bits 3-6 behaviour, bits 0-2 on return
    uint8_t m_lifeA = 0;
    uint8_t m_lifeB = 0;
    uint8_t m_modeBits;
    uint8_t m_listBits = 0;
    float m_priority;
    uint32_t m_sequence;
    float m_basePriority;
    float m_distanceOffset;
    uint32_t m_pauseCount = 0;
    uint32_t m_startDelay = 0;
    float m_radius = 0.0f;
    uint8_t m_listenerMask = 1;
    uint8_t m_positionFlags = 0xF8;
    float m_panX = 0.0f;
    float m_panY = 0.0f;
    bool m_spread = false;  // the 2-D panner is on: the node's setting, then parameter 33
    uint16_t m_percent = 0;
    bool m_termed = false;
    bool m_termForced = false;                            // Term came through ForceTerm
    AuArray<AuSoundPosition> m_positions;                 // what GetVoicePositioning hands out
    CAuFeedbackMatrix* m_pFeedback = nullptr;             // default pool
    static constexpr uint8_t kFeedbackComputed = 1 << 1;  // mode bit
};

// The upper engine's voice-limit check after a virtual instance returns;
// null without an upper engine.
extern void (*g_pOnVirtualCountDecrement)(bool enforce);

// The number of instances that count as virtual, engine-wide.
uint32_t AuVirtualInstanceCount();
void AuResetVirtualInstanceCount();
// The creation counter; tests reset it between cases.
void AuResetInstanceSequence();
