// The tone effect plug-in of the sound engine: the player's instrument runs
// through up to seven stages (cut filters, drive, EQ filter, noise, voicing
// model, gate, lo-fi) between an input gain and an output level, with a
// wet/dry mix. Registered as an effect under company 256, plug-in 110.
//
// Thread safety: Init, Execute, Term and the block's SetParam run on the
// sound engine's audio thread, one after another; the effect takes no locks.
// Nothing allocates after Init.
#pragma once

#include <cstdint>

#include "audio/engine/plugin/AuPlugin.h"
#include "audio/tone/ToneCutStage.h"
#include "audio/tone/ToneDesignerFXParams.h"
#include "audio/tone/ToneDriveStage.h"
#include "audio/tone/ToneEqStage.h"
#include "audio/tone/ToneGateStage.h"
#include "audio/tone/ToneLofiStage.h"
#include "audio/tone/ToneModelStage.h"
#include "audio/tone/ToneNoiseGenerator.h"
#include "audio/tone/ToneNoiseStage.h"
#include "audio/tone/ToneStageArena.h"

class ToneDesignerFX : public AU::IAuInPlaceEffectPlugin {
public:
    static constexpr uint32_t kCompanyId = 256;
    static constexpr uint32_t kPluginId = 110;
    // Frames processed per pass through the scratch buffers; longer buffers
    // are taken in passes with the same result.
    static constexpr int32_t kScratchFrames = 1024;

    ToneDesignerFX() = default;
    ~ToneDesignerFX() override;
    ToneDesignerFX(const ToneDesignerFX&) = delete;
    ToneDesignerFX& operator=(const ToneDesignerFX&) = delete;

    // Frees the stages' storage and the effect itself.
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    // Changes nothing: filters, envelopes and gains carry on.
    AURESULT Reset() override;
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    // Reserves zero-filled storage for every stage (enabled now or later) and
    // the scratch buffers, for the channels of the format. AU_InsufficientMemory
    // when the allocator has too little; AU_InvalidParameter without a block.
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, AU::IAuEffectPluginContext* context,
                  AU::IAuPluginParam* params, AuAudioFormat& format) override;
    // Processes the valid frames in place; channels beyond those counted at
    // Init pass untouched.
    void Execute(AuMixBuffer* buffer) override;

    int32_t GetChannelCount() const { return m_channelCount; }
    uint32_t GetNoiseState() const { return m_noise.GetState(); }

private:
    void ReleaseStorage();
    void DetachStages();
    void ApplyChangedSettings(const ToneParamValues& values);
    // The enabled stages, in their fixed order, over frames of one channel.
    void RunStages(const ToneParamValues& values, uint32_t channel, float* plane, int32_t frames);

    enum StageSlot { kCut, kDrive, kEq, kNoise, kGate, kModel, kLofi, kStageCount };

    AU::IAuPluginMemAlloc* m_allocator = nullptr;
    ToneDesignerFXParams* m_params = nullptr;  // the engine's; read, changed flags cleared
    uint32_t m_sampleRate = 0;
    int32_t m_channelCount = 0;  // channels counted at Init
    bool m_ready = false;        // Init succeeded
    ToneNoiseGenerator m_noise;
    ToneLevelGroup m_previousLevels;  // start points of the level ramps

    ToneStageArena m_arenas[kStageCount];
    ToneCutStage m_cut;
    ToneDriveStage m_drive;
    ToneEqStage m_eq;
    ToneNoiseStage m_noiseStage;
    ToneGateStage m_gate;
    ToneModelStage m_model;
    ToneLofiStage m_lofi;

    ToneStageArena m_scratchArena;
    float* m_dry = nullptr;          // kScratchFrames: the plane before the stages
    float* m_noiseBuffer = nullptr;  // kScratchFrames: the generator's samples
};

// The factory handed to the engine's registration; null when the allocation
// fails.
AU::IAuPlugin* CreateToneDesignerFX(AU::IAuPluginMemAlloc* allocator);

// Registers the effect and its parameter block with the sound engine (type 3,
// company 256, plug-in 110); called once at the engine's start-up.
AURESULT RegisterToneDesignerFX();
