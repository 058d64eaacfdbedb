// Mixing kernels. Gains glide linearly: a gain starts at the previous
// buffer's value and steps by (next - previous) / N each frame, so it reaches
// next - step on the last frame and starts exactly at next in the following
// buffer. Both forms build their gain lanes the same way and add the same
// step to them, so they give bit-identical results.
//
// [SECTION] Ramp primitive
// [SECTION] Voice into bus
// [SECTION] Bus to interleaved output
// [SECTION] Float to 16-bit
#include "audio/engine/objects/Mixer.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tov/Assert/Assert.h"

namespace {

// ---------------------------------------------------------------- [SECTION] Ramp primitive

constexpr uint32_t kRampLanes = 8;

// Lane j starts at gain + j x increment; every step of 8 frames adds 8 x
// increment to each lane.
void BuildRampLanes(float gain, float increment, float (&lanes)[kRampLanes]) {
    // Multiplying by j, not adding repeatedly, gives both forms the same starting lanes. Gliding
    // from 0 to 1 over 16 frames, the increment is 0.0625 and the lanes start at 0 to 0.4375. One
    // step adds 0.5, so the last frame gets 0.9375 and the next buffer starts at 1.0.
    for (uint32_t j = 0; j < kRampLanes; ++j) lanes[j] = gain + static_cast<float>(j) * increment;
}

// Frames past the last whole step continue the lanes where they stand.
void MixRampTail(const float* source, float* destination, uint32_t frames,
                 const float (&lanes)[kRampLanes]) {
    // The lanes are not advanced here, so `frames` must stay below kRampLanes or the index runs
    // past the array. Both callers pass only the remainder of their 8-frame loop.
    for (uint32_t i = 0; i < frames; ++i) destination[i] += source[i] * lanes[i];
}

}  // namespace

void AuMixChannelPortable(const float* source, float* destination, uint32_t frames, float gain,
                          float increment) {
    // Both values must be zero to skip the work: a zero gain with a non-zero increment is a
    // fade-in, silent only on its first frame.
    if (increment == 0.0f && gain == 0.0f) return;
    float lanes[kRampLanes];
    BuildRampLanes(gain, increment, lanes);
    const float stepIncrement = increment * static_cast<float>(kRampLanes);
    uint32_t i = 0;
    // Comparing i + 8 with `frames` keeps the unsigned arithmetic from wrapping when there are
    // fewer than 8 frames. With 20 frames the loop runs twice and leaves 4 to the tail.
    for (; i + kRampLanes <= frames; i += kRampLanes) {
        for (uint32_t j = 0; j < kRampLanes; ++j) {
            // The lane is used before it is stepped, so frame 0 gets exactly the starting gain.
            destination[i + j] += source[i + j] * lanes[j];
            lanes[j] += stepIncrement;
        }
    }
    // Empty for the multiples of 8 that CAuMixer::Init asks for; it serves direct callers with
    // other lengths.
    MixRampTail(source + i, destination + i, frames - i, lanes);
}

#if defined(__SSE2__)
void AuMixChannelSse2(const float* source, float* destination, uint32_t frames, float gain,
                      float increment) {
    if (increment == 0.0f && gain == 0.0f) return;
    // _mm_load_ps and _mm_store_ps need 16-byte alignment. The source and destination go through
    // the unaligned forms, so they may start at any float.
    alignas(16) float lanes[kRampLanes];
    BuildRampLanes(gain, increment, lanes);
    __m128 low = _mm_load_ps(lanes);
    __m128 high = _mm_load_ps(lanes + 4);
    const __m128 step = _mm_set1_ps(increment * static_cast<float>(kRampLanes));
    uint32_t i = 0;
    for (; i + kRampLanes <= frames; i += kRampLanes) {
        const __m128 sourceLow = _mm_loadu_ps(source + i);
        const __m128 sourceHigh = _mm_loadu_ps(source + i + 4);
        _mm_storeu_ps(destination + i,
                      _mm_add_ps(_mm_loadu_ps(destination + i), _mm_mul_ps(sourceLow, low)));
        _mm_storeu_ps(destination + i + 4,
                      _mm_add_ps(_mm_loadu_ps(destination + i + 4), _mm_mul_ps(sourceHigh, high)));
        low = _mm_add_ps(low, step);
        high = _mm_add_ps(high, step);
    }
    // The registers hold the advanced gains. Without storing them back, the tail would fall back
    // to the gains of the first eight frames.
    _mm_store_ps(lanes, low);
    _mm_store_ps(lanes + 4, high);
    MixRampTail(source + i, destination + i, frames - i, lanes);
}
#else
void AuMixChannelSse2(const float* source, float* destination, uint32_t frames, float gain,
                      float increment) {
    AuMixChannelPortable(source, destination, frames, gain, increment);
}
#endif

void CAuMixer::Init(uint16_t frames) {
    // Zero frames would also make the reciprocal below a division by zero.
    TOV_ASSERT(frames != 0 && frames % kRampLanes == 0 && "mixing works in steps of 8 frames");
    m_frames = frames;
    // Kept so that the increment of each plane costs a multiplication, not a division. It must
    // change together with m_frames, or glides would miss their target.
    m_reciprocal = 1.0f / static_cast<float>(frames);
}

// Runs over m_frames whatever the source's validFrames says, so a voice with fewer frames has to
// be padded with silence before it is mixed.
void CAuMixer::MixChannel(const float* source, float* destination, float gain,
                          float increment) const {
#if defined(__SSE2__)
    AuMixChannelSse2(source, destination, m_frames, gain, increment);
#else
    AuMixChannelPortable(source, destination, m_frames, gain, increment);
#endif
}

// ---------------------------------------------------------------- [SECTION] Voice into bus

namespace {

// Entry p of these tables names the speaker whose gain drives plane p of the bus. The order is the
// bus's plane layout: the rear pair is planes 2 and 3 with four speakers, but 3 and 4 in 5.1,
// where LFE is plane 5.
constexpr uint32_t kStereoSpeakers[] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight};
constexpr uint32_t kFourSpeakers[] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_RearLeft,
                                      AuSpeaker_RearRight};
constexpr uint32_t k51Speakers[] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_Center,
                                    AuSpeaker_RearLeft,  AuSpeaker_RearRight,  AuSpeaker_Lfe};

// Centre and rear go half into each side so that the power of the five
// speakers survives on two; LFE is left out.
void FoldToStereo(const AuSpeakerVector& gains, AuSpeakerVector& folded) {
    const float* g = gains.values;
    // Gains are squared because powers add, not amplitudes. A centre gain of 1 alone gives
    // sqrt(0.5), about 0.707, on each side, and the two powers of 0.5 sum to 1 again.
    const float centre = g[AuSpeaker_Center] * g[AuSpeaker_Center];
    // Clears the speakers that have no place on two channels, so only the front pair is non-zero.
    folded = AuSpeakerVector{};
    folded.values[AuSpeaker_FrontLeft] =
        std::sqrt(g[AuSpeaker_FrontLeft] * g[AuSpeaker_FrontLeft] +
                  (centre + g[AuSpeaker_RearLeft] * g[AuSpeaker_RearLeft]) * 0.5f);
    folded.values[AuSpeaker_FrontRight] =
        std::sqrt(g[AuSpeaker_FrontRight] * g[AuSpeaker_FrontRight] +
                  (centre + g[AuSpeaker_RearRight] * g[AuSpeaker_RearRight]) * 0.5f);
}

}  // namespace

void CAuMixer::MixPlanes(const float* source, const AuSpeakerVector& next,
                         const AuSpeakerVector& previous, AuMixBuffer& output,
                         const uint32_t* speakerOfPlane, uint32_t planes) const {
    // The capacity is checked, not validFrames, because the kernel writes m_frames samples into
    // each plane however many were valid before.
    TOV_ASSERT(output.NumChannels() >= planes && output.maxFrames >= m_frames &&
               "the bus has fewer planes or frames than the kernel writes");
    for (uint32_t plane = 0; plane < planes; ++plane) {
        const uint32_t speaker = speakerOfPlane[plane];
        const float start = previous.values[speaker];
        // From 0.5 to 1.0 over 256 frames the step is 0.5 / 256, about 0.00195, so the last frame
        // gets about 0.998 and the target itself falls on the next buffer. For that to join
        // without a jump, the caller must pass this buffer's `next` as the following `previous`.
        const float increment = (next.values[speaker] - start) * m_reciprocal;
        MixChannel(source, output.Plane(plane), start, increment);
    }
    // Set even when all gains were zero and no sample changed: the bus counts as filled for the
    // whole buffer.
    output.validFrames = m_frames;
}

void CAuMixer::MixMonoToStereo(const AuMixBuffer& input, const AuSpeakerVector& next,
                               const AuSpeakerVector& previous, AuMixBuffer& output) const {
    TOV_ASSERT(input.maxFrames >= m_frames && "the voice buffer is shorter than the mix");
    // The gains are used as they come. Unlike MixToBus with a stereo bus, centre and rear gains
    // are not folded in here, so they have no effect.
    MixPlanes(input.data, next, previous, output, kStereoSpeakers, 2);
}

void CAuMixer::MixMonoTo51(const AuMixBuffer& input, const AuSpeakerVector& next,
                           const AuSpeakerVector& previous, AuMixBuffer& output) const {
    TOV_ASSERT(input.maxFrames >= m_frames && "the voice buffer is shorter than the mix");
    MixPlanes(input.data, next, previous, output, k51Speakers, 6);
}

void CAuMixer::MixToBus(const AuMixBuffer& input, const AuSpeakerVector* next,
                        const AuSpeakerVector* previous, AuMixBuffer& output) const {
    TOV_ASSERT(input.maxFrames >= m_frames && "the voice buffer is shorter than the mix");
    // `next` and `previous` must each hold at least this many entries, one per input channel.
    const uint32_t channels = input.NumChannels();
    // The mask has to match exactly. Input channels add up in the bus, since MixChannel adds to
    // what is there.
    switch (output.channelMask) {
        case 0x3:
            for (uint32_t c = 0; c < channels; ++c) {
                AuSpeakerVector foldedNext;
                AuSpeakerVector foldedPrevious;
                // Both ends of the glide are folded, then the gain moves linearly between the two
                // results. The fold is thus computed twice per channel instead of once per frame.
                FoldToStereo(next[c], foldedNext);
                FoldToStereo(previous[c], foldedPrevious);
                MixPlanes(input.Plane(c), foldedNext, foldedPrevious, output, kStereoSpeakers, 2);
            }
            break;
        case 0x33:
            for (uint32_t c = 0; c < channels; ++c)
                MixPlanes(input.Plane(c), next[c], previous[c], output, kFourSpeakers, 4);
            break;
        case 0x3F:
            for (uint32_t c = 0; c < channels; ++c)
                MixPlanes(input.Plane(c), next[c], previous[c], output, k51Speakers, 6);
            break;
        // Neither the samples nor validFrames change for another layout.
        default:
            break;
    }
}

// ---------------------------------------------------------------- [SECTION] Bus to interleaved
// output

namespace {

constexpr uint32_t kWriteLanes = 4;

// Interleaved slot k of every frame takes plane planeOfSlot[k].
void WriteInterleaved(const AuMixBuffer& bus, const AuSpeakerVector& next,
                      const AuSpeakerVector& previous, AuMixBuffer& output, uint32_t frames,
                      float reciprocal, const uint32_t* planeOfSlot, uint32_t slots) {
    TOV_ASSERT(bus.NumChannels() >= slots && output.NumChannels() >= slots &&
               bus.maxFrames >= frames && output.maxFrames >= frames &&
               "the bus or the output is smaller than the frames written");
    float* out = output.data;
    for (uint32_t k = 0; k < slots; ++k) {
        // The one index picks both the samples and the gain, so the gains here are in plane order,
        // not looked up through a speaker table as in MixPlanes.
        const uint32_t plane = planeOfSlot[k];
        const float* samples = bus.Plane(plane);
        const float increment = (next.values[plane] - previous.values[plane]) * reciprocal;
        float lanes[kWriteLanes];
        for (uint32_t j = 0; j < kWriteLanes; ++j)
            lanes[j] = previous.values[plane] + static_cast<float>(j) * increment;
        // The same ramp as in the mixing kernels, but with four lanes, so each whole step advances
        // by 4 x increment.
        const float stepIncrement = increment * static_cast<float>(kWriteLanes);
        uint32_t i = 0;
        for (; i + kWriteLanes <= frames; i += kWriteLanes) {
            for (uint32_t j = 0; j < kWriteLanes; ++j) {
                // Assigned even at zero gain, so silence replaces whatever the output held. In
                // 5.1, slot 3 of frame 2 is out[2 * 6 + 3] = out[15], taken from plane 5.
                out[(i + j) * slots + k] = samples[i + j] * lanes[j];
                lanes[j] += stepIncrement;
            }
        }
        // The lanes already stand at the gain of frame i, so j restarts at 0; at most three frames
        // are left.
        for (uint32_t j = 0; i < frames; ++i, ++j) out[i * slots + k] = samples[i] * lanes[j];
    }
    output.validFrames = static_cast<uint16_t>(frames);
}

constexpr uint32_t kStereoSlots[] = {0, 1};
// Frames are FL, FR, C, LFE, RL, RR; the LFE plane is the last.
constexpr uint32_t k51Slots[] = {0, 1, 2, 5, 3, 4};

}  // namespace

void CAuMixer::WriteStereoOutput(const AuMixBuffer& bus, const AuSpeakerVector& next,
                                 const AuSpeakerVector& previous, AuMixBuffer& output) const {
    WriteInterleaved(bus, next, previous, output, m_frames, m_reciprocal, kStereoSlots, 2);
}

void CAuMixer::Write51Output(const AuMixBuffer& bus, const AuSpeakerVector& next,
                             const AuSpeakerVector& previous, AuMixBuffer& output) const {
    WriteInterleaved(bus, next, previous, output, m_frames, m_reciprocal, k51Slots, 6);
}

// ---------------------------------------------------------------- [SECTION] Float to 16-bit

// What the processor's float-to-integer conversion gives: the nearest
// integer by the current rounding mode, and the "integer indefinite"
// 0x80000000 for NaN and values out of range; then the signed saturation of
// the pack.
int16_t AuFloatToInt16(float sample) {
    const float scaled = sample * 32767.0f;
    // NaN fails both comparisons below and keeps this value, which then saturates to -32768.
    int32_t whole = INT32_MIN;
    // The range check comes first because casting an out-of-range float to int32_t is undefined.
    // An input of 1.5 scales to 49150.5 and saturates to 32767, while 70000 scales past 2^31 and
    // ends at -32768, as in the SSE2 form.
    if (scaled > -2147483648.0f && scaled < 2147483648.0f)
        whole = static_cast<int32_t>(std::nearbyint(scaled));
    if (whole > INT16_MAX) return INT16_MAX;
    if (whole < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(whole);
}

void AuFloatToInt16Portable(uint32_t count, int16_t* destination, const float* source) {
    for (uint32_t i = 0; i < count; ++i) destination[i] = AuFloatToInt16(source[i]);
}

#if defined(__SSE2__)
void AuFloatToInt16Sse2(uint32_t count, int16_t* destination, const float* source) {
    const __m128 scale = _mm_set1_ps(32767.0f);
    uint32_t i = 0;
    // Sixteen floats fill four registers of 32-bit integers, which pack into two registers of
    // 16-bit ones. With 20 samples, one group runs here and 4 go to the portable form.
    for (; i + 16 <= count; i += 16) {
        __m128i whole[4];
        for (uint32_t q = 0; q < 4; ++q)
            whole[q] = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(source + i + 4 * q), scale));
        // The pack saturates with sign and puts its first argument in the lower half, which keeps
        // the samples in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                         _mm_packs_epi32(whole[0], whole[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 8),
                         _mm_packs_epi32(whole[2], whole[3]));
    }
    AuFloatToInt16Portable(count - i, destination + i, source + i);
}
#else
void AuFloatToInt16Sse2(uint32_t count, int16_t* destination, const float* source) {
    AuFloatToInt16Portable(count, destination, source);
}
#endif

void AuFloatToInt16(uint32_t count, int16_t* destination, const float* source) {
#if defined(__SSE2__)
    AuFloatToInt16Sse2(count, destination, source);
#else
    AuFloatToInt16Portable(count, destination, source);
#endif
}
