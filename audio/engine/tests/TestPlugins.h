// Plug-ins for tests of the voice and bus paths: a sine source, a gain effect
// (with an optional delay, whose tail outlasts its input), a 2x out-of-place
// stretcher and an asynchronous effect. Each counts what the engine asked of
// it, so tests read the calls back from the instance the stage holds.
//
// RegisterTestPlugins() puts them in the process's plug-in registry under the
// keys below; every plug-in shares one parameter object (TestPluginParams).
#pragma once

#include <cstdint>

#include "audio/engine/plugin/AuPlugin.h"

namespace fv_test_plugins {

constexpr uint32_t kCompany = 0x3A;
constexpr AuPluginID kSineKey = AU::AuMakePluginKey(1, kCompany, AU::AuPluginTypeSource);
constexpr AuPluginID kGainKey = AU::AuMakePluginKey(2, kCompany, AU::AuPluginTypeEffect);
constexpr AuPluginID kStretchKey = AU::AuMakePluginKey(3, kCompany, AU::AuPluginTypeEffect);
constexpr AuPluginID kAsyncKey = AU::AuMakePluginKey(4, kCompany, AU::AuPluginTypeEffect);

// Registers the four plug-ins (again after a registry Term); false when the
// registry refused one for another reason than being there already.
bool RegisterTestPlugins();

// Parameter ids. A parameter block from a bank is the floats in id order.
enum TestParamId : uint16_t {
    // sine source
    kSineFrequency = 0,    // Hz, 440
    kSineAmplitude = 1,    // 0.5
    kSineFrames = 2,       // frames before it ends; 0 endless
    kSineChannelMask = 3,  // the mask it answers at Init; 0 keeps the one it is given
    kSineCanSkip = 4,      // non-zero: TimeSkip advances it, else it answers 0
    // gain effect
    kGain = 0,         // 1.0
    kDelayFrames = 1,  // 0; a delay keeps it producing after its input ended
    kNumTestParams = 5,
};

class TestPluginParams final : public AU::IAuPluginParam {
public:
    TestPluginParams();
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t valueSize) override;
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, const void* block, uint32_t size) override;
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT SetParamsBlock(const void* block, uint32_t size) override;

    float Get(uint16_t paramId, float fallback) const;

    float values[kNumTestParams];
    bool set[kNumTestParams];
    uint32_t setCalls = 0;
};

// What each plug-in counts.
struct TestPluginCalls {
    uint32_t inits = 0;
    uint32_t resets = 0;
    uint32_t executes = 0;
    uint32_t timeSkips = 0;
    uint32_t seeks = 0;
    uint32_t lastSeekFrame = 0;
    AURESULT lastInputState = AU_NotImplemented;  // the buffer's state at the last Execute
    uint16_t lastInputFrames = 0;                 // its valid frames then
};

// Writes amplitude * sin(2 pi f n / rate) in every channel, frame n counted
// from its start; ends with AU_NoMoreData after kSineFrames frames.
class TestSineSource final : public AU::IAuSourcePlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Reset() override;
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, AU::IAuSourcePluginContext* context,
                  AU::IAuPluginParam* params, AuAudioFormat& format) override;
    float GetDuration() const override;
    AURESULT StopLooping() override { return AU_Success; }
    AURESULT Seek(uint32_t frame) override;
    AURESULT TimeSkip(uint32_t frames) override;
    void Execute(AuMixBuffer* buffer) override;

    // The sample of frame n, as Execute writes it.
    static float Sample(float frequency, float amplitude, uint32_t sampleRate, uint32_t n);

    TestPluginCalls calls;
    AU::IAuSourcePluginContext* context = nullptr;
    AuAudioFormat format;
    uint32_t position = 0;  // next frame
    uint32_t frames = 0;    // 0 endless

private:
    const TestPluginParams* m_params = nullptr;
};

// Multiplies by kGain; with kDelayFrames the output is the input delayed,
// and once its input ends it fills buffers with the delayed tail (state 45)
// until the tail is out (17).
class TestGainEffect : public AU::IAuInPlaceEffectPlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Reset() override;
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, AU::IAuEffectPluginContext* context,
                  AU::IAuPluginParam* params, AuAudioFormat& format) override;
    void Execute(AuMixBuffer* buffer) override;
    AURESULT TimeSkip(uint32_t frames) override;

    TestPluginCalls calls;
    AU::IAuEffectPluginContext* context = nullptr;
    AuAudioFormat format;
    uint32_t tailLeft = 0;  // delayed frames still to come after the input ended

protected:
    bool m_asynchronous = false;

private:
    const TestPluginParams* m_params = nullptr;
    float* m_delay = nullptr;  // delay frames x channels, planar; allocator's
    uint32_t m_delayFrames = 0;
    uint32_t m_delayPos = 0;
    uint32_t m_channels = 0;
    bool m_inputEnded = false;
};

// A gain effect that says it runs asynchronously; voices skip such effects.
class TestAsyncEffect final : public TestGainEffect {
public:
    TestAsyncEffect() { m_asynchronous = true; }
};

// Out of place: every input frame comes out twice, so it consumes half as
// many frames as it produces, in Execute and in TimeSkip alike.
class TestStretchEffect final : public AU::IAuOutOfPlaceEffectPlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Reset() override;
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, AU::IAuEffectPluginContext* context,
                  AU::IAuPluginParam* params, AuAudioFormat& format) override;
    void Execute(AuMixBuffer* input, uint32_t inputOffset, AuMixBuffer* output) override;
    AURESULT TimeSkip(uint32_t& frames) override;

    TestPluginCalls calls;
    AuAudioFormat format;

private:
    static constexpr uint32_t kMaxChannels = 8;
    float m_held[kMaxChannels] = {};  // the frame whose second copy did not fit
    bool m_holding = false;
    bool m_oddSkip = false;  // half an input frame skipped already
};

}  // namespace fv_test_plugins
