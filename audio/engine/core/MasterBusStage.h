// The master bus stage: where every top-level bus context and environment
// stage is mixed, with the master bus's volumes and effects, and written as
// the sink's interleaved frames.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/BusStage.h"

class CAuMasterBusStage {
public:
    enum : uint32_t { kMixing = 1, kNothingMixed = 2 };

    CAuMasterBusStage() = default;
    ~CAuMasterBusStage() { Term(); }
    CAuMasterBusStage(const CAuMasterBusStage&) = delete;
    CAuMasterBusStage& operator=(const CAuMasterBusStage&) = delete;

    void Init(const AuBusStageFactory& stages, AuBusNodeQuery query, AuMasterBusQuery master,
              AuChannelMask mask);
    void Term();

    // Unless mixing already, takes the master bus's volumes as both the
    // current and the previous gains (1.0 without a master bus).
    void ReadVolumes();
    // A child's output with the gains it leaves with.
    void Accept(AuMixBuffer& buffer, const float* nextGains, const float* previousGains);
    // Runs the effects and writes the mix into `output`; its valid frames
    // stay 0 when nothing was mixed.
    void Output(AuMixBuffer& output);
    // Lets an idle stage go, with the bus it was made for.
    void ResetBuffer();
    // Drops the stage and its effects at once; the next mix makes a stage
    // for whatever master bus there is then.
    void Unbind();

    void SetVolume(float dB);
    void AddVolume(float dB);
    void SetLFE(float dB);
    void AddLFE(float dB);
    void SetBypass(uint32_t bits, uint32_t mask);
    void SetupEffect(uint32_t slot);
    void ReleaseEffects();
    // The master bus, when one is loaded; null otherwise.
    CAuAudioNode* GetNode() const;
    IAuBusStage* GetStage() const { return m_stage; }
    uint32_t GetState() const { return m_state; }
    float GetVolumeDb() const { return m_volumeDb; }

private:
    bool EnsureStage();

    AuBusStageFactory m_factory;
    AuBusNodeQuery m_query = nullptr;
    AuMasterBusQuery m_master = nullptr;
    AuChannelMask m_mask = 3;
    IAuBusStage* m_stage = nullptr;  // the planes and the effect slots
    float m_volume = 1.0f;           // linear, this buffer
    float m_previousVolume = 1.0f;   // linear, the last buffer
    float m_lfe = 1.0f;
    float m_previousLfe = 1.0f;
    float m_volumeDb = 0.0f;
    float m_lfeDb = 0.0f;
    uint32_t m_state = kNothingMixed;
};
