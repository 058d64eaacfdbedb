// The test plug-ins shared by the voice, stage and bus tests.
#include "TestPlugins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/engine/plugin/PluginRegistry.h"

namespace fv_test_plugins {

namespace {

// Each instantiation is a plain function, so it can be passed as the registry's creation callback.
// What it makes through the allocator is freed again by the plug-in's own Term().
template <typename T>
AU::IAuPlugin* CreatePlugin(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<T>(allocator);
}

AU::IAuPluginParam* CreateParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<TestPluginParams>(allocator);
}

// A refused registration still counts as success when the key can be found, so several tests in
// one process can call RegisterTestPlugins(). The lookup builds its key from the same type,
// company and id that were offered.
bool Registered(uint32_t type, uint32_t id, AU::AuCreatePluginCallback create) {
    const AURESULT result =
        CAuPluginRegistry::Get().RegisterPlugin(type, kCompany, id, create, CreateParams);
    return result == AU_Success ||
           CAuPluginRegistry::Get().FindPlugin(AU::AuMakePluginKey(id, kCompany, type)) != nullptr;
}

// Frame `frame` of channel `channel`, planar or interleaved as the format is.
float& At(AuMixBuffer& buffer, bool interleaved, uint32_t channel, uint32_t frame) {
    // Interleaved samples lie frame by frame: in a stereo buffer, frame 3 of channel 1 is data[3 *
    // 2 + 1], which is data[7].
    return interleaved ? buffer.data[frame * buffer.NumChannels() + channel]
                       : buffer.Plane(channel)[frame];
}

}  // namespace

bool RegisterTestPlugins() {
    // The ids 1 to 4 have to match the key constants in the header, because tests look the
    // plug-ins up by those. The && chain stops at the first refusal and leaves the later ones
    // unregistered.
    return Registered(AU::AuPluginTypeSource, 1, CreatePlugin<TestSineSource>) &&
           Registered(AU::AuPluginTypeEffect, 2, CreatePlugin<TestGainEffect>) &&
           Registered(AU::AuPluginTypeEffect, 3, CreatePlugin<TestStretchEffect>) &&
           Registered(AU::AuPluginTypeEffect, 4, CreatePlugin<TestAsyncEffect>);
}

//===-- parameters --------------------------------------------------------===//

TestPluginParams::TestPluginParams() {
    // The arrays have no initializers in the class, so they are cleared here. A false flag in
    // `set` makes Get() answer the caller's fallback.
    std::fill(std::begin(values), std::end(values), 0.0f);
    std::fill(std::begin(set), std::end(set), false);
}

AURESULT TestPluginParams::SetParam(uint16_t paramId, const void* value, uint32_t valueSize) {
    // The size must be exactly that of a float. A refused call changes nothing and is not counted
    // in setCalls.
    if (paramId >= kNumTestParams || value == nullptr || valueSize != sizeof(float)) {
        return AU_InvalidParameter;
    }
    // The value arrives as an untyped pointer, so it is copied bytewise and needs no particular
    // alignment.
    std::memcpy(&values[paramId], value, sizeof(float));
    set[paramId] = true;
    ++setCalls;
    return AU_Success;
}

AU::IAuPluginParam* TestPluginParams::Clone(AU::IAuPluginMemAlloc* allocator) {
    auto* copy = AU::AuPluginNew<TestPluginParams>(allocator);
    if (copy == nullptr) return nullptr;
    // Values and flags go over together, so the copy falls back to defaults for the same ids as
    // this object. setCalls is not carried over; the copy counts from 0.
    std::memcpy(copy->values, values, sizeof(values));
    std::memcpy(copy->set, set, sizeof(set));
    return copy;
}

AURESULT TestPluginParams::Init(AU::IAuPluginMemAlloc*, const void* block, uint32_t size) {
    // Without a block nothing is marked as set, and every Get() yields its fallback.
    return block == nullptr ? AU_Success : SetParamsBlock(block, size);
}

AURESULT TestPluginParams::Term(AU::IAuPluginMemAlloc* allocator) {
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT TestPluginParams::SetParamsBlock(const void* block, uint32_t size) {
    // Takes whole floats only, and at most kNumTestParams of them: a 10-byte block sets ids 0 and
    // 1 and ignores the last 2 bytes, a 24-byte block sets ids 0 to 4. Ids past the block keep
    // what they had.
    const uint32_t count = std::min<uint32_t>(size / sizeof(float), kNumTestParams);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(&values[i], static_cast<const uint8_t*>(block) + i * sizeof(float),
                    sizeof(float));
        set[i] = true;
    }
    return AU_Success;
}

float TestPluginParams::Get(uint16_t paramId, float fallback) const {
    // An explicit 0 differs from an unset value: a gain set to 0 silences, while an unset gain
    // gives the fallback. The range check comes first so that `set` is not read out of bounds.
    return paramId < kNumTestParams && set[paramId] ? values[paramId] : fallback;
}

//===-- sine source -------------------------------------------------------===//

AURESULT TestSineSource::Term(AU::IAuPluginMemAlloc* allocator) {
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT TestSineSource::Reset() {
    ++calls.resets;
    // Rewinds to the first frame; the length, format and parameters from Init() stay in force.
    position = 0;
    return AU_Success;
}

AURESULT TestSineSource::GetPluginInfo(AU::AuPluginInfo& info) {
    info = {AU::AuPluginTypeSource, true, false};
    return AU_Success;
}

AURESULT TestSineSource::Init(AU::IAuPluginMemAlloc*, AU::IAuSourcePluginContext* sourceContext,
                              AU::IAuPluginParam* params, AuAudioFormat& inOutFormat) {
    ++calls.inits;
    context = sourceContext;
    // The pointer is kept, not a copy, so the parameter object must outlive its use here.
    // Frequency, amplitude and kSineCanSkip are read again at each call and follow later changes.
    // The unchecked cast relies on CreateParams being registered with every plug-in.
    m_params = static_cast<const TestPluginParams*>(params);
    const TestPluginParams defaults;
    const TestPluginParams& values = m_params != nullptr ? *m_params : defaults;
    // Length and channel mask are read here alone; changing them afterwards has no effect until
    // the next Init().
    frames = static_cast<uint32_t>(values.Get(kSineFrames, 0.0f));
    const auto mask = static_cast<uint32_t>(values.Get(kSineChannelMask, 0.0f));
    if (mask != 0) {
        // One channel per set bit: mask 0x3 gives 2 channels and a frame of 2 * 4 = 8 bytes of
        // 32-bit float.
        const uint32_t channels = static_cast<uint32_t>(__builtin_popcount(mask));
        AuSampleFormat(inOutFormat, inOutFormat.sampleRate, mask, 32, channels * 4, AU_FLOAT,
                       inOutFormat.GetInterleaveID());
    }
    // Stored after the mask was applied, so Execute() and GetDuration() work with the format that
    // was answered, not the one offered.
    format = inOutFormat;
    return AU_Success;
}

float TestSineSource::GetDuration() const {
    // An endless source reports 0. The rate check also keeps the division below from dividing by
    // zero. For example, 24000 frames at 48000 Hz are 500 ms.
    if (frames == 0 || format.sampleRate == 0) return 0.0f;
    return static_cast<float>(frames) * 1000.0f / static_cast<float>(format.sampleRate);
}

AURESULT TestSineSource::Seek(uint32_t frame) {
    ++calls.seeks;
    calls.lastSeekFrame = frame;
    // A position past the end is accepted; Execute() then writes no frames and reports
    // AU_NoMoreData.
    position = frame;
    return AU_Success;
}

AURESULT TestSineSource::TimeSkip(uint32_t skipped) {
    ++calls.timeSkips;
    const TestPluginParams defaults;
    // A refused skip is still counted, but leaves the position where it was.
    if ((m_params != nullptr ? *m_params : defaults).Get(kSineCanSkip, 0.0f) == 0.0f) {
        return AU_NotImplemented;
    }
    position += skipped;
    // With 1000 frames and the position at 900, skipping 100 reaches the end and answers
    // AU_NoMoreData. An endless source stays at AU_DataReady.
    return frames != 0 && position >= frames ? AU_NoMoreData : AU_DataReady;
}

float TestSineSource::Sample(float frequency, float amplitude, uint32_t sampleRate, uint32_t n) {
    // The phase comes from the absolute frame number, not from a running sum, so the output does
    // not depend on how it is cut into buffers and a test can compute any sample by itself. The
    // double keeps precision for large n.
    const double phase = 2.0 * std::numbers::pi * frequency * n / sampleRate;
    return static_cast<float>(amplitude * std::sin(phase));
}

void TestSineSource::Execute(AuMixBuffer* buffer) {
    ++calls.executes;
    // Noted before the buffer is overwritten below.
    calls.lastInputState = buffer->state;
    calls.lastInputFrames = buffer->validFrames;
    const TestPluginParams defaults;
    const TestPluginParams& values = m_params != nullptr ? *m_params : defaults;
    const float frequency = values.Get(kSineFrequency, 440.0f);
    const float amplitude = values.Get(kSineAmplitude, 0.5f);
    uint32_t count = buffer->maxFrames;
    // The position check comes first because frames - position is unsigned and would wrap after a
    // seek past the end.
    if (frames != 0) count = position >= frames ? 0 : std::min(count, frames - position);
    const bool interleaved = format.GetInterleaveID() == AU_INTERLEAVED;
    for (uint32_t n = 0; n < count; ++n) {
        const float sample = Sample(frequency, amplitude, format.sampleRate, position + n);
        for (uint32_t c = 0; c < buffer->NumChannels(); ++c)
            At(*buffer, interleaved, c, n) = sample;
    }
    position += count;
    buffer->validFrames = static_cast<uint16_t>(count);
    // The end is reported together with the last samples: 1000 frames in buffers of 512 give 512
    // with AU_DataReady, then 488 with AU_NoMoreData.
    buffer->state = frames != 0 && position >= frames ? AU_NoMoreData : AU_DataReady;
}

//===-- gain effect -------------------------------------------------------===//

AURESULT TestGainEffect::Term(AU::IAuPluginMemAlloc* allocator) {
    // The delay line goes first, as `this` is gone after AuPluginDelete.
    if (m_delay != nullptr) allocator->Free(m_delay);
    m_delay = nullptr;
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT TestGainEffect::Reset() {
    ++calls.resets;
    // Clears the line so that no samples from before the reset come out after it. The allocation
    // and its length are kept.
    if (m_delay != nullptr) std::fill(m_delay, m_delay + m_delayFrames * m_channels, 0.0f);
    m_delayPos = 0;
    m_inputEnded = false;
    tailLeft = 0;
    return AU_Success;
}

AURESULT TestGainEffect::GetPluginInfo(AU::AuPluginInfo& info) {
    info = {AU::AuPluginTypeEffect, true, m_asynchronous};
    return AU_Success;
}

AURESULT TestGainEffect::Init(AU::IAuPluginMemAlloc* allocator,
                              AU::IAuEffectPluginContext* effectContext, AU::IAuPluginParam* params,
                              AuAudioFormat& inOutFormat) {
    ++calls.inits;
    context = effectContext;
    format = inOutFormat;
    m_params = static_cast<const TestPluginParams*>(params);
    m_channels = inOutFormat.GetNumChannels();
    // The delay length is fixed here because the line is sized by it; the gain is read at each
    // Execute() instead.
    m_delayFrames = m_params != nullptr ? static_cast<uint32_t>(m_params->Get(kDelayFrames, 0)) : 0;
    if (m_delayFrames != 0) {
        m_delay =
            static_cast<float*>(allocator->Malloc(m_delayFrames * m_channels * sizeof(float)));
        if (m_delay == nullptr) return AU_InsufficientMemory;
        std::fill(m_delay, m_delay + m_delayFrames * m_channels, 0.0f);
    }
    return AU_Success;
}

void TestGainEffect::Execute(AuMixBuffer* buffer) {
    ++calls.executes;
    calls.lastInputState = buffer->state;
    calls.lastInputFrames = buffer->validFrames;
    const float gain = m_params != nullptr ? m_params->Get(kGain, 1.0f) : 1.0f;
    // The delay line has room for the channels seen at Init(), so channels beyond those pass
    // unchanged.
    const uint32_t channels = std::min(buffer->NumChannels(), m_channels);
    if (m_delayFrames == 0) {
        for (uint32_t c = 0; c < channels; ++c) {
            float* plane = buffer->Plane(c);
            for (uint32_t n = 0; n < buffer->validFrames; ++n) plane[n] *= gain;
        }
        // Without a delay there is no tail, and the buffer's state and frame count go on as they
        // came.
        return;
    }
    // m_inputEnded latches the end, so later buffers in the same state do not start the tail
    // afresh.
    if (buffer->state == AU_NoMoreData && !m_inputEnded) {
        m_inputEnded = true;
        tailLeft = m_delayFrames;
    }
    // After the input ended the rest of the buffer carries the tail.
    uint32_t count = buffer->validFrames;
    if (m_inputEnded) {
        // With a delay of 100 and a last input of 480 frames in a buffer of 512, 32 tail frames
        // fit and 68 remain. A following empty buffer takes those 68 and ends.
        const uint32_t tail = std::min<uint32_t>(tailLeft, buffer->maxFrames - count);
        for (uint32_t c = 0; c < channels; ++c) {
            // Silence is fed in to push the delayed samples out; without it, whatever lay behind
            // the valid frames would enter the line.
            std::fill(buffer->Plane(c) + count, buffer->Plane(c) + count + tail, 0.0f);
        }
        count += tail;
        tailLeft -= tail;
        buffer->validFrames = static_cast<uint16_t>(count);
        // Replaces the input's AU_NoMoreData while tail remains.
        buffer->state = tailLeft != 0 ? AU_DataReady : AU_NoMoreData;
    }
    for (uint32_t n = 0; n < count; ++n) {
        for (uint32_t c = 0; c < channels; ++c) {
            float& line = m_delay[c * m_delayFrames + m_delayPos];
            float& sample = buffer->Plane(c)[n];
            // Read before the slot is overwritten, which makes the delay exactly m_delayFrames:
            // with 2 frames, inputs a, b, c come out as 0, 0, a. The gain is applied on the way
            // in, so a change of gain is heard one delay later.
            const float delayed = line;
            line = sample * gain;
            sample = delayed;
        }
        // Advances once per frame, after all channels, since they share the position.
        m_delayPos = (m_delayPos + 1) % m_delayFrames;
    }
}

AURESULT TestGainEffect::TimeSkip(uint32_t) {
    ++calls.timeSkips;
    return AU_DataReady;
}

//===-- stretcher ---------------------------------------------------------===//

AURESULT TestStretchEffect::Term(AU::IAuPluginMemAlloc* allocator) {
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT TestStretchEffect::Reset() {
    ++calls.resets;
    // m_held needs no clearing: it is read only while m_holding is true.
    m_holding = false;
    m_oddSkip = false;
    return AU_Success;
}

AURESULT TestStretchEffect::GetPluginInfo(AU::AuPluginInfo& info) {
    info = {AU::AuPluginTypeEffect, false, false};
    return AU_Success;
}

AURESULT TestStretchEffect::Init(AU::IAuPluginMemAlloc*, AU::IAuEffectPluginContext*,
                                 AU::IAuPluginParam*, AuAudioFormat& inOutFormat) {
    ++calls.inits;
    format = inOutFormat;
    return AU_Success;
}

void TestStretchEffect::Execute(AuMixBuffer* input, uint32_t inputOffset, AuMixBuffer* output) {
    ++calls.executes;
    calls.lastInputState = input->state;
    calls.lastInputFrames = input->validFrames;
    // Capped at kMaxChannels because `frame` and m_held are arrays of that size.
    const uint32_t channels =
        std::min({input->NumChannels(), output->NumChannels(), uint32_t{kMaxChannels}});
    // Appends at validFrames, so output from an earlier call is kept and added to.
    auto put = [&](const float* frame) {
        for (uint32_t c = 0; c < channels; ++c) output->Plane(c)[output->validFrames] = frame[c];
        ++output->validFrames;
    };
    // The held copy belongs before any new input, or frames would come out in the wrong order.
    if (m_holding && output->validFrames < output->maxFrames) {
        put(m_held);
        m_holding = false;
    }
    uint32_t read = inputOffset;
    // For 5 input frames a to e and an empty output of 7, this writes a a b b c c d, holds the
    // second d and leaves 1 input frame. The next call starts with d, then e e. The input's
    // validFrames drops as frames are taken, which tells the caller how much was used.
    while (!m_holding && input->validFrames > 0 && output->validFrames < output->maxFrames) {
        float frame[kMaxChannels] = {};
        for (uint32_t c = 0; c < channels; ++c) frame[c] = input->Plane(c)[read];
        ++read;
        --input->validFrames;
        put(frame);
        if (output->validFrames < output->maxFrames) {
            put(frame);
        } else {
            std::memcpy(m_held, frame, sizeof(frame));
            m_holding = true;
        }
    }
    // A full output is checked first, so the end is held back by one call: 4 last frames fill an
    // output of 8 and give AU_DataReady, and the next call with an empty output gives
    // AU_NoMoreData.
    if (output->validFrames == output->maxFrames) {
        output->state = AU_DataReady;
    } else if (input->state == AU_NoMoreData && input->validFrames == 0 && !m_holding) {
        output->state = AU_NoMoreData;
    } else {
        output->state = AU_DataNeeded;
    }
}

AURESULT TestStretchEffect::TimeSkip(uint32_t& frames) {
    ++calls.timeSkips;
    // Two output frames per input frame; an odd count carries half a frame.
    const uint32_t halves = frames + (m_oddSkip ? 1 : 0);
    // `frames` comes in as output frames and goes out as input frames. Skipping 5 gives 2 with a
    // half carried, and another 5 makes 6 halves and gives 3: together 5 input frames for 10
    // output frames.
    m_oddSkip = (halves & 1) != 0;
    frames = halves / 2;
    return AU_DataReady;
}

}  // namespace fv_test_plugins
