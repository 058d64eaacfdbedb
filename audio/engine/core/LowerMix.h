// The lower engine's image of the bus hierarchy and its mix pass: one bus
// context per bus that mixes on its own, one environment stage per
// environment in use, the pending voices, the master stage, and the voice
// commands that create, start and stop the voices at buffer boundaries.
//
// Thread safety: audio thread, under the engine's global lock; Init and
// Term while the audio thread does not run.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/BusStage.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/MasterBusStage.h"
#include "audio/engine/core/MixVoice.h"
#include "audio/engine/core/VoiceCommands.h"

class CAuBusContext {
public:
    CAuAudioNode* node = nullptr;  // the bus it mixes (the stage keeps it active); null: the root
    IAuBusStage* stage = nullptr;  // owned
    CAuBusContext* parent = nullptr;  // null: mixes into the master stage
    bool environmentBus = false;
    bool motion = false;
    AuArray<IAuMixVoice*> voices;  // lower-engine pool, in joining order
};

class CAuLowerMix final : public IAuVoiceStage, public IAuFxInstances {
public:
    struct Services {
        AuVoiceMaker voices;
        AuBusStageFactory stages;
        AuBusNodeQuery busQuery = nullptr;
        AuMasterBusQuery masterBus = nullptr;
        uint32_t sampleRate = 48000;
        AuChannelMask outputMask = 3;
    };

    CAuLowerMix() = default;
    ~CAuLowerMix() { Term(); }
    CAuLowerMix(const CAuLowerMix&) = delete;
    CAuLowerMix& operator=(const CAuLowerMix&) = delete;

    AURESULT Init(const Services& services);
    // Destroys every voice, context and stage; no instance is told.
    void Term();
    CAuVoiceCommands& Commands() { return m_commands; }
    // How voices and stages are made; until they are installed every play
    // is refused.
    void SetVoiceMaker(const AuVoiceMaker& maker);
    void SetStages(const AuBusStageFactory& stages, AuBusNodeQuery query);

    // One buffer: new plays and the command groups, then the mix into the
    // interleaved `output` (valid frames 0 when nothing sounded).
    void RunCommands() { m_commands.RunCommands(); }
    void Mix(AuMixBuffer& output);
    // After the output went to the sink.
    void EndFrame();

    // --- parameters of the stages that render a bus ---
    void SetBusVolume(CAuAudioNode* bus, float dB);
    void AddBusVolume(CAuAudioNode* bus, float dB);
    void SetBusLFE(CAuAudioNode* bus, float dB);
    void AddBusLFE(CAuAudioNode* bus, float dB);
    void SetBusEffectBypass(CAuAudioNode* bus, uint32_t bits, uint32_t mask);
    void SetBusEffect(CAuAudioNode* bus, uint32_t slot);
    void UnloadEffect(AuUniqueID fxId);

    // --- IAuFxInstances ---
    void ForEachInstance(AuUniqueID fxId, Visit visit, void* data) override;
    void SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) override;

    // --- IAuVoiceStage ---
    IAuVoice* CreateVoice(CAuPlaybackInstance* instance) override;
    void DestroyVoice(IAuVoice* voice) override;
    bool ChainVoice(CAuPlaybackInstance* instance) override;
    void VoiceEnded(CAuPlaybackInstance* instance, bool failed) override;
    AURESULT StartVoice(CAuPlaybackInstance* instance, IAuVoice* voice) override;

    uint32_t NumContexts() const { return m_contexts.Length(); }
    const CAuBusContext* Context(uint32_t index) const { return m_contexts[index]; }
    uint32_t NumEnvironmentStages() const { return m_environments.Length(); }
    uint32_t NumPendingVoices() const { return m_pending.Length(); }
    CAuMasterBusStage& Master() { return m_master; }

private:
    struct EnvironmentStage {
        AuUniqueID environmentId;
        IAuBusStage* stage;
    };

    CAuBusContext* ContextForBus(CAuAudioNode* bus, uint32_t depth);
    CAuBusContext* MotionContextForBus(CAuAudioNode* bus);
    void DestroyContext(uint32_t index);
    IAuBusStage* MakeStage(AuChannelMask mask, uint16_t frames, CAuAudioNode* node);
    void FreeStage(IAuBusStage* stage);
    IAuBusStage* EnvironmentStageFor(AuUniqueID environmentId, CAuAudioNode* bus);
    bool PutIntoContext(IAuMixVoice* voice);
    bool Unlink(IAuMixVoice* voice);
    void MergeSends(IAuMixVoice& voice, AuVoiceMixRecord& record);
    void MixContextVoices(CAuBusContext& context);
    void ProcessVoice(AuVoiceMixRecord& record);
    // False when the stage had nothing to give this buffer.
    bool MixOutputUp(IAuBusStage& stage, CAuBusContext* parent);
    AuBusNodeTraits Traits(CAuAudioNode* node) const;

    Services m_services;
    CAuVoiceCommands m_commands;
    AuArray<CAuBusContext*> m_contexts;  // by creation: a parent before its children
    AuArray<EnvironmentStage> m_environments;
    AuArray<IAuMixVoice*> m_pending;  // made, their source not ready yet
    CAuMasterBusStage m_master;
    bool m_initialised = false;
};
