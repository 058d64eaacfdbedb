// What the lower engine's mix pass asks of a voice each buffer, and the
// record one voice's buffer travels in from its chain to the bus stages.
// The voice pipeline implements it; tests bring voices of their own.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/SpatialTypes.h"
#include "audio/engine/core/SpeakerPan.h"
#include "audio/engine/core/VoiceCommands.h"

class CAuAudioNode;
class CAuBusContext;

enum AuVoiceState : uint32_t {
    AuVoiceState_Created = 0,
    AuVoiceState_Playing = 1,
    AuVoiceState_Stopped = 2,
    AuVoiceState_Paused = 3,
};

// Per input channel, the linear gains the mixer glides from (previous) to
// (next) across the buffer.
struct AuVoiceGains {
    static constexpr uint32_t kMaxChannels = 6;
    AuSpeakerVector next[kMaxChannels];
    AuSpeakerVector previous[kMaxChannels];
};

// One environment send of a voice for this buffer; id 0 ends a list.
struct AuEnvironmentSend {
    AuUniqueID environmentId = 0;
    float current = 0.0f;   // this buffer's send value
    float previous = 0.0f;  // the last buffer's, the start of the ramp
};

constexpr uint32_t kAuMaxEnvironmentSends = 4;

// Built on the stack for each voice and buffer.
struct AuVoiceMixRecord {
    class IAuMixVoice* voice = nullptr;
    CAuBusContext* context = nullptr;
    AuMixBuffer buffer;  // the voice's working buffer; the chain fills it
    AuEnvironmentSend sends[kAuMaxEnvironmentSends];  // merged, for environment buses
    bool environmentBus = false;                      // the context's bus is an environment bus
    bool audible = true;                              // set by PrepareBuffer
    bool pauseRequested = false;                      // pause after this buffer
    bool stopRequested = false;                       // stop after this buffer
    bool motion = false;                              // a motion (feedback) voice
    AuVoiceGains dry{};                               // filled by the volume computation
    AuVoiceGains wet{};  // the environment sends' gains, before the send values
    float obstructionLowPass = 0.0f;
    // Motion: a voice that feeds motion devices names its gains and the
    // listeners of its game object in PrepareBuffer; the motion manager
    // keeps its filtered copy of the buffer here for the frame.
    class CAuFeedbackMatrix* feedback = nullptr;
    uint32_t listenerMask = 0;
    AuMixBuffer* motionBuffer = nullptr;  // lower-engine pool, while mixing
};

// The voice of one playback instance as the mix pass drives it. Start
// (readiness) and Execute (the commands) come from IAuVoice.
class IAuMixVoice : public IAuVoice {
public:
    virtual CAuPlaybackInstance* Instance() const = 0;
    virtual AuVoiceState State() const = 0;
    bool IsStopped() const override { return State() == AuVoiceState_Stopped; }
    CAuPlaybackInstance* PlayingInstance() const override { return Instance(); }
    // Takes the instance as the source that follows the current one without
    // a gap and tells it so; a failure leaves the voice as it was.
    virtual AURESULT ChainNext(CAuPlaybackInstance* /*instance*/) { return AU_Fail; }

    // Once per buffer before the pull: false when nothing is rendered now.
    virtual bool PrepareBuffer(AuVoiceMixRecord& record) = 0;
    // Pulls one buffer through the chain into the record's buffer, whose
    // state then tells what came (45 data, 17 the last, 46 nothing yet, 2
    // failed), and reports the buffer's play position and stop offset.
    virtual void Process(AuVoiceMixRecord& record) = 0;
    // A buffer with nothing in it: the ramp is kept for the next one.
    virtual void SetMatrices(const AuVoiceMixRecord& record) = 0;
    virtual void ReleasePitchOutput() = 0;
    // Filters the record's buffer with its obstruction low-pass value.
    virtual AURESULT SetLowPass(AuVoiceMixRecord& record) = 0;

    virtual bool HasNextSource() const = 0;
    // The chained next source becomes current and starts; a failure stops
    // the voice.
    virtual AURESULT SwitchToNextSource() = 0;
    virtual void Stop() = 0;
    // The source has nothing more to give: the voice stops without its
    // instance counting as stopped (what follows a continuous item still
    // starts).
    virtual void RunOut() { Stop(); }
    virtual void Pause() = 0;

    // The instance's environment values now (bypassed ones left out), and
    // the voice's sends of the last buffer; each fills up to four and
    // answers how many.
    virtual uint32_t GetInstanceEnvironmentValues(AuEnvironmentValue* values) = 0;
    virtual const AuEnvironmentValue* GetEnvironmentSends() const = 0;
    virtual void SetEnvironmentSends(const AuEnvironmentValue* sends) = 0;

    // Every running effect instance of `fxId` in the voice's slots.
    virtual void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) = 0;
    virtual bool IsMotion() const { return false; }
    // The bus that mixes the voice's instance.
    virtual CAuAudioNode* GetMixingBus() const = 0;
    // While pending: the instance's start delay loses one buffer's frames.
    virtual void CountDownStartDelay(uint32_t frames) = 0;

protected:
    ~IAuMixVoice() = default;
};

// How the lower engine makes and frees voices. `create` answers the voice
// and, in `result`, its source's word: 1 ready, 46 ready without data yet,
// 63 not ready yet; any other result comes with a null voice.
struct AuVoiceMaker {
    IAuMixVoice* (*create)(CAuPlaybackInstance* instance, uint32_t sampleRate,
                           AURESULT& result) = nullptr;
    void (*destroy)(IAuMixVoice* voice) = nullptr;
    // The chain an instance's items share (0: none); null when voices of
    // this maker never chain.
    uint32_t (*chainOf)(const CAuPlaybackInstance* instance) = nullptr;
};
