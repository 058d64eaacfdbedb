// The 24 kernels of the pitch stage and the float (de)interleavers.
//
// [SECTION] Shared steps
// [SECTION] Copy and convert kernels (step 1.0)
// [SECTION] Interpolating kernels (fixed step and step ramp)
// [SECTION] Kernel table
// [SECTION] Interleaving
#include "audio/engine/objects/PitchKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/engine/core/PitchResampler.h"

namespace {

// ---------------------------------------------------------------- [SECTION] Shared steps

constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScaleFixed = 1.0f / 2147483648.0f;  // 2^-31 for 16.16 x 16-bit products
constexpr float kScaleFrac = 1.0f / 65536.0f;

const int16_t* Samples16(const AuMixBuffer& buffer) {
    return reinterpret_cast<const int16_t*>(buffer.data);
}

// Books what a kernel consumed and produced and tells the caller which side
// it has to serve next.
AURESULT Finish(AuMixBuffer& input, AuMixBuffer& output, uint32_t room, uint32_t produced,
                uint32_t consumed, CAuPitchResampler& rs) {
    input.validFrames = static_cast<uint16_t>(input.validFrames - consumed);
    rs.inputOffset = input.validFrames == 0 ? 0 : rs.inputOffset + consumed;
    output.validFrames = static_cast<uint16_t>(rs.outputOffset + produced);
    if (produced == room) {
        return AU_DataReady;  // the caller takes the buffer and restarts at 0
    }
    rs.outputOffset += produced;
    return AU_DataNeeded;
}

// ---------------------------------------------------------------- [SECTION] Copy and convert
// kernels

void Convert16Portable(const int16_t* in, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(in[i]) * kScale16;
    }
}

void Deinterleave16Portable(const int16_t* in, float* left, float* right, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        left[f] = static_cast<float>(in[2 * f]) * kScale16;
        right[f] = static_cast<float>(in[2 * f + 1]) * kScale16;
    }
}

#if defined(__SSE2__)
// Eight samples per load, widened by sign extension; the scale is a power of
// two, so the products match the portable form exactly.
void Convert16Sse2(const int16_t* in, float* out, uint32_t count) {
    const __m128 scale = _mm_set1_ps(kScale16);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (uint32_t half = 0; half < 16; half += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + half));
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(out + i + half, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
            _mm_storeu_ps(out + i + half + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
        }
    }
    Convert16Portable(in + i, out + i, count - i);
}

void Deinterleave16Sse2(const int16_t* in, float* left, float* right, uint32_t frames) {
    const __m128 scale = _mm_set1_ps(kScale16);
    uint32_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        for (uint32_t half = 0; half < 8; half += 4) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * (f + half)));
            // Little-endian lanes: left is the low half of each 32-bit pair.
            const __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            const __m128i r = _mm_srai_epi32(v, 16);
            _mm_storeu_ps(left + f + half, _mm_mul_ps(_mm_cvtepi32_ps(l), scale));
            _mm_storeu_ps(right + f + half, _mm_mul_ps(_mm_cvtepi32_ps(r), scale));
        }
    }
    Deinterleave16Portable(in + 2 * f, left + f, right + f, frames - f);
}
#endif

using Convert16Fn = void (*)(const int16_t*, float*, uint32_t);
using Deinterleave16Fn = void (*)(const int16_t*, float*, float*, uint32_t);

// Mono and 3-6 channels keep the interleaved layout; the caller de-interleaves
// the finished buffer.
template <Convert16Fn convert>
AURESULT Copy16Interleaved(AuMixBuffer& input, AuMixBuffer& output, uint32_t capacity,
                           CAuPitchResampler& rs) {
    const uint32_t channels = rs.channelCount;
    const uint32_t room = capacity - rs.outputOffset;
    const uint32_t n = std::min<uint32_t>(room, input.validFrames);
    const int16_t* in = Samples16(input) + rs.inputOffset * channels;
    convert(in, output.data + rs.outputOffset * channels, n * channels);
    std::memcpy(rs.previous.i16, in + (n - 1) * channels, channels * sizeof(int16_t));
    rs.readPosition = AU_PITCH_UNITY_STEP;
    return Finish(input, output, room, n, n, rs);
}

template <Deinterleave16Fn deinterleave>
AURESULT Copy16Stereo(AuMixBuffer& input, AuMixBuffer& output, uint32_t capacity,
                      CAuPitchResampler& rs) {
    const uint32_t room = capacity - rs.outputOffset;
    const uint32_t n = std::min<uint32_t>(room, input.validFrames);
    const int16_t* in = Samples16(input) + rs.inputOffset * 2;
    deinterleave(in, output.Plane(0) + rs.outputOffset, output.Plane(1) + rs.outputOffset, n);
    rs.previous.i16[0] = in[2 * (n - 1)];
    rs.previous.i16[1] = in[2 * (n - 1) + 1];
    rs.readPosition = AU_PITCH_UNITY_STEP;
    return Finish(input, output, room, n, n, rs);
}

AURESULT CopyFloat(AuMixBuffer& input, AuMixBuffer& output, uint32_t capacity,
                   CAuPitchResampler& rs) {
    const uint32_t room = capacity - rs.outputOffset;
    const uint32_t n = std::min<uint32_t>(room, input.validFrames);
    for (uint32_t c = 0; c < rs.channelCount; ++c) {
        const float* in = input.Plane(c) + rs.inputOffset;
        std::memcpy(output.Plane(c) + rs.outputOffset, in, n * sizeof(float));
        rs.previous.f32[c] = in[n - 1];
    }
    rs.readPosition = AU_PITCH_UNITY_STEP;
    return Finish(input, output, room, n, n, rs);
}

// ---------------------------------------------------------------- [SECTION] Interpolating kernels

// 16-bit interleaved input; `kChannels` 0 means the count comes from the state.
template <uint32_t kChannels>
struct Source16 {
    const int16_t* frames;  // input frame 0 of this call
    uint32_t channels;
    uint32_t mask;
    const int16_t* previous;

    Source16(const AuMixBuffer& input, const CAuPitchResampler& rs)
        : channels(kChannels != 0 ? kChannels : rs.channelCount),
          mask(input.channelMask),
          previous(rs.previous.i16) {
        frames = Samples16(input) + rs.inputOffset * channels;
    }
    // Between the previous call's last frame and this call's first.
    float LeadIn(uint32_t c, uint32_t frac) const { return Mix(previous[c], frames[c], frac); }
    // Between input frames k-1 and k, k >= 1.
    float Between(uint32_t c, uint32_t k, uint32_t frac) const {
        const int16_t* at = frames + (k - 1) * channels + c;
        return Mix(at[0], at[channels], frac);
    }
    // a + (b - a) * frac in 16.16 is a weighted mean of two 16-bit values and
    // so fits 32 bits, though (b - a) * frac alone does not: the sum is
    // taken modulo 2^32, which gives the same exact value as 64-bit sums.
    static float Mix(int32_t a, int32_t b, uint32_t frac) {
        const uint32_t fixed =
            (static_cast<uint32_t>(a) << 16) + static_cast<uint32_t>(b - a) * frac;
        return ToFloatScaled(static_cast<int32_t>(fixed));
    }
    // The packed conversion rounds as the scalar one does, but without the
    // scalar one's tie to the register's last value, which chains every
    // output frame to the one before.
    static float ToFloatScaled(int32_t fixed) {
#if defined(__SSE2__)
        const __m128 value = _mm_cvtepi32_ps(_mm_cvtsi32_si128(fixed));
        return _mm_cvtss_f32(_mm_mul_ss(value, _mm_set_ss(kScaleFixed)));
#else
        return static_cast<float>(fixed) * kScaleFixed;
#endif
    }
    uint32_t PlaneOf(uint32_t c) const {
        return kChannels == 0 ? AuPlanarChannelOf(mask, channels, c) : c;
    }
    void Keep(CAuPitchResampler& rs, uint32_t lastFrame) const {
        std::memcpy(rs.previous.i16, frames + lastFrame * channels, channels * sizeof(int16_t));
    }
};

template <uint32_t kChannels>
struct SourceFloat {
    const AuMixBuffer& input;
    uint32_t offset;
    uint32_t channels;
    const float* previous;

    SourceFloat(const AuMixBuffer& in, const CAuPitchResampler& rs)
        : input(in),
          offset(rs.inputOffset),
          channels(kChannels != 0 ? kChannels : rs.channelCount),
          previous(rs.previous.f32) {}
    float LeadIn(uint32_t c, uint32_t frac) const {
        return Mix(previous[c], input.Plane(c)[offset], frac);
    }
    float Between(uint32_t c, uint32_t k, uint32_t frac) const {
        const float* at = input.Plane(c) + offset + k - 1;
        return Mix(at[0], at[1], frac);
    }
    static float Mix(float a, float b, uint32_t frac) {
        return a + (b - a) * static_cast<float>(frac) * kScaleFrac;
    }
    uint32_t PlaneOf(uint32_t c) const { return c; }
    void Keep(CAuPitchResampler& rs, uint32_t lastFrame) const {
        for (uint32_t c = 0; c < channels; ++c) {
            rs.previous.f32[c] = input.Plane(c)[offset + lastFrame];
        }
    }
};

// A position whose integer part is k lies between input frames k-1 and k,
// where frame -1 is the previous call's last. Frames are produced while k is
// inside the input: the lead-in (k = 0) and then the main part.
template <typename Source, bool kRamp>
AURESULT Interpolate(AuMixBuffer& input, AuMixBuffer& output, uint32_t capacity,
                     CAuPitchResampler& rs) {
    const Source source(input, rs);
    const uint32_t room = capacity - rs.outputOffset;
    const uint32_t valid = input.validFrames;
    uint32_t limit = room;
    if constexpr (kRamp) {
        // The ramp ends exactly on a call boundary.
        const uint32_t left =
            AU_PITCH_RAMP_LENGTH - std::min(rs.rampPosition, AU_PITCH_RAMP_LENGTH);
        limit = std::min(room, left / rs.rateDivisor);
    }
    float* planes[6];  // the state keeps at most six channels
    for (uint32_t c = 0; c < source.channels; ++c) {
        planes[c] = output.Plane(source.PlaneOf(c)) + rs.outputOffset;
    }
    const int64_t from = rs.currentStep;
    const int64_t to = rs.targetStep;
    const uint32_t rateDivisor = rs.rateDivisor;
    const uint64_t step = rs.currentStep;
    uint32_t ramp = rs.rampPosition;
    uint64_t position = rs.readPosition;
    uint32_t produced = 0;
    const auto advance = [&] {
        if constexpr (kRamp) {
            const int64_t acc = from * 1024 + (to - from) * (ramp + rateDivisor);
            position += static_cast<uint64_t>(acc / 1024);
            ramp += rateDivisor;
        } else {
            position += step;
        }
    };
    if (valid != 0) {
        while (produced < limit && (position >> 16) == 0) {
            const uint32_t frac = static_cast<uint32_t>(position & 0xFFFF);
            for (uint32_t c = 0; c < source.channels; ++c) {
                planes[c][produced] = source.LeadIn(c, frac);
            }
            ++produced;
            advance();
        }
    }
    while (produced < limit && (position >> 16) < valid) {
        const uint32_t k = static_cast<uint32_t>(position >> 16);
        const uint32_t frac = static_cast<uint32_t>(position & 0xFFFF);
        for (uint32_t c = 0; c < source.channels; ++c) {
            planes[c][produced] = source.Between(c, k, frac);
        }
        ++produced;
        advance();
    }
    const uint32_t consumed = static_cast<uint32_t>(std::min<uint64_t>(position >> 16, valid));
    if (consumed > 0) {
        source.Keep(rs, consumed - 1);
    }
    rs.readPosition = static_cast<uint32_t>(position - static_cast<uint64_t>(consumed) * 65536);
    if constexpr (kRamp) {
        rs.rampPosition = ramp;
    }
    return Finish(input, output, room, produced, consumed, rs);
}

// ---------------------------------------------------------------- [SECTION] Kernel table

constexpr std::array<AuPitchKernel, AU_PITCH_KERNEL_COUNT> kPortable = {
    Copy16Interleaved<Convert16Portable>,
    Copy16Stereo<Deinterleave16Portable>,
    Copy16Interleaved<Convert16Portable>,
    Copy16Interleaved<Convert16Portable>,
    CopyFloat,
    CopyFloat,
    CopyFloat,
    CopyFloat,
    Interpolate<Source16<1>, false>,
    Interpolate<Source16<2>, false>,
    Interpolate<Source16<0>, false>,
    Interpolate<Source16<0>, false>,
    Interpolate<SourceFloat<1>, false>,
    Interpolate<SourceFloat<2>, false>,
    Interpolate<SourceFloat<0>, false>,
    Interpolate<SourceFloat<0>, false>,
    Interpolate<Source16<1>, true>,
    Interpolate<Source16<2>, true>,
    Interpolate<Source16<0>, true>,
    Interpolate<Source16<0>, true>,
    Interpolate<SourceFloat<1>, true>,
    Interpolate<SourceFloat<2>, true>,
    Interpolate<SourceFloat<0>, true>,
    Interpolate<SourceFloat<0>, true>,
};

// Audio thread only, like every caller of the kernels.
std::array<AuPitchKernel, AU_PITCH_KERNEL_COUNT> g_kernels = kPortable;

}  // namespace

AuPitchKernel AuGetPitchKernel(uint32_t index) {
    if (index >= AU_PITCH_KERNEL_COUNT) {
        return nullptr;
    }
    return g_kernels[index];
}

AuPitchKernel AuGetPortablePitchKernel(uint32_t index) {
    return index < AU_PITCH_KERNEL_COUNT ? kPortable[index] : nullptr;
}

AuPitchKernel AuGetSse2CopyKernel(uint32_t formatIndex) {
#if defined(__SSE2__)
    switch (formatIndex) {
        case 0:
        case 2:
        case 3:
            return Copy16Interleaved<Convert16Sse2>;
        case 1:
            return Copy16Stereo<Deinterleave16Sse2>;
        default:
            return nullptr;
    }
#else
    (void)formatIndex;
    return nullptr;
#endif
}

void AuUseSse2CopyKernels(bool useSse2) {
    g_kernels = kPortable;
    if (!useSse2) {
        return;
    }
    for (uint32_t format = 0; format < 4; ++format) {
        if (AuPitchKernel kernel = AuGetSse2CopyKernel(format)) {
            g_kernels[format] = kernel;
        }
    }
}

// ---------------------------------------------------------------- [SECTION] Interleaving

uint32_t AuPlanarChannelOf(uint32_t channelMask, uint32_t channels, uint32_t interleaved) {
    if ((channelMask & 0x8) == 0) {
        return interleaved;
    }
    // LFE travels after front left, front right and centre in a frame, but
    // is the last plane.
    const uint32_t lfe = static_cast<uint32_t>(std::popcount(channelMask & 0x7));
    if (interleaved < lfe) {
        return interleaved;
    }
    return interleaved == lfe ? channels - 1 : interleaved - 1;
}

void AuDeinterleaveFloat(const float* interleaved, AuMixBuffer& planar, uint32_t frames) {
    const uint32_t channels = planar.NumChannels();
    for (uint32_t j = 0; j < channels; ++j) {
        float* plane = planar.Plane(AuPlanarChannelOf(planar.channelMask, channels, j));
        for (uint32_t f = 0; f < frames; ++f) {
            plane[f] = interleaved[f * channels + j];
        }
    }
}

void AuInterleaveFloat(const AuMixBuffer& planar, float* interleaved, uint32_t frames) {
    const uint32_t channels = planar.NumChannels();
    for (uint32_t j = 0; j < channels; ++j) {
        const float* plane = planar.Plane(AuPlanarChannelOf(planar.channelMask, channels, j));
        for (uint32_t f = 0; f < frames; ++f) {
            interleaved[f * channels + j] = plane[f];
        }
    }
}
