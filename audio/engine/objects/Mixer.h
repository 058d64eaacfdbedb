// The arithmetic of mixing: a voice's planar channels added into a bus with
// gains that glide across the buffer from the last buffer's values to this
// buffer's, a bus written out as interleaved frames for the sink, and the
// float to 16-bit conversion of the sinks.
//
// Thread safety: audio thread only, under the engine's global lock. Nothing
// here allocates.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/SpeakerPan.h"

class CAuMixer {
public:
    // Frames per call; a multiple of 8.
    void Init(uint16_t frames);
    uint16_t GetFrameCount() const { return m_frames; }

    // destination[i] += source[i] x (gain + increment x i) for every frame
    // of the mixer. A zero gain with a zero increment touches nothing.
    void MixChannel(const float* source, float* destination, float gain, float increment) const;

    // Gains come per input channel and speaker (AuSpeaker order): `next`
    // is reached one step after the buffer's last frame, `previous` is the
    // gain of frame 0.
    //
    // A mono input into planes 0 and 1 (stereo) or 0 to 5 (5.1) with that
    // plane's gains.
    void MixMonoToStereo(const AuMixBuffer& input, const AuSpeakerVector& next,
                         const AuSpeakerVector& previous, AuMixBuffer& output) const;
    void MixMonoTo51(const AuMixBuffer& input, const AuSpeakerVector& next,
                     const AuSpeakerVector& previous, AuMixBuffer& output) const;
    // Every input channel c with next[c] and previous[c] into a bus of mask
    // 0x3 (gains folded to two speakers keeping their power), 0x33 (front
    // and rear pairs) or 0x3F. Buses of other masks are left as they are.
    void MixToBus(const AuMixBuffer& input, const AuSpeakerVector* next,
                  const AuSpeakerVector* previous, AuMixBuffer& output) const;

    // A bus's planes into interleaved frames, plane p gliding from
    // previous[p] to next[p]: (L, R), or (FL, FR, C, LFE, RL, RR) from a
    // 5.1 bus. The output's samples are written, not added to.
    void WriteStereoOutput(const AuMixBuffer& bus, const AuSpeakerVector& next,
                           const AuSpeakerVector& previous, AuMixBuffer& output) const;
    void Write51Output(const AuMixBuffer& bus, const AuSpeakerVector& next,
                       const AuSpeakerVector& previous, AuMixBuffer& output) const;

private:
    void MixPlanes(const float* source, const AuSpeakerVector& next,
                   const AuSpeakerVector& previous, AuMixBuffer& output,
                   const uint32_t* speakerOfPlane, uint32_t planes) const;

    uint16_t m_frames = AU_NUM_SAMPLES_PER_FRAME;
    float m_reciprocal = 1.0f / AU_NUM_SAMPLES_PER_FRAME;
};

// `count` floats times 32767, rounded by the current rounding mode and
// saturated to 16 bits; NaN gives -32768, as the processor's conversion
// does. The one conversion of every sink and of the capture; groups of 16
// take the SSE2 form.
void AuFloatToInt16(uint32_t count, int16_t* destination, const float* source);
int16_t AuFloatToInt16(float sample);

// The two forms behind MixChannel and AuFloatToInt16, for tests and
// benchmarks; both give the same results. Without SSE2 the SSE2 names run
// the portable form.
void AuMixChannelPortable(const float* source, float* destination, uint32_t frames, float gain,
                          float increment);
void AuMixChannelSse2(const float* source, float* destination, uint32_t frames, float gain,
                      float increment);
void AuFloatToInt16Portable(uint32_t count, int16_t* destination, const float* source);
void AuFloatToInt16Sse2(uint32_t count, int16_t* destination, const float* source);
