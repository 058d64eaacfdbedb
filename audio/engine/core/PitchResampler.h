// The resampling state of one voice's pitch stage: the 16.16 step that turns
// source frames into output frames at the voice's pitch, its ramp when the
// pitch changes, and the choice of conversion kernel.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"

// Kernel states: the step decides how much work a buffer needs.
constexpr uint32_t AU_PITCH_STATE_COPY = 0;  // step exactly 1.0: convert only
constexpr uint32_t AU_PITCH_STATE_FIXED = 1;
constexpr uint32_t AU_PITCH_STATE_RAMP = 2;

constexpr uint32_t AU_PITCH_UNITY_STEP = 0x10000;
constexpr uint32_t AU_PITCH_RAMP_LENGTH = 1024;  // output frames at 48 kHz
constexpr uint8_t AU_PITCH_NO_KERNEL = 255;

// Output-rate values of the lower engine, all truncated.
struct AuOutputRateValues {
    uint32_t sampleRate = 48000;   // 48000, or 24000 with the platform option
    uint32_t bufferMs = 5;         // duration of one 256-frame buffer
    uint32_t quarterBufferMs = 1;  // the audio thread's polling interval
    uint32_t framesPer128 = 128;   // 128 frames at 48 kHz, scaled to the rate
};

// Thread: each voice's resampler lives on the audio thread. The fields are
// public because the kernels walk them directly; their order is the kernels'.
class CAuPitchResampler {
public:
    // Audio thread, once at lower-engine start. 0 is refused (AU_InvalidParameter).
    static AURESULT SetOutputRate(uint32_t rate);
    static const AuOutputRateValues& OutputRate();
    // Replaces the 16-bit copy kernels by their SSE2 forms when bit 1 of the
    // processor feature word is set; with it clear the portable forms return.
    static void SelectKernels(uint32_t processorFeatures);
    // Format index of a packed format: 0-3 for 16-bit, 4-7 for float, else 255.
    static uint8_t FormatIndex(const AuAudioFormat& format);

    // A source or output rate of 0, or a format without kernel, is refused
    // with AU_InvalidFile and leaves the resampler unusable (format index 255).
    AURESULT Init(const AuAudioFormat& format, uint32_t outputRate);
    void ResetPositions() { inputOffset = outputOffset = 0; }

    uint32_t SetPitch(float cents);
    void SetPitchImmediate(float cents);
    // Runs kernels until the input is used up or `framesWanted` frames are in
    // the output; AU_NoMoreData when the input holds nothing.
    AURESULT Execute(AuMixBuffer& input, AuMixBuffer& output);

    float GetPitchRatio() const;
    uint32_t OutputToInputFrames(uint32_t frames) const;
    uint32_t InputToOutputFrames(uint32_t frames) const;
    void SaveHistory(float* out) const;
    void RestoreHistory(const float* in);
    // A voice's source changed format mid-play: the step follows the new
    // rate and the frames already in `pending` (its first `outputOffset`)
    // move between the interleaved and planar layouts when the 16-bit copy
    // of 3-6 channels starts or stops. A rate of 0 or a format without kernel
    // is refused with AU_InvalidFile; a pending part over 512 frames with
    // AU_Fail.
    [[nodiscard]] AURESULT ChangeFormat(const AuAudioFormat& format, float cents,
                                        AuMixBuffer& pending, uint32_t outputRate);

    // Interpolation history: the last consumed input frame, per channel in
    // the input's channel order (16-bit values or floats, by format).
    union {
        int16_t i16[6];
        float f32[6];
    } previous = {};
    uint32_t inputOffset = 0;   // frames of the current input already consumed
    uint32_t outputOffset = 0;  // frames of the current output already produced
    uint32_t readPosition = 0;  // 16.16; k means between input frames k-1 and k
    uint32_t currentStep = 0;   // 16.16 input frames per output frame
    uint32_t targetStep = 0;    // 16.16 step at the end of the ramp
    uint32_t rampPosition = 0;  // 0..1024
    uint32_t rateDivisor = 1;   // 48000 / output rate: ramp units per output frame
    uint32_t framesWanted = 0;  // output capacity, set by the pitch stage
    uint32_t state = AU_PITCH_STATE_COPY;
    float rateRatio = 1.0f;  // source rate / output rate
    float lastPitch = 0.0f;  // cents
    uint8_t formatIndex = AU_PITCH_NO_KERNEL;
    uint8_t channelCount = 0;
    uint8_t blockAlign = 0;  // bits 24..28 of the packed format
    bool firstTime = true;

private:
    uint32_t StepFor(float cents) const;
    // 16-bit copy of 3-6 channels: its output stays interleaved.
    bool WritesInterleaved() const {
        return state == AU_PITCH_STATE_COPY && channelCount > 2 && formatIndex < 4;
    }
};
