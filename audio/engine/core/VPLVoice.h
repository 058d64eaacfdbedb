// The voice of one playing instance: its chain of stages (source, pitch,
// up to four effects, low-pass), the speaker matrices the mixer ramps
// between, the environment sends and the virtual-voice state. The lower
// engine makes one per instance that plays, prepares it every buffer, pulls
// its output through the chain and destroys it.
//
// Index
//   CAuVPLVoice  life, commands, per buffer, chain, effects
//
// Thread safety: audio thread only, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/MixVoice.h"
#include "audio/engine/objects/VPLLowPassStage.h"
#include "audio/engine/objects/VPLPitchStage.h"

class CAuVPLEffectStage;
class CAuVPLSrcNode;

class CAuVPLVoice final : public IAuMixVoice, public IAuVoiceContext {
public:
    static constexpr uint32_t kNumFxSlots = 4;

    CAuVPLVoice();
    ~CAuVPLVoice();
    CAuVPLVoice(const CAuVPLVoice&) = delete;
    CAuVPLVoice& operator=(const CAuVPLVoice&) = delete;

    // What the lower engine makes voices with.
    static AuVoiceMaker Maker();

    // --- life ---
    AURESULT Init(uint32_t outputId, uint32_t outputRate);
    // The source for the instance, then AddSource; AU_Fail without one.
    AURESULT CreateSource(CAuPlaybackInstance* instance, bool first);
    // AU_Success (or AU_FormatNotReady while the source is not ready), 3
    // when the voice is killed below the threshold; any other result frees
    // the source. A second source while one plays becomes the next source.
    AURESULT AddSource(CAuVPLSrcNode* source, bool first);
    // Ready with a start offset under one buffer: the chain is built.
    AURESULT TryStart();
    // Stops and frees the source, the effects and the chain's stages.
    void Term();
    // Term, and the next source and the second low-pass stage too.
    void TermAll();

    // --- commands ---
    AURESULT Start() override;  // readiness: TryStart
    void Execute(AuVoiceCommand command) override;
    AURESULT Play();
    void Pause() override;
    // 0 when playing already.
    AURESULT Resume();
    void Stop() override;
    void RunOut() override;

    // --- per buffer (IAuMixVoice) ---
    CAuPlaybackInstance* Instance() const override { return m_instance; }
    AuVoiceState State() const override { return m_state; }
    bool PrepareBuffer(AuVoiceMixRecord& record) override;
    void Process(AuVoiceMixRecord& record) override;
    void SetMatrices(const AuVoiceMixRecord& record) override;
    void ReleasePitchOutput() override;
    AURESULT SetLowPass(AuVoiceMixRecord& record) override;
    bool HasNextSource() const override { return m_nextSource != nullptr; }
    AURESULT SwitchToNextSource() override;
    AURESULT ChainNext(CAuPlaybackInstance* instance) override;
    CAuPlaybackInstance* NextInstance() const override;
    uint32_t GetInstanceEnvironmentValues(AuEnvironmentValue* values) override;
    const AuEnvironmentValue* GetEnvironmentSends() const override { return m_sends; }
    void SetEnvironmentSends(const AuEnvironmentValue* sends) override;
    void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) override;
    bool IsMotion() const override { return m_motion; }
    CAuAudioNode* GetMixingBus() const override;
    void CountDownStartDelay(uint32_t frames) override;

    // The speaker gains of this buffer into the record; `below` says whether
    // every gain is under the engine's threshold.
    void ComputeMixVolumes(bool first, AuVoiceMixRecord& record, bool& below);
    // The voice's motion gains for this buffer, when it feeds motion
    // devices, named in the record.
    void ComputeFeedback(AuVoiceMixRecord& record, float volumeDb);

    // --- effects ---
    // Slot i (bit i of mask) takes bit i of bits as its bypass.
    void SetFxBypass(uint32_t bits, uint32_t mask) override;
    void RefreshFxBypass() override;
    // The slot's stage is made again from the node; the chain is relinked.
    void ReplaceFx(uint32_t slot);
    CAuVPLEffectStage* EffectStage(uint32_t slot) const { return m_fx[slot]; }
    // What the instance asks of its voice.
    void RefreshFx(uint32_t slot) override;
    bool FxUses(const void* object) override;

    // --- chain ---
    AURESULT BuildChain();
    bool IsChainBuilt() const { return m_chainBuilt; }
    bool IsActive() const { return m_active; }
    const CAuVPLLowPassStage& LowPassStage() const { return m_lowPass; }
    CAuVPLSrcNode* Source() const { return m_source; }

private:
    AURESULT MakeEffect(uint32_t slot, CAuVPLEffectStage*& stage);
    // The voice now plays for `next`, which becomes its voice context.
    void TakeInstance(CAuPlaybackInstance* next);
    void LinkChain();
    uint32_t BufferFrames() const;
    bool PullChain(AuMixBuffer& buffer);
    void CollectStatus(AuVoiceMixRecord& record);
    void FreeFinishedSource();
    // Tells the instance once that its end is near, as early as it asked.
    void AnnounceEnd();

    uint32_t m_outputId = 0;
    uint32_t m_outputRate = 48000;
    AuVoiceState m_state = AuVoiceState_Created;
    CAuVPLPitchStage m_pitch;
    CAuVPLLowPassStage m_lowPass;  // ends the chain
    CAuVPLSrcNode* m_source = nullptr;
    CAuVPLEffectStage* m_fx[kNumFxSlots] = {};
    bool m_fxBypass[kNumFxSlots] = {};
    bool m_chainBuilt = false;
    CAuVPLSrcNode* m_nextSource = nullptr;  // chained for a hand-over without a gap
    AuPitchVoiceContext m_context;
    CAuPlaybackInstance* m_instance = nullptr;
    bool m_endAnnounced = false;  // to m_instance
    bool m_firstBuffer = true;  // no preparation yet
    bool m_active = true;       // the instance was last told it is audible
    bool m_belowLast = true;    // below the threshold in the last buffer
    bool m_motion = false;
    bool m_fadedIn = false;       // a buffer was heard
    bool m_keepPrevious = false;  // the last buffer was not heard: keep its start gains
    float m_lastLowPass = 0.0f;   // of SetLowPass
    float m_volumeLowPass = 0.0f; // the chain's low-pass stage follows it
    AuSpeakerVector m_previous[AuVoiceGains::kMaxChannels] = {};
    AuSpeakerVector m_current[AuVoiceGains::kMaxChannels] = {};
    AuSpeakerVector m_previousWet[AuVoiceGains::kMaxChannels] = {};
    AuSpeakerVector m_currentWet[AuVoiceGains::kMaxChannels] = {};
    // The last 2-D computation's inputs: a buffer with the same ones keeps
    // its matrix.
    struct TwoD {
        float panX = 0.0f;
        float panY = 0.0f;
        float center = 0.0f;
        bool panning = false;
        float volume = 0.0f;
        float lfe = 0.0f;
        float dryLevel = 1.0f;
        AuChannelMask mask = 0;
        bool valid = false;  // false: compute again
    } m_twoD;
    AuEnvironmentValue m_sends[kAuMaxEnvironmentSends] = {};
    uint8_t m_queueBehavior = 0;       // AuVirtualQueueBehavior
    uint8_t m_virtualBehavior = 0;     // 0 keep playing, 1 kill, 2 go virtual
    CAuVPLLowPassStage m_obstruction;  // not in the chain: SetLowPass
};
