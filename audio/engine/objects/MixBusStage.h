// The mix-bus stage: the buffer a bus with effects (or an environment in use)
// is mixed into, its up to four in-place effects, and the per-speaker gains
// its output leaves with, from the bus volume and, for an environment, the
// environment's speaker volumes. The lower engine keeps one per bus context
// and one per environment in use; `CAuMixBusNodeRef` is how it reads its bus.
//
// A frame of a stage: BeginFrame for each voice that will mix into it (the
// first one of an idle stage reads the bus volumes), MixIn of each voice or
// child bus, ProcessEffects, GetOutput into the parent, ResetBuffer.
// AuMixBusStages() is the factory the lower engine makes its stages with.
//
// Thread safety: audio thread only, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/BusStage.h"
#include "audio/engine/core/SpatialTypes.h"
#include "audio/engine/objects/Mixer.h"

class CAuAudioNode;
class CAuBusEffectHost;
class CAuPropertyNode;
struct AuFxAnswer;
namespace AU {
class IAuInPlaceEffectPlugin;
class IAuPluginParam;
}  // namespace AU

// What a stage asks of the bus it renders. Every question has a neutral
// answer without a node.
class CAuMixBusNodeRef {
public:
    explicit CAuMixBusNodeRef(CAuPropertyNode* node = nullptr) : m_node(node) {}

    CAuPropertyNode* Node() const { return m_node; }
    // The effect of the slot with one reference (released from `answer`
    // first). An environment bus holds one effect, in slot 0: the
    // environment of `environmentId`, never bypassed.
    void GetFx(uint32_t slot, AuUniqueID environmentId, AuFxAnswer& answer) const;
    uint32_t GetFxMediaId(uint32_t slot, uint32_t key, AuUniqueID& mediaId) const;
    bool GetBypassAllFx() const;
    // A slot holds an effect, or the bus hosts the environments.
    bool HasEffects() const;
    bool IsEnvironmentBus() const;
    bool IsMasterBus() const;
    // 0x3F without a node.
    AuChannelMask GetChannelMask() const;
    // dB for this frame; 0 without a node.
    float GetBusVolume() const;
    float GetBusLFE() const;
    AuUniqueID GetID() const;
    // The bus that mixes the node's output bus; null when none.
    CAuAudioNode* GetOutputMixingBus() const;

private:
    CAuPropertyNode* m_node;
};

class CAuMixBusStage final : public IAuBusStage {
public:
    static constexpr uint32_t kNumFxSlots = 4;
    static constexpr AuUniqueID kNoEffect = 0xFFFFFFFF;

    enum State : uint32_t {
        Mixing = 1,  // something was mixed in this frame
        Idle = 4,
    };

    // Bits of a slot's flags and of the bypass-all flags.
    static constexpr uint8_t kBypassedNow = 1 << 0;
    static constexpr uint8_t kBypassedBefore = 1 << 1;

    struct EffectSlot {
        AuUniqueID effectId = kNoEffect;
        AU::IAuPluginParam* params = nullptr;  // the stage's clone of the effect's
        AU::IAuInPlaceEffectPlugin* plugin = nullptr;
        CAuBusEffectHost* context = nullptr;  // lower-engine pool
        uint8_t flags = 0;                    // kBypassedNow, kBypassedBefore
    };

    // The node counts as active while the stage holds it: AU_Fail when it
    // refuses; AU_InsufficientMemory without a buffer. A stage whose Init
    // failed still takes Term.
    [[nodiscard]] AURESULT Init(AuChannelMask mask, uint16_t maxFrames,
                                CAuAudioNode* node) override;
    // Gives back the node, the effects and the buffer.
    void Term() override;

    // Sets up the four slots for the environment (0 for a plain bus) and
    // takes the bus's bypass-all. AU_Success.
    AURESULT SetupEffects(AuUniqueID environmentId) override;
    // AU_Success with or without an effect in the slot; AU_Fail for a
    // plug-in that cannot run in place, a parameter clone or context that
    // cannot be made; the plug-in's own failure. A failed slot stays empty.
    AURESULT SetupEffect(uint32_t slot) override;
    void ReleaseEffect(uint32_t slot);
    void ReleaseEffects() override;
    // Slot n takes bit n of `bits` when `mask` has bit n; bypass-all takes
    // bit 4 when `mask` has it.
    void SetBypass(uint32_t bits, uint32_t mask) override;
    void SetBypassAll(bool bypass);

    // One more voice mixes into the stage this frame; an idle stage reads
    // the bus's volume and LFE and its environment's speaker volumes.
    void BeginFrame() override;
    void VoiceDone() override;
    // Pads the buffer to its capacity with silence and adds it with its
    // gains per channel, by the stage's own layout (stereo, four speakers or
    // 5.1). Nothing for a buffer without frames or of more than six
    // channels. Both entries are the same.
    void MixIn(AuMixBuffer& buffer, const AuVoiceGains& gains) override;
    void MixInByOutput(AuMixBuffer& buffer, const AuVoiceGains& gains);
    // Runs the effects that are not bypassed; an effect that became bypassed
    // this frame is reset instead, once.
    void ProcessEffects() override;
    // The buffer, and eight gains per speaker each way (AuSpeaker order);
    // the current volumes become the previous ones.
    AuMixBuffer* GetOutput(float* nextGains, float* previousGains) override;
    // Silence for the next frame; a stage that mixed nothing goes idle.
    void ResetBuffer() override;

    // The lower engine's bus setters: dB, kept as linear gain too.
    void SetVolume(float decibels) override;
    void AddVolume(float decibels) override;
    void SetLFE(float decibels) override;
    void AddLFE(float decibels) override;

    bool IsMixing() const override { return m_state == Mixing; }
    uint32_t NumVoices() const override { return m_voiceCount; }
    AuChannelMask GetChannelMask() const override { return m_buffer.channelMask; }
    bool HoldsEffect(AuUniqueID fxId) const override;
    // The stage's parameter clone of every slot running the effect.
    void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) override;

    const EffectSlot& Slot(uint32_t slot) const { return m_slots[slot]; }
    uint8_t BypassAllFlags() const { return m_bypassAll; }
    State GetState() const { return m_state; }
    const AuMixBuffer& Buffer() const { return m_buffer; }
    float CurrentVolume() const { return m_currentVolume; }
    float PreviousVolume() const { return m_previousVolume; }
    float CurrentLFE() const { return m_currentLFE; }
    float PreviousLFE() const { return m_previousLFE; }
    float VolumeDb() const { return m_volumeDb; }
    float LFEDb() const { return m_lfeDb; }

private:
    // 1.0 each without an environment id.
    AuSpeakerVolumes ReadEnvironmentVolumes() const;
    void PrepareBuffer(AuMixBuffer& buffer);

    float m_currentVolume = 1.0f;
    float m_previousVolume = 1.0f;
    float m_previousLFE = 1.0f;
    float m_currentLFE = 1.0f;
    float m_volumeDb = 0.0f;
    float m_lfeDb = 0.0f;
    CAuMixer m_mixer;
    AuMixBuffer m_buffer;  // AU_NoMoreData until something is mixed in
    AuSpeakerVector m_currentGains = {};
    AuSpeakerVector m_previousGains = {};
    uint32_t m_bufferBytes = 0;
    EffectSlot m_slots[kNumFxSlots];
    uint8_t m_bypassAll = 0;  // kBypassedNow, kBypassedBefore
    CAuMixBusNodeRef m_node;  // referenced and counted active while held
    State m_state = Idle;
    AuSpeakerVolumes m_environmentVolumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    AuUniqueID m_environmentId = 0;
    uint32_t m_voiceCount = 0;
};

// Stages in the lower-engine pool, and the writer of the master's planes as
// the sink's interleaved frames (stereo or 5.1; other layouts are silence).
AuBusStageFactory AuMixBusStages();
// What the lower engine needs to know of a bus node, read through
// CAuMixBusNodeRef.
AuBusNodeTraits AuMixBusNodeTraits(CAuAudioNode* node);
