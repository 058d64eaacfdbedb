// What the lower engine asks of a mix-bus stage (a bus context's, an
// environment's or the master's buffer with its effects), and how it learns
// what a bus node is. The mix-bus stage implements the first through the
// stage factory; tests install recording stages.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/FxObjects.h"

class CAuAudioNode;
struct AuVoiceGains;

class IAuBusStage {
public:
    virtual ~IAuBusStage() = default;

    // AU_Success, 2 when the node refuses to count it active, 52 without
    // memory for the buffer.
    virtual AURESULT Init(AuChannelMask mask, uint16_t maxFrames, CAuAudioNode* node) = 0;
    virtual AURESULT SetupEffects(AuUniqueID environmentId) = 0;
    virtual AURESULT SetupEffect(uint32_t slot) = 0;
    virtual void ReleaseEffects() = 0;
    virtual void SetBypass(uint32_t bits, uint32_t mask) = 0;
    virtual void SetVolume(float dB) = 0;
    virtual void AddVolume(float dB) = 0;
    virtual void SetLFE(float dB) = 0;
    virtual void AddLFE(float dB) = 0;

    // A voice (or a child context) joins: unless the stage mixes already,
    // it reads its bus volumes for the frame.
    virtual void BeginFrame() = 0;
    virtual void VoiceDone() = 0;
    // Adds a voice's (or a child stage's) buffer with its gains; pads the
    // buffer's unused tail with silence first.
    virtual void MixIn(AuMixBuffer& buffer, const AuVoiceGains& gains) = 0;
    // The same for a voice, whatever its layout: the stage's own layout
    // decides how it is mixed.
    virtual void MixInByOutput(AuMixBuffer& buffer, const AuVoiceGains& gains) {
        MixIn(buffer, gains);
    }
    virtual void ProcessEffects() = 0;
    // The mixed buffer with the stage's output gains (one per speaker,
    // previous to next) for the buffer it is mixed into.
    virtual AuMixBuffer* GetOutput(float* nextGains, float* previousGains) = 0;
    virtual void ResetBuffer() = 0;
    virtual void Term() = 0;

    virtual bool IsMixing() const = 0;  // something was mixed this frame
    virtual uint32_t NumVoices() const = 0;
    virtual AuChannelMask GetChannelMask() const = 0;
    virtual bool HoldsEffect(AuUniqueID fxId) const = 0;
    virtual void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) = 0;
};

// Makes the stages (null when none can be had), and writes the master
// stage's planes as the sink's interleaved frames, each plane's gain gliding
// from previous to next across the buffer.
struct AuBusStageFactory {
    IAuBusStage* (*create)() = nullptr;
    void (*destroy)(IAuBusStage* stage) = nullptr;
    void (*writeOutput)(const AuMixBuffer& planar, const float* nextGains,
                        const float* previousGains, AuMixBuffer& interleaved) = nullptr;
};

// What the lower engine needs to know of a bus node.
struct AuBusNodeTraits {
    bool environmentBus = false;  // mixes the environment sends of its voices
    bool masterBus = false;
    AuChannelMask channelMask = 0x3F;
    float volumeDb = 0.0f;  // for the master stage
    float lfeDb = 0.0f;
    CAuAudioNode* parentMixingBus = nullptr;  // the next bus above that mixes
};
using AuBusNodeQuery = AuBusNodeTraits (*)(CAuAudioNode* node);
// The master bus while one is loaded, else null; the pass only asks it
// questions under the global lock.
using AuMasterBusQuery = CAuAudioNode* (*)();

// The gains that carry a bus's planes into another bus: plane c of `mask`
// goes to its own speaker with that speaker's output gain.
void AuBusOutputGains(AuChannelMask mask, const float* nextGains, const float* previousGains,
                      AuVoiceGains& gains);
